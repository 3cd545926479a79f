#pragma once

#include "options/sub_parser.h"

namespace zentor::options {

// "calculate": the plan of an install, uninstall or upgrade, without doing it.
class CalculateOptionsParser : public SubParser {
public:
    QVector<QString> commands() const override;
    void addOptions(QCommandLineParser& parser) override;
    std::expected<CommandOptions, ParseError> process(const QCommandLineParser& parser) const override;
    QString description(const QString& command) const override;
};

} // namespace zentor::options
