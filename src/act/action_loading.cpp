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

// Each package's actions by its id.
using ActionsByPackage = QHash<int, std::vector<StoredAction>>;
using LoadedActionsByPackage = std::expected<ActionsByPackage, ActionLoadError>;

// Selects the rows of the kind's table that `rows` names and
// turns each into an action of its package, leaving out the refused ones.
template <class Record>
LoadedActionsByPackage loadActionsOfKind(registry::PackageRegistry& registry, const QString& installDirectory,
                                         const dovrel4::repo::Specification& rows)
{
    using Row = types::ActionRowOf<Record>;
    const std::expected<std::vector<Row>, QSqlError> selected = registry.actionsTable<Row>().selectChecked(rows);
    if (!selected) {
        qCCritical(utilLog) << "Failed to load actions:" << selected.error().text();
        return std::unexpected(ActionLoadError{selected.error().text()});
    }
    ActionsByPackage actions;
    for (const Row& row : *selected) {
        if (std::optional<types::Action> action = actionFromRow<Record>(row, installDirectory))
            actions[row.package_id].push_back(StoredAction{std::move(*action), row.action_id});
    }
    return actions;
}

struct LoadedKind {
    types::LoadOrder order;
    LoadedActionsByPackage (*load)(registry::PackageRegistry&, const QString&, const dovrel4::repo::Specification&);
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

// The actions of the packages whose rows `rows` names, one select
// per kind however many packages it names.
LoadedActionsByPackage loadActions(registry::PackageRegistry& registry, const QString& installDirectory,
                                   const dovrel4::repo::Specification& rows)
{
    static const std::vector<LoadedKind> kinds = loadedKindsInReadOrder();
    // The order of reading shows only in the order of the refusals in the log.
    std::vector<ActionsByPackage> listed(kinds.size());
    for (const LoadedKind& kind : kinds) {
        LoadedActionsByPackage loaded = kind.load(registry, installDirectory, rows);
        if (!loaded)
            return std::unexpected(loaded.error());
        listed[std::size_t(kind.order.listed)] = std::move(*loaded);
    }

    ActionsByPackage all;
    for (ActionsByPackage& byPackage : listed) {
        for (auto package = byPackage.begin(); package != byPackage.end(); ++package)
            std::ranges::move(package.value(), std::back_inserter(all[package.key()]));
    }
    return all;
}

// The installed package of each name, among those with an installation
// record, in the names' order; none when a name gives no installed package or
// more than one.
std::optional<std::vector<int>> installedPackageIds(const registry::PackageRegistry& registry,
                                                    const QStringList& names)
{
    const registry::PackageSnapshot installed = registry.snapshotOfInstalled({});
    std::vector<int> ids;
    for (const QString& name : names) {
        const std::vector<int> found = installed.findPackageIds(name, registry::PackageFilter::Installed);
        if (found.size() != 1)
            return std::nullopt;
        ids.push_back(found.front());
    }
    return ids;
}

} // namespace

LoadedActions loadPackageActions(registry::PackageRegistry& registry, const QString& installDirectory,
                                 int packageId)
{
    LoadedActionsByPackage loaded =
        loadActions(registry, installDirectory, registry::rowsWhere(registry::column::packageId, packageId));
    if (!loaded)
        return std::unexpected(loaded.error());
    return loaded->take(packageId);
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

std::optional<std::vector<std::vector<StoredAction>>> loadInstalledPackagesActions(
    registry::PackageRegistry& registry, const QString& installDirectory, const QStringList& names)
{
    if (names.isEmpty())
        return std::vector<std::vector<StoredAction>>{};
    const std::optional<std::vector<int>> ids = installedPackageIds(registry, names);
    if (!ids)
        return std::nullopt;
    // One select per kind for every installed package: a select per package
    // and kind made a check of many packages cost a dozen statements each.
    const dovrel4::repo::AllRowsSpecification<dovrel4::repo::Specification> everyInstallation;
    const dovrel4::repo::SubselectSpecification installedRows(
        registry::column::packageId, registry::table::installedInfo, registry::column::packageId, everyInstallation);
    LoadedActionsByPackage all = loadActions(registry, installDirectory, installedRows);
    if (!all)
        return std::nullopt;
    std::vector<std::vector<StoredAction>> actions;
    for (const int id : *ids)
        actions.push_back(all->value(id));
    return actions;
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
