#pragma once

#include "winsim/restart_manager.h"

#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <expected>

namespace zentor::winsim {

// The registered files as a process's open files show them: by device and
// inode, and by canonical path for mappings whose device number is not the
// one stat gives (overlay file systems). Files are looked up when they are
// added. A symbolic link is not held by whoever holds its target, and a
// missing file by nobody: neither is watched.
class WatchedFiles {
public:
    void add(const QStringList& paths);

    bool isEmpty() const { return identities.isEmpty(); }
    bool hasIdentity(quint64 device, quint64 inode) const;
    bool hasPath(const QString& path) const { return paths.contains(path); }

private:
    QSet<QPair<quint64, quint64>> identities;
    QSet<QString> paths;
};

// What a scan learned about one process.
struct ScannedProcess {
    quint32 pid = 0;
    quint64 startTime = 0;
    QString name;
    bool otherUser = false;  // runs as a user other than ours
    bool readable = true;    // its open files, mappings and executable could be read
    bool holdsFile = false;  // one of them is a watched file
};

// Every process of the system with what it holds of the files, in ascending
// process id order. Nothing when no file is watched; the errno value when
// the system shows no processes (platform::listProcesses).
std::expected<QVector<ScannedProcess>, int> scanProcesses(const WatchedFiles& files);

// The holders a Restart Manager list reports, and its reboot reasons, from a
// scan: processes of other users are passed over unless we are elevated
// (reading them needs rights we lack, and each would ask for a restart); an
// unreadable process gives "permission denied"; pid 1 is critical; our own
// process is never listed but gives "detected self"; every other holder is
// a console program.
struct HolderClassification {
    QVector<RmProcessInfo> holders;
    quint32 rebootReasons = RmRebootReasonNone;
};
HolderClassification classifyHolders(const QVector<ScannedProcess>& processes, quint32 ownPid, bool elevated);

} // namespace zentor::winsim
