#pragma once

#include "registry/registry_names.h"
#include "registry/row_columns.h"

#include <QString>

// Row records of the registry's tables without a row id: its own meta data,
// the settings store's values and the repository push list.
namespace zentor::registry {

struct RegistryMetaRow {
    QString meta_key;
    QString meta_value;
};

// One element of a setting's value; a list value has one row per element.
struct SettingRow {
    QString key;
    QString value;
};

struct RepositoryPushRow {
    QString package_name;
};

struct RepositoryPushPriorityRow {
    int priority = 0;
};

// The columns of each table (see registry/row_columns.h).

template <class Visit>
void rowColumns(const RegistryMetaRow*, Visit&& visit)
{
    visit(column::metaKey, &RegistryMetaRow::meta_key);
    visit(column::metaValue, &RegistryMetaRow::meta_value);
}

template <class Visit>
void rowColumns(const SettingRow*, Visit&& visit)
{
    visit(column::key, &SettingRow::key);
    visit(column::value, &SettingRow::value);
}

template <class Visit>
void rowColumns(const RepositoryPushRow*, Visit&& visit)
{
    visit(column::packageName, &RepositoryPushRow::package_name);
}

template <class Visit>
void rowColumns(const RepositoryPushPriorityRow*, Visit&& visit)
{
    visit(column::priority, &RepositoryPushPriorityRow::priority);
}

} // namespace zentor::registry
