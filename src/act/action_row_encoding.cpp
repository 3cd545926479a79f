/*
 * Turns action lists and registry values into the text that the action tables store. Lists become
 * compact JSON arrays, and a registry value becomes its text plus a type word chosen by its
 * variant index.
 */
#include "act/action_row_encoding.h"

#include "types/action_words.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <variant>

namespace zentor::registry::encoding {

namespace {

QString compactJson(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

QString jsonList(const QStringList& items)
{
    return compactJson(QJsonArray::fromStringList(items));
}

QString jsonList(const QVector<qint32>& numbers)
{
    QJsonArray array;
    for (const qint32 number : numbers)
        array.append(number);
    return compactJson(array);
}

QString registryValueText(const types::WinRegistryAction::Value& value)
{
    return std::visit([](const auto& alternative) -> QString {
        if constexpr (std::is_same_v<std::decay_t<decltype(alternative)>, QString>)
            return alternative;
        else
            return QString::number(alternative);
    }, value);
}

QString registryValueType(const types::WinRegistryAction::Value& value)
{
    // The order of the variant's alternatives must match the order of registryValueTypeWords,
    // because loading maps those same words back to the alternatives.
    return types::registryValueTypeWords[value.index()];
}

} // namespace zentor::registry::encoding
