/*
 * Handles the "search" command: it declares the command word, an optional regexp and the installed
 * option, then reads the strict pass into a SearchOptions record. addOptions must run before
 * process, because process reads the option that addOptions adds.
 */
#include "options/search_options_parser.h"

#include "options/option_definitions.h"
#include "options/sub_parser_steps.h"

namespace zentor::options {
namespace {

const QString command = QStringLiteral("search");
const QString commandDescription = QStringLiteral("Search packages in local registry cache.");

} // namespace

QVector<QString> SearchOptionsParser::commands() const
{
    return {command};
}

void SearchOptionsParser::addOptions(QCommandLineParser& parser)
{
    // The lenient pass leaves the command word first; any other word here means the root parser
    // dispatched wrongly, and qFatal ends the process.
    const QString word = parser.positionalArguments().value(0);
    if (word != command)
        qFatal("Invalid state: shouldn't process %s here.", qPrintable(word));
    addCommandArguments(
        parser,
        {{command, commandDescription, {}},
         {QStringLiteral("regexp"), QStringLiteral("Regular expression to match package names."), {}}},
        {&installedOption});
}

std::expected<CommandOptions, ParseError> SearchOptionsParser::process(const QCommandLineParser& parser) const
{
    SearchOptions options;
    const QStringList arguments = parser.positionalArguments();
    // Only the second positional argument is read: with just the command word, regexp keeps its
    // default, and a third or later word is ignored.
    if (arguments.size() >= 2)
        options.regexp = arguments.at(1);
    options.installed = parser.isSet(installedOption);
    return options;
}

QString SearchOptionsParser::description(const QString&) const
{
    return commandDescription;
}

} // namespace zentor::options
