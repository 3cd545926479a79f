#pragma once

#include "options/sub_parser.h"

namespace zentor::options {

// "download": packages by name or URL into the current directory.
class DownloadOptionsParser : public SubParser {
public:
    QVector<QString> commands() const override;
    void addOptions(QCommandLineParser& parser) override;
    std::expected<CommandOptions, ParseError> process(const QCommandLineParser& parser) const override;
    QString description(const QString& command) const override;
};

} // namespace zentor::options
