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

// A fault of the syntax that the command line's parser finds (an unknown
// option, a missing or unexpected value), in the parser's own words, which
// repeat what was typed with every login hidden.
struct SyntaxError {
    QString message;
    bool operator==(const SyntaxError&) const = default;
};

// The entry prints each kind in its own form, followed by the help hint; a
// syntax error as the parser's own report, after the program's name and
// without the hint.
using ParseError = std::variant<UsageError, MissingValueError, IncorrectKeyValueError, SyntaxError>;

} // namespace zentor::options
