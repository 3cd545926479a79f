#pragma once

#include "actparser/actions_parser.h"

#include <QStringList>

namespace zentor::actparser::test {

inline ActionsParser::Result parse(const QByteArray& json,
                                   ActionsParser::ErrorMode mode = ActionsParser::ErrorMode::CollectAll)
{
    ActionsParser parser;
    parser.setErrorMode(mode);
    return parser.parse(json);
}

// The messages of a failed parse; empty for a success.
inline QStringList messages(const ActionsParser::Result& result)
{
    QStringList texts;
    if (!result)
        for (const auto& error : result.error())
            texts << error.message;
    return texts;
}

} // namespace zentor::actparser::test
