#pragma once

#include "options/sub_parser.h"

namespace zentor::options {

// "run-actions": runs the install or uninstall actions of installed packages.
class ActionsOptionsParser : public SubParser {
public:
    QVector<QString> commands() const override;
    void addOptions(QCommandLineParser& parser) override;
    std::expected<CommandOptions, ParseError> process(const QCommandLineParser& parser) const override;
    QString description(const QString& command) const override;
};

} // namespace zentor::options
