#pragma once

#include "options/parse_error.h"
#include "options/parsed_options.h"

#include <QCommandLineParser>
#include <QString>
#include <QVector>

#include <expected>

namespace zentor::options {

// The part of the command line that belongs to one command (or, for the
// settings commands, two). Stateless: the root parser makes one of each for
// the duration of a parse.
class SubParser {
public:
    virtual ~SubParser() = default;

    // The command words this sub-parser handles.
    virtual QVector<QString> commands() const = 0;

    // Replaces the parser's positional arguments with this command's and adds
    // its options. The parser has already been through the first, lenient
    // pass, so its positional arguments start with the command word.
    virtual void addOptions(QCommandLineParser& parser) = 0;

    // Turns the parser's state after the strict pass into the command's record.
    virtual std::expected<CommandOptions, ParseError> process(const QCommandLineParser& parser) const = 0;

    // The one-line description of the command word for the command list.
    virtual QString description(const QString& command) const = 0;
};

} // namespace zentor::options
