#pragma once

#include <QString>

#include <variant>

namespace zentor::options {

// A complete message for the user.
struct UsageError {
    QString message;
    bool operator==(const UsageError&) const = default;
};

// The named option, argument or setting lacks its value.
struct MissingValueError {
    QString option;
    bool operator==(const MissingValueError&) const = default;
};

// The named option or argument has a value that is not accepted; why, when
// the value alone does not say it.
struct IncorrectKeyValueError {
    QString option;
    QString value;
    QString reason{};
    bool operator==(const IncorrectKeyValueError&) const = default;
};

// The entry prints each kind in its own form, followed by the help hint.
using ParseError = std::variant<UsageError, MissingValueError, IncorrectKeyValueError>;

} // namespace zentor::options
