#pragma once

#include "options/parse_error.h"
#include "options/parsed_options.h"
#include "options/sub_parser.h"
#include "types/output_format.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>

namespace zentor::options {

// Parses the command line as main received it: the bytes the system passed,
// after the application object took its own arguments out of them. A path is
// judged by those bytes on every machine, whether /proc is mounted or not
// (see parseEncoded). Help, version and the syntax errors that
// QCommandLineParser reports itself (unknown option, option without its
// value) print their text and end the process inside this call. Needs the
// application object, with its name and version set: help and version show
// them.
std::expected<ParsedOptions, ParseError> parse(int argc, const char* const* argv);

// The same over the given arguments; the first is the program path.
std::expected<ParsedOptions, ParseError> parse(const QStringList& arguments);

// The same over arguments given as the bytes a process receives, decoded as
// the application decodes its own. A directory argument that decoding
// changes (bytes that are no text in the locale's encoding) is refused: it
// would name another directory than the one given.
std::expected<ParsedOptions, ParseError> parseEncoded(const QList<QByteArray>& arguments);

// The root level: the global options, help and version; no positional
// argument yet.
std::unique_ptr<QCommandLineParser> setupRootParser();

QString applicationDescription();

// The description of the "command" argument: every command word with its
// one-line description, in ascending order of the words.
QString commandListDescription(const QMap<QString, SubParser*>& subParsers);

// Ansi when stdout is a terminal, else plain text.
OutputFormat defaultOutputFormat();

QString defaultTempDir(const QDir& installDir);

} // namespace zentor::options
