#pragma once

#include "io/input_output.h"
#include "op/operation.h"
#include "registry/package_registry.h"
#include "settings/settings_store.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <memory>
#include <optional>

namespace zentor::op {

// "get-config" and "set-config": prints the effective settings, or checks new
// values of one setting and hands them to the settings store; a change of
// the registry's settings holds the installation as the runs that change it
// do (InstallationLock), and another run that holds it refuses the change.
class SettingsOperation : public Operation {
    Q_OBJECT
public:
    // The installation directory holds the registry that values may go to.
    SettingsOperation(std::shared_ptr<io::InputOutput> io, QString installDir);

    void setStore(SettingsStore* store);
    // The registry that the run opened, whose settings the store reads and
    // changes; none where it could not be opened.
    void setRegistry(const registry::PackageRegistry* registry);
    // A null key prints every setting.
    void setKey(const QString& key);
    // Present: the setting gets these values (an empty list too); absent: it is printed.
    void setValues(std::optional<QStringList> values);
    // 1: the configuration file; 0: the registry's settings table.
    void setScope(int scope);

    void exec() override;

private:
    bool printAll();
    bool printValue(const QString& key);
    bool setValue();
    // Whether the change was made; one that failed is told with its cause
    // (the full disk that holds the storage, where it is full) and logged
    // at the info level.
    bool stored(const SettingsStore::Change& change, SettingsStore::Storage storage);
    // The URL of each text (util::readPlainUrl); none after the refusal of
    // the first text that is no URL, told with how to write it.
    std::optional<QVector<QUrl>> readUrls(const QStringList& texts);
    bool validateBoolValue(const QStringList& values, const QSet<QString>& allowed);

    SettingsStore* store = nullptr;
    const registry::PackageRegistry* registry = nullptr;
    std::shared_ptr<io::InputOutput> io;
    QString installDir;
    QString key;
    std::optional<QStringList> values;
    int scope = 0;
};

} // namespace zentor::op
