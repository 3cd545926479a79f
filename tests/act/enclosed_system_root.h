#pragma once

#include "scoped_environment.h"
#include "snapshot.h"
#include "winsim/system_root.h"

#include <QDir>
#include <QTemporaryDir>

namespace zentor::testing {

// A system root in the folder "root" of a temporary folder of its own, so that
// a path that climbs out of a known folder still lands where the test can see
// it: the whole enclosing folder is compared before and after.
class EnclosedSystemRoot {
public:
    EnclosedSystemRoot()
        : variable("ZENTOR_SYSTEM_ROOT", QDir(outer.path()).filePath("root").toLocal8Bit())
    {
        winsim::resetSystemRoot();
    }
    ~EnclosedSystemRoot() { winsim::resetSystemRoot(); }

    QString outerPath() const { return outer.path(); }
    QString path() const { return QDir(outer.path()).filePath("root"); }
    QString filePath(const QString& name) const { return QDir(path()).filePath(name); }

    // Everything in the enclosing folder, the system root included.
    support::Snapshot tree() const { return support::Snapshot().addTree("outer", outer.path()); }

private:
    QTemporaryDir outer;
    ScopedEnvironmentVariable variable;
};

} // namespace zentor::testing
