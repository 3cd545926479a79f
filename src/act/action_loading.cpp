#include "act/action_loading.h"

#include "act/action_paths.h"
#include "registry/registry_helpers.h"
#include "types/action_words.h"
#include "util/log_categories.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zentor::util {

namespace {

const QString placeholder = QStringLiteral("InstallDirectory");

// The stored path with the placeholder replaced by the installation
// directory, joined as they stand; no value when the path does not begin with
// the placeholder or does not lie inside the directory, cleaned or followed
// through the links on the way: such a row names a file that the package
// does not own.
std::optional<QString> pathInInstallDirectory(const QString& installDirectory, const QString& stored)
{
    if (!stored.startsWith(placeholder))
        return std::nullopt;
    const QString path = installDirectory + stored.mid(placeholder.size());
    const QString directory = QDir::cleanPath(installDirectory);
    const QString prefix = directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
    if (directory.isEmpty() || !QDir::cleanPath(path).startsWith(prefix) ||
        !act::leadsIntoInstallation(path, installDirectory))
        return std::nullopt;
    return path;
}

// The path of a row, or no value after the kind's critical line.
std::optional<QString> acceptedPath(const QString& installDirectory, const QString& stored, const char* refusal)
{
    std::optional<QString> path = pathInInstallDirectory(installDirectory, stored);
    if (!path)
        qCCritical(utilLog) << refusal << stored;
    return path;
}

QString textOf(const QString& text)
{
    return text;
}

QString textOf(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

// Each sets the record's member from its stored form; the member holds the
// record's default before. False refuses the row. The forms that only the
// macOS kinds use have none: those kinds are never loaded.

// Flags are "not 0"; lists of the actions file are read from their JSON
// text (NULL giving none); anything else is taken as stored.
template <class Stored, class Value>
bool decode(types::AsIs, const Stored& stored, Value& value, const QString&)
{
    if constexpr (std::is_same_v<Value, bool>)
        value = stored != 0;
    else if constexpr (std::is_same_v<Value, QStringList>)
        value = stringListFromJson(textOf(stored));
    else if constexpr (std::is_same_v<Value, QVector<qint32>>)
        value = intVectorFromJson(textOf(stored));
    else if constexpr (std::is_same_v<Value, QString>)
        value = textOf(stored);
    else
        value = stored;
    return true;
}

bool decode(types::NullWhenEmpty, const std::optional<QString>& stored, QString& text, const QString&)
{
    text = textOf(stored);
    return true;
}

bool decode(types::IconIndex, const std::optional<int>& stored, qint32& index, const QString&)
{
    index = stored.value_or(0);
    return true;
}

bool decode(types::InstallPath form, const QString& stored, QString& path, const QString& installDirectory)
{
    std::optional<QString> accepted = acceptedPath(installDirectory, stored, form.refusal);
    if (!accepted)
        return false;
    path = std::move(*accepted);
    return true;
}

bool decode(types::Joined form, const QString& stored, QStringList& items, const QString&)
{
    items = stored.split(QLatin1Char(form.separator));
    return true;
}

template <class Enum>
bool decode(const types::Word<Enum>& form, const QString& stored, Enum& value, const QString&)
{
    value = form.fromWord(stored).value_or(value);
    return true;
}

template <class Enum>
bool decode(const types::WordList<Enum>& form, const QString& stored, QList<Enum>& values, const QString&)
{
    values = form.fromWords(stored.split(QLatin1Char(',')));
    return true;
}

template <class Row, class Value, class Form>
bool decodeField(const Row&, types::NotStored, const Form&, Value&, const QString&)
{
    return true;
}

template <class Row, class Type, class Value, class Form>
bool decodeField(const Row& row, const types::Column<Row, Type>& column, const Form& form, Value& value,
                 const QString& installDirectory)
{
    return decode(form, row.*column.member, value, installDirectory);
}

template <class Row>
bool decodeField(const Row& row, const types::ColumnPair<Row>& columns, types::RegistryValueData,
                 types::WinRegistryAction::Value& value, const QString& installDirectory)
{
    value = registryValueFromText(installDirectory, row.*columns.first.member, row.*columns.second.member);
    return true;
}

// The row as its kind's record, field by field; nothing when the row is
// refused.
template <class Record>
std::optional<types::Action> actionFromRow(const types::ActionRowOf<Record>& row, const QString& installDirectory)
{
    Record record;
    const bool accepted = std::apply(
        [&](const auto&... field) {
            return (decodeField(row, field.stored, field.form, record.*field.member, installDirectory) && ...);
        },
        types::ActionKind<Record>::fields);
    if (!accepted)
        return std::nullopt;
    return types::Action(std::in_place_type<Record>, std::move(record));
}

// Selects the package's rows of the kind's table and turns each into an
// action, leaving out the refused ones.
template <class Record>
LoadedActions loadActionsOfKind(registry::PackageRegistry& registry, const QString& installDirectory,
                                int packageId)
{
    using Row = types::ActionRowOf<Record>;
    const std::expected<std::vector<Row>, QSqlError> rows =
        registry.actionsTable<Row>().selectChecked(registry::rowsWhere(registry::column::packageId, packageId));
    if (!rows) {
        qCCritical(utilLog) << "Failed to load the actions of package" << packageId << ":" << rows.error().text();
        return std::unexpected(ActionLoadError{rows.error().text()});
    }
    std::vector<StoredAction> actions;
    for (const Row& row : *rows) {
        if (std::optional<types::Action> action = actionFromRow<Record>(row, installDirectory))
            actions.push_back(StoredAction{std::move(*action), row.action_id});
    }
    return actions;
}

struct LoadedKind {
    types::LoadOrder order;
    LoadedActions (*load)(registry::PackageRegistry&, const QString&, int);
};

// The kinds that are loaded, in the order their tables are read.
std::vector<LoadedKind> loadedKindsInReadOrder()
{
    std::vector<LoadedKind> kinds;
    types::forEachActionKind([&kinds]<class Record>(std::type_identity<Record>) {
        if constexpr (types::ActionKind<Record>::loading.has_value())
            kinds.push_back(LoadedKind{*types::ActionKind<Record>::loading, &loadActionsOfKind<Record>});
    });
    std::ranges::sort(kinds, {}, [](const LoadedKind& kind) { return kind.order.read; });
    return kinds;
}

} // namespace

LoadedActions loadPackageActions(registry::PackageRegistry& registry, const QString& installDirectory,
                                 int packageId)
{
    static const std::vector<LoadedKind> kinds = loadedKindsInReadOrder();
    // The order of reading shows only in the order of the refusals in the log.
    std::vector<std::vector<StoredAction>> listed(kinds.size());
    for (const LoadedKind& kind : kinds) {
        LoadedActions loaded = kind.load(registry, installDirectory, packageId);
        if (!loaded)
            return std::unexpected(loaded.error());
        listed[std::size_t(kind.order.listed)] = std::move(*loaded);
    }

    std::vector<StoredAction> all;
    for (std::vector<StoredAction>& actions : listed)
        std::ranges::move(actions, std::back_inserter(all));
    return all;
}

std::optional<std::vector<StoredAction>> loadInstalledPackageActions(registry::PackageRegistry& registry,
                                                                     const QString& installDirectory,
                                                                     const QString& packageName)
{
    const std::vector<int> ids = registry.findPackageIds(packageName, registry::PackageFilter::Installed);
    if (ids.size() != 1)
        return std::nullopt;
    LoadedActions loaded = loadPackageActions(registry, installDirectory, ids.front());
    if (!loaded)
        return std::nullopt;
    return std::move(*loaded);
}

types::WinRegistryAction::Value registryValueFromText(const QString& installDirectory, const QString& value,
                                                      const QString& type)
{
    // The type words by the index of the value's alternative, as rows are written.
    const auto& typeWords = types::registryValueTypeWords;
    if (type == typeWords[0])
        return quint32(value.toUInt(nullptr, 10));
    if (type == typeWords[1])
        return quint64(value.toULongLong(nullptr, 10));
    if (type == typeWords[2] && value.startsWith(placeholder)) {
        // The registry wants Windows separators, whatever this system uses.
        QString text = installDirectory + value.mid(placeholder.size());
        return text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return value;
}

QStringList stringListFromJson(const QString& text)
{
    QStringList list;
    for (const QJsonValue element : QJsonDocument::fromJson(text.toUtf8()).array())
        list.append(element.isString() ? element.toString() : QString());
    return list;
}

QVector<int> intVectorFromJson(const QString& text)
{
    QVector<int> list;
    for (const QJsonValue element : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const double number = element.toDouble(0.5);
        const bool whole = element.isDouble() && std::trunc(number) == number
            && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
        list.append(whole ? static_cast<int>(number) : 0);
    }
    return list;
}

} // namespace zentor::util
