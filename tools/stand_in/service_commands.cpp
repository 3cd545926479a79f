/*
 * Plays sc and "net stop" against the simulated service store. runServiceControl matches the first
 * argument case-insensitively against a command table, takes the second as the service name and
 * passes the rest to that command's handler. Each handler calls the store, prints sc-shaped text
 * and returns 0 or a Windows error code, which becomes the exit status. A malformed command line
 * prints usage text and gives 1639. runNetCommand accepts only "stop" and maps store errors to
 * net's own messages.
 */
#include "service_commands.h"

#include "tool_output.h"
#include "windows_messages.h"
#include "winsim/service_store.h"

#include <QMap>
#include <QSet>
#include <optional>

namespace zentor::tools {

using namespace zentor::winsim;

namespace {

constexpr int invalidParameter = 87;
constexpr int invalidCommandLine = 1639;
const QString createUsage = QStringLiteral("create [service name] [binpath= ] <option1> <option2>...");

// Prints the failing call with its code, a blank line, the code's text and a blank line, then
// hands the code back so it becomes sc's exit status.
int reportFailure(const QString& call, int code)
{
    printLines(
        {QStringLiteral("[SC] %1 FAILED %2:").arg(call).arg(code), QString(), windowsErrorText(code), QString()});
    return code;
}

int reportSuccess(const QString& call)
{
    printLines({QStringLiteral("[SC] %1 SUCCESS").arg(call)});
    return 0;
}

// Every usage failure exits with 1639, whatever was wrong with the command line; only the usage
// line after "sc " differs.
int reportUsage(const QString& usage)
{
    printLines({QStringLiteral("DESCRIPTION:"), QStringLiteral("        ") + windowsErrorText(invalidCommandLine),
                QStringLiteral("USAGE:"), QStringLiteral("        sc ") + usage});
    return invalidCommandLine;
}

void printStatus(const QString& name, const QString& state)
{
    printLines({
        QString(),
        QStringLiteral("SERVICE_NAME: ") + name,
        QStringLiteral("        TYPE               : 10  WIN32_OWN_PROCESS"),
        QStringLiteral("        STATE              : ") + state,
        QStringLiteral("        WIN32_EXIT_CODE    : 0  (0x0)"),
        QStringLiteral("        SERVICE_EXIT_CODE  : 0  (0x0)"),
        QStringLiteral("        CHECKPOINT         : 0x0"),
        QStringLiteral("        WAIT_HINT          : 0x0"),
        QString(),
    });
}

// Any state other than Running prints as STOPPED. The name shown is the stored one, not the
// argument as typed.
int query(const QString& name, const QStringList&)
{
    const auto record = queryService(name);
    if (!record)
        return reportFailure(QStringLiteral("EnumQueryServicesStatus:OpenService"), record.error());
    printStatus(record->definition.name,
                record->state == ServiceState::Running ? QStringLiteral("4  RUNNING") : QStringLiteral("1  STOPPED"));
    return 0;
}

// The "option= value" pairs of "sc create", each option word and each value
// an argument of its own; no value when they are malformed.
std::optional<QMap<QString, QString>> createOptions(const QStringList& arguments)
{
    static const QSet<QString> known{QStringLiteral("type="), QStringLiteral("start="), QStringLiteral("binpath="),
                                     QStringLiteral("displayname="), QStringLiteral("depend=")};
    // An odd count means an option without its value. Option words are lower-cased before
    // matching, so ["BinPath=", "x", "binpath=", "y"] fails as a repeat; values keep their case.
    if (arguments.size() % 2 != 0)
        return std::nullopt;
    QMap<QString, QString> options;
    for (int at = 0; at < arguments.size(); at += 2) {
        const QString option = arguments[at].toLower();
        if (!known.contains(option) || options.contains(option))
            return std::nullopt;
        options.insert(option, arguments[at + 1]);
    }
    return options;
}

int create(const QString& name, const QStringList& arguments)
{
    const auto options = createOptions(arguments);
    // An empty binpath= value passes here and is caught further down with error 87.
    if (!options || !options->contains(QStringLiteral("binpath=")))
        return reportUsage(createUsage);
    // Display name defaults to the service name and start type to Demand.
    ServiceDefinition definition{name, options->value(QStringLiteral("displayname="), name),
                                 options->value(QStringLiteral("binpath=")), ServiceStartType::Demand, {}};
    // type= may be omitted or given as "own" in any case; any other value is a usage error.
    if (options->value(QStringLiteral("type="), QStringLiteral("own")).toLower() != QLatin1String("own"))
        return reportUsage(createUsage);
    if (options->contains(QStringLiteral("start="))) {
        const auto startType = serviceStartTypeFromWord(options->value(QStringLiteral("start=")).toLower());
        if (!startType)
            return reportUsage(createUsage);
        definition.startType = *startType;
    }
    // "a/b" depends on two services; an empty text on none.
    definition.dependencies = options->value(QStringLiteral("depend=")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Checked only after every usage check, so ["binpath=", ""] gives "CreateService FAILED 87"
    // rather than the usage text.
    if (definition.binaryPath.isEmpty())
        return reportFailure(QStringLiteral("CreateService"), invalidParameter);
    if (const auto created = createService(definition); !created)
        return reportFailure(QStringLiteral("CreateService"), created.error());
    return reportSuccess(QStringLiteral("CreateService"));
}

int start(const QString& name, const QStringList&)
{
    // After a successful start the status always shows START_PENDING. The record is read again
    // only for the stored spelling of the name, and the argument is used if that read fails.
    if (const auto started = startService(name); !started)
        return reportFailure(QStringLiteral("StartService"), started.error());
    const auto record = queryService(name);
    printStatus(record ? record->definition.name : name, QStringLiteral("2  START_PENDING"));
    return 0;
}

int remove(const QString& name, const QStringList&)
{
    if (const auto deleted = deleteService(name); !deleted)
        return reportFailure(QStringLiteral("DeleteService"), deleted.error());
    return reportSuccess(QStringLiteral("DeleteService"));
}

int showSecurity(const QString& name, const QStringList&)
{
    const auto record = queryService(name);
    if (!record)
        return reportFailure(QStringLiteral("OpenService"), record.error());
    printLines({QString(), record->securityDescriptor});
    return 0;
}

int setSecurity(const QString& name, const QStringList& rest)
{
    // rest holds exactly one entry here, because the table gives sdset a count of 1 and
    // runServiceControl checks it before calling.
    if (const auto set = setServiceSecurity(name, rest.constFirst()); !set)
        return reportFailure(QStringLiteral("SetServiceObjectSecurity"), set.error());
    return reportSuccess(QStringLiteral("SetServiceObjectSecurity"));
}

// A dispatch row: the command word, the usage printed when its arguments do not fit, the count
// expected after the service name, and the handler.
struct Command {
    const char* word;
    QString usage;
    int argumentCount; // after the service name; -1 for any
    int (*run)(const QString& name, const QStringList& rest);
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> all{
        {"query", QStringLiteral("query [service name]"), 0, query},
        {"create", createUsage, -1, create},
        {"start", QStringLiteral("start [service name]"), 0, start},
        {"delete", QStringLiteral("delete [service name]"), 0, remove},
        {"sdshow", QStringLiteral("sdshow [service name]"), 0, showSecurity},
        {"sdset", QStringLiteral("sdset [service name] [sddl]"), 1, setSecurity},
    };
    return all;
}

} // namespace

int runServiceControl(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return reportUsage(QStringLiteral("<command> [service name] <option1> <option2>..."));
    for (const Command& command : commands()) {
        if (arguments.constFirst().compare(QLatin1String(command.word), Qt::CaseInsensitive) != 0)
            continue;
        // mid(2) is empty when there are fewer than three arguments. ["sdset", "svc", "S"] gives
        // rest ["S"], which matches the count 1; ["query"] alone fails the size check and prints
        // query's usage.
        const QStringList rest = arguments.mid(2);
        if (arguments.size() < 2 || (command.argumentCount >= 0 && rest.size() != command.argumentCount))
            return reportUsage(command.usage);
        return command.run(arguments[1], rest);
    }
    return reportUsage(QStringLiteral("<command> [service name] <option1> <option2>..."));
}

int runNetCommand(const QStringList& arguments)
{
    constexpr int failure = 2;
    // Anything but "stop" (any case) plus one name prints net's syntax text and returns 1, not the
    // failure status 2.
    if (arguments.size() != 2 || arguments[0].compare(QLatin1String("stop"), Qt::CaseInsensitive) != 0) {
        printLines({QStringLiteral("The syntax of this command is:"), QString(), QStringLiteral("NET STOP"),
                    QStringLiteral("service"), QString()});
        return 1;
    }
    const QString& name = arguments[1];
    const auto stopped = stopService(name);
    if (stopped) {
        printLines({QStringLiteral("The %1 service is stopping.").arg(name),
                    QStringLiteral("The %1 service was stopped successfully.").arg(name), QString()});
        return 0;
    }
    // Net's own texts cover a service that is not running and one that is missing or badly named.
    // Other errors print as a numbered system error; every failure exits with 2.
    switch (stopped.error()) {
    case ServiceError::NotActive:
        printLines({QStringLiteral("The %1 service is not started.").arg(name), QString(),
                    QStringLiteral("More help is available by typing NET HELPMSG 3521."), QString()});
        break;
    case ServiceError::DoesNotExist:
    case ServiceError::InvalidName:
        printLines({QStringLiteral("The service name is invalid."), QString(),
                    QStringLiteral("More help is available by typing NET HELPMSG 2185."), QString()});
        break;
    default:
        printLines({QStringLiteral("System error %1 has occurred.").arg(stopped.error()), QString(),
                    windowsErrorText(stopped.error()), QString()});
        break;
    }
    return failure;
}

} // namespace zentor::tools
