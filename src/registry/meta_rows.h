#pragma once

#include "sql/row_view.h"

#include <QString>
#include <QVariantMap>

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

QVariantMap columnMap(const RegistryMetaRow& row, int RegistryMetaRow::*leftOut);
QVariantMap columnMap(const SettingRow& row, int SettingRow::*leftOut);
QVariantMap columnMap(const RepositoryPushRow& row, int RepositoryPushRow::*leftOut);
QVariantMap columnMap(const RepositoryPushPriorityRow& row,
                      int RepositoryPushPriorityRow::*leftOut);

bool readRow(const dovrel4::repo::RowView& view, RegistryMetaRow& row);
bool readRow(const dovrel4::repo::RowView& view, SettingRow& row);
bool readRow(const dovrel4::repo::RowView& view, RepositoryPushRow& row);
bool readRow(const dovrel4::repo::RowView& view, RepositoryPushPriorityRow& row);

} // namespace zentor::registry
