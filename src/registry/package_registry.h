#pragma once

#include "registry/registry_error.h"
#include "registry/registry_tables.h"
#include "sql/db_connection.h"
#include "sql/repository.h"
#include "sql/transaction_guard.h"

#include <QString>

#include <expected>

namespace zentor::registry {

// The open registry database "zentor.registry": a shared connection and the
// registry's architecture string. Copies share the connection, which closes
// with the last copy. Use it only on the thread that opened it.
class PackageRegistry {
public:
    // Opens an existing registry: pragmas, version and architecture checks,
    // then the migration of an older schema behind a backup copy.
    static std::expected<PackageRegistry, err::Error> open(const QString& path);
    // Replaces any file at the path with a new registry at the current schema
    // version, then opens it.
    static std::expected<PackageRegistry, err::Error> create(const QString& path,
                                                             const QString& architecture);

    QString architecture() const;

    // A transaction on the registry connection, rolled back unless committed.
    // Transactions do not nest: while it is active, work only through table
    // repositories, not through the operations below that begin their own
    // (they fail instead of committing it half-way).
    dovrel4::util::TransactionGuard beginTransaction() const;

    dovrel4::repo::Repository<DebugMessageActionRow> debugMessageActionsTable() const;
    dovrel4::repo::Repository<MacPackageActionRow> macPackageActionsTable() const;
    dovrel4::repo::Repository<MacServiceActionRow> macServiceActionsTable() const;
    dovrel4::repo::Repository<RunExecutableActionRow> runExecutableActionsTable() const;
    dovrel4::repo::Repository<SpecialDirectoryActionRow> specialDirectoryActionsTable() const;
    dovrel4::repo::Repository<WinDesktopShortcutActionRow> winDesktopShortcutActionsTable() const;
    dovrel4::repo::Repository<WinDriverActionRow> winDriverActionsTable() const;
    dovrel4::repo::Repository<WinRegistryActionRow> winRegistryActionsTable() const;
    dovrel4::repo::Repository<WinServiceActionRow> winServiceActionsTable() const;
    dovrel4::repo::Repository<WinSetEventActionRow> winSetEventActionsTable() const;
    dovrel4::repo::Repository<WinStartMenuShortcutActionRow> winStartMenuShortcutActionsTable() const;
    dovrel4::repo::Repository<op::HistoryRecord> pkgOperationHistoryTable() const;
    dovrel4::repo::Repository<op::PostponedOperationRecord> postponedPkgOperationsTable() const;
    dovrel4::repo::Repository<op::PostponedInstallRecord> postponedPkgToInstallTable() const;
    dovrel4::repo::Repository<op::PostponedUninstallRecord> postponedPkgToUninstallTable() const;
    dovrel4::repo::Repository<RepositoryPushRow> repositoryPushTable() const;
    dovrel4::repo::Repository<RepositoryPushPriorityRow> repositoryPushPriorityTable() const;
    dovrel4::repo::Repository<SettingRow> settingsTable() const;
    dovrel4::repo::Repository<RegistryMetaRow> registryMetaTable() const;

private:
    PackageRegistry(dovrel4::util::DbConnection connection, QString architecture);

    dovrel4::util::DbConnection connection;
    QString architectureString;
};

} // namespace zentor::registry
