#pragma once

#include "options/parse_error.h"
#include "options/parsed_options.h"
#include "options/root_parser.h"
#include "qt_printers.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>

namespace zentor::options {

inline void PrintTo(const ParseError& error, std::ostream* out)
{
    if (const auto* usage = std::get_if<UsageError>(&error))
        *out << "UsageError{" << usage->message.toStdString() << "}";
    else if (const auto* missing = std::get_if<MissingValueError>(&error))
        *out << "MissingValueError{" << missing->option.toStdString() << "}";
    else if (const auto* incorrect = std::get_if<IncorrectKeyValueError>(&error))
        *out << "IncorrectKeyValueError{" << incorrect->option.toStdString() << ", "
             << incorrect->value.toStdString() << ", " << incorrect->reason.toStdString() << "}";
    else if (const auto* syntax = std::get_if<SyntaxError>(&error))
        *out << "SyntaxError{" << syntax->message.toStdString() << "}";
}

// Parses the arguments after the program path.
inline std::expected<ParsedOptions, ParseError> parseArguments(const QStringList& arguments)
{
    return parse(QStringList{QStringLiteral("zentor")} + arguments);
}

inline std::string joined(const QStringList& arguments)
{
    return arguments.join(QLatin1Char(' ')).toStdString();
}

struct ErrorCase {
    QStringList arguments;
    ParseError expected;
};

inline void expectParseErrors(std::span<const ErrorCase> cases)
{
    for (const ErrorCase& testCase : cases) {
        SCOPED_TRACE(joined(testCase.arguments));
        const auto result = parseArguments(testCase.arguments);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), testCase.expected);
    }
}

} // namespace zentor::options
