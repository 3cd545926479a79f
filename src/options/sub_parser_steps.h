#pragma once

#include "options/option_definitions.h"
#include "options/parse_error.h"
#include "types/locked_files_action.h"
#include "types/names.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <expected>
#include <initializer_list>

// Steps that several sub-parsers share.
namespace zentor::options {

struct PositionalArgument {
    QString name;
    QString description;
    // Empty: the usage line shows the name.
    QString syntax;
};

// Replaces the parser's positional arguments and adds the options, in order.
void addCommandArguments(QCommandLineParser& parser,
                         std::initializer_list<PositionalArgument> arguments,
                         std::initializer_list<const QCommandLineOption*> options);

// "Unexpected arguments found." when anything follows the command word.
std::expected<void, ParseError> noArgumentsAfterCommand(const QCommandLineParser& parser);

UsageError unsupportedSubcommandError(const QString& command, const QString& subcommand);

// The positional arguments without the command word.
QStringList argumentsAfterCommand(const QCommandLineParser& parser);

// Every argument as a package name, exactly as given.
QVector<PackageName> toPackageNames(const QStringList& arguments);

// An action list option split at commas, empty parts dropped, parts untrimmed.
QStringList actionList(const QCommandLineParser& parser, const QCommandLineOption& option);

// What install, uninstall and upgrade do around the moving of files: the
// command that restarts the front end ("restart-ui", split into program and
// arguments, empty when absent) and the answer to locked files
// ("locked-files-action", Ask when absent). Read in that order.
struct FileStepOptions {
    QStringList restartUiCommand;
    LockedFilesAction lockedFilesAction = LockedFilesAction::Ask;
};

std::expected<FileStepOptions, ParseError> fileStepOptions(const QCommandLineParser& parser);

// Fills the fields that install, uninstall and upgrade share: the action
// selection and the file-step options.
template <typename Record>
std::expected<void, ParseError> readPackageStepOptions(const QCommandLineParser& parser, Record& record)
{
    record.skipAllActions = parser.isSet(skipAllActionsOption);
    record.runOnlyActions = actionList(parser, runOnlyActionsOption);
    record.skipActions = actionList(parser, skipActionsOption);
    const std::expected<FileStepOptions, ParseError> fileSteps = fileStepOptions(parser);
    if (!fileSteps)
        return std::unexpected(fileSteps.error());
    record.restartUiCommand = fileSteps->restartUiCommand;
    record.lockedFilesAction = fileSteps->lockedFilesAction;
    return {};
}

struct PackageArguments {
    QVector<PackageName> names;
    QVector<QUrl> urls;
    // The URLs as typed, their logins hidden.
    QStringList urlTexts;
};

// Sorts package arguments into names and URLs, each list in command-line order.
std::expected<PackageArguments, ParseError> classifyPackageArguments(const QStringList& arguments);

// The option "arch" of init and reset-registry; empty when it is absent.
std::expected<QString, ParseError> architecture(const QCommandLineParser& parser);

} // namespace zentor::options
