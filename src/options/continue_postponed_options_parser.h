#pragma once

#include "options/sub_parser.h"

namespace zentor::options {

// "continue-postponed": resumes an operation postponed to a restart.
class ContinuePostponedOptionsParser : public SubParser {
public:
    QVector<QString> commands() const override;
    void addOptions(QCommandLineParser& parser) override;
    std::expected<CommandOptions, ParseError> process(const QCommandLineParser& parser) const override;
    QString description(const QString& command) const override;
};

} // namespace zentor::options
