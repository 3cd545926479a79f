#pragma once

#include "platform/file_identity.h"

#include <QList>
#include <QString>

#include <expected>

namespace zentor::platform {

// The folders that a run made on its way to one it needed, each as it lies
// on disk, so that a run that fails can take them away again: those and no
// other, neither a folder that stood there before nor one that someone put
// in the place of one of them meanwhile.
class MadeFolders {
public:
    // Outermost first: each one below those added before it.
    void add(const QString& path, const FileIdentity& identity);

    // Removes them, innermost first, each only while it is still the very
    // folder made and empty; one that is gone already counts as removed.
    // Stops at the first that stays, which holds those above it, with the
    // reason: "\"/opt/varo\" cannot be removed: Directory not empty",
    // "\"/opt/varo\" is no longer the folder made".
    std::expected<void, QString> remove() const;

private:
    struct Folder {
        QString path;
        FileIdentity identity;
    };
    QList<Folder> folders;
};

} // namespace zentor::platform
