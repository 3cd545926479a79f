/*
 * Declares the sub-parser for the single command word "self-upgrade", overriding all four
 * SubParser hooks.
 */
#pragma once

#include "options/sub_parser.h"

namespace zentor::options {

// "self-upgrade": the package manager's own package.
class SelfUpgradeOptionsParser : public SubParser {
public:
    QVector<QString> commands() const override;
    void addOptions(QCommandLineParser& parser) override;
    std::expected<CommandOptions, ParseError> process(const QCommandLineParser& parser) const override;
    QString description(const QString& command) const override;
};

} // namespace zentor::options
