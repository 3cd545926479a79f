#pragma once

#include "types/action.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <tuple>
#include <type_traits>

// An action record as the row of its table, field by field as the kind's
// description says, for the package with the given registry id; the row id
// is left for the database to assign. Paths are stored as the package file
// wrote them, with the "InstallDirectory" placeholder that loading resolves.
namespace zentor::registry {

namespace encoding {

inline int flag(bool value)
{
    return value ? 1 : 0;
}

QString jsonList(const QStringList& items);
QString jsonList(const QVector<qint32>& numbers);

// The value in text form, and the word of its registry type.
QString registryValueText(const types::WinRegistryAction::Value& value);
QString registryValueType(const types::WinRegistryAction::Value& value);

// Booleans become 1 and 0; lists of the actions file become compact JSON
// arrays; anything else is copied. An optional column is always given.
template <class Value, class Stored>
void encode(types::AsIs, const Value& value, Stored& stored)
{
    if constexpr (std::is_same_v<Value, bool>)
        stored = flag(value);
    else if constexpr (std::is_same_v<Value, QStringList> || std::is_same_v<Value, QVector<qint32>>)
        stored = jsonList(value);
    else
        stored = value;
}

inline void encode(types::NullWhenEmpty, const QString& text, std::optional<QString>& stored)
{
    if (!text.isEmpty())
        stored = text;
}

inline void encode(types::IconIndex, qint32 index, std::optional<int>& stored)
{
    stored = index > 0 ? index : 0;
}

inline void encode(types::InstallPath, const QString& path, QString& stored)
{
    stored = path;
}

// An optional column keeps the empty list as NULL.
template <class Stored>
void encode(types::Joined form, const QStringList& items, Stored& stored)
{
    if constexpr (std::is_same_v<Stored, std::optional<QString>>) {
        if (items.isEmpty())
            return;
    }
    stored = items.join(QLatin1Char(form.separator));
}

template <class Enum>
void encode(const types::Word<Enum>& form, Enum value, QString& stored)
{
    stored = form.toWord(value);
}

template <class Enum>
void encode(const types::WordList<Enum>& form, const QList<Enum>& values, QString& stored)
{
    QStringList words;
    for (const Enum value : values) {
        if (const std::optional<QString> word = form.toWord(value))
            words.append(*word);
    }
    stored = words.join(QLatin1Char(','));
}

template <std::size_t Count, class Stored>
void encode(const types::OneOf<Count>&, const QString& text, Stored& stored)
{
    stored = text;
}

inline void encode(types::KeepAliveConditions, const QString& text, std::optional<QString>& stored)
{
    stored = text;
}

template <class Row, class Value, class Form>
void encodeField(const Value&, types::NotStored, Form, Row&)
{
}

template <class Row, class Value, class Type, class Form>
void encodeField(const Value& value, const types::Column<Row, Type>& column, const Form& form, Row& row)
{
    encode(form, value, row.*column.member);
}

template <class Row>
void encodeField(const types::WinRegistryAction::Value& value, const types::ColumnPair<Row>& columns,
                 types::RegistryValueData, Row& row)
{
    row.*columns.first.member = registryValueText(value);
    row.*columns.second.member = registryValueType(value);
}

} // namespace encoding

template <class Record>
types::ActionRowOf<Record> actionRow(int packageId, const Record& action)
{
    types::ActionRowOf<Record> row;
    row.package_id = packageId;
    std::apply(
        [&](const auto&... field) {
            (encoding::encodeField(action.*field.member, field.stored, field.form, row), ...);
        },
        types::ActionKind<Record>::fields);
    return row;
}

} // namespace zentor::registry
