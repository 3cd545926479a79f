/*
 * Declares the "init" command's sub-parser, which implements the four SubParser overrides: command
 * words, options added, processing into a record, and help text.
 */
#pragma once

#include "options/sub_parser.h"

namespace zentor::options {

// "init": prepares an installation directory.
class InitOptionsParser : public SubParser {
public:
    QVector<QString> commands() const override;
    void addOptions(QCommandLineParser& parser) override;
    std::expected<CommandOptions, ParseError> process(const QCommandLineParser& parser) const override;
    QString description(const QString& command) const override;
};

} // namespace zentor::options
