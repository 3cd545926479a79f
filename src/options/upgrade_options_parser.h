#pragma once

#include "options/sub_parser.h"

namespace zentor::options {

// "upgrade": everything that has a newer version; takes no arguments.
class UpgradeOptionsParser : public SubParser {
public:
    QVector<QString> commands() const override;
    void addOptions(QCommandLineParser& parser) override;
    std::expected<CommandOptions, ParseError> process(const QCommandLineParser& parser) const override;
    QString description(const QString& command) const override;
};

} // namespace zentor::options
