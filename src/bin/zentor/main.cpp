#include "io/create_io.h"
#include "io/standard_streams.h"
#include "options/parse_error.h"
#include "options/parsed_options.h"
#include "options/root_parser.h"
#include "util/self_identity.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <expected>
#include <memory>
#include <variant>

Q_LOGGING_CATEGORY(lcMain, "zentor.main", QtInfoMsg)

namespace {

using zentor::options::IncorrectKeyValueError;
using zentor::options::MissingValueError;
using zentor::options::ParseError;
using zentor::options::ParsedOptions;
using zentor::options::UsageError;

void printHelpHint()
{
    io::stdErr() << "Try '" << QCoreApplication::arguments().constFirst() << " --help' for more information."
                 << Qt::endl;
}

void printUsageError(const UsageError& error)
{
    io::printErrorLine(error.message);
    printHelpHint();
}

void printMissingValueError(const MissingValueError& error)
{
    io::stdErr() << "No value given to \"" << error.option << "\".\n";
    printHelpHint();
}

void printIncorrectKeyValueError(const IncorrectKeyValueError& error)
{
    io::stdErr() << "Incorrect value given to \"" << error.option << "\": \"" << error.value << "\".\n";
    printHelpHint();
}

void printParseError(const ParseError& error)
{
    std::visit([](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, UsageError>)
            printUsageError(kind);
        else if constexpr (std::is_same_v<Kind, MissingValueError>)
            printMissingValueError(kind);
        else
            printIncorrectKeyValueError(kind);
    }, error);
}

// The platform forms the per-user and machine-wide data locations from the
// organisation and application names, so they are set before anything looks
// for a directory.
void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Varo5 Package Manager"));
    QCoreApplication::setApplicationVersion(zentor::util::selfVersion());
    QCoreApplication::setOrganizationName(QStringLiteral("Hemlund"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("hemlund.com"));
}

} // namespace

// Locals are declared in the order of start-up, so that leaving main (after
// the event loop, or early on a command-line error) takes them down in the
// reverse order: each object goes while everything it refers to still exists.
int main(int argc, char* argv[])
{
    // A front end that closes its end of a pipe must make our writes fail,
    // not end the process without a word.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication application(argc, argv);
    setApplicationIdentity();

    // The application data directory is looked up here, then the settings
    // store is created (configuration file and defaults only), its
    // "StderrLogLevel" read, the file logger installed and the logging rules
    // applied for the first time (applyLoggingRules).

    const std::expected<ParsedOptions, ParseError> parseResult = zentor::options::parse(application);
    if (!parseResult) {
        printParseError(parseResult.error());
        return 1;
    }
    // From here on start-up works with its own copy of the parsed options.
    const ParsedOptions options = *parseResult;

    // Here the configuration overrides go into the settings store, the
    // registry of the installation directory is opened (openRegistry) and
    // attached to the store, and the logging rules are applied again.

    // The dump switch comes from the setting "DumpJsonInputOutput" and the
    // log base is the data directory once the settings store exists; until
    // then nothing is dumped.
    const zentor::io::JsonIoConfig jsonIoConfig{.dumpInputOutput = false, .logBaseDirectory = QString()};
    // Shared with the operation and what it creates; declared before the
    // operation, so that leaving main releases it after the operation is gone.
    const std::shared_ptr<zentor::io::InputOutput> io = zentor::io::createIo(options.format, jsonIoConfig);
    if (!io) {
        QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcMain().categoryName())
            .fatal("IO not created.");
    }

    // The operation set-up creates the command's operation here; the run
    // then connects its finished signal to the end of the event loop, starts
    // it from a zero-delay timer, and returns the event loop's status.
    QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcMain().categoryName())
        .fatal("Operation not created.");
}
