#pragma once

#include "registry/package_registry.h"
#include "scratch_database.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <expected>

namespace zentor::testing {

// A temporary directory for one registry file "zentor.registry", made new by
// the program's own creation or as an older program version left it.
class ScratchRegistry {
public:
    static inline const QString defaultArchitecture = QStringLiteral("win32-release-amd64");

    ScratchRegistry();

    QString directory() const { return dir.path(); }
    QString path() const;

    // A new registry through PackageRegistry::create; fails the test otherwise.
    registry::PackageRegistry create(const QString& architecture = defaultArchitecture) const;
    // Writes the file an older program left: the creation pragmas, the schema
    // scripts numbered up to version, and the architecture row.
    void buildAtVersion(int version, const QString& architecture = defaultArchitecture) const;

    std::expected<registry::PackageRegistry, registry::err::Error> open() const;

    // A connection of its own to the file, for hand-written SQL.
    ScratchDatabase raw() const { return ScratchDatabase::attach(path()); }
    // The file's bytes followed by its write-ahead log's, so that a change
    // still in the log counts as one.
    QByteArray bytes() const;

private:
    QTemporaryDir dir;
};

} // namespace zentor::testing
