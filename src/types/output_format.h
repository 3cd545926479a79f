#pragma once

#include <QObject>

namespace zentor::options {

Q_NAMESPACE

// How the front end talks: the command-line words are "ansi", "plain", "json".
enum class OutputFormat {
    AnsiText = 0,
    PlainText = 1,
    Json = 2,
};
Q_ENUM_NS(OutputFormat)

} // namespace zentor::options
