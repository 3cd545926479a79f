#pragma once

#include "platform/entry_at.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zentor::platform {

// A file as the system knows it, whatever name it has: the device it lies on,
// its number there and when it was made. A rename within the device keeps
// them all; a move to another device copies the file, which gets new ones. A
// number is soon given to the next file made once its file is gone: the time
// it was made tells the two apart, where the file system keeps it.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    // Nanoseconds since the epoch; 0 where the file system does not say.
    qint64 birth = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity as one text, "device:inode:birth", and back; nothing for a
// text of any other form.
QString toText(const FileIdentity& identity);
std::optional<FileIdentity> fileIdentityFromText(const QString& text);

// Of the file or link at the path itself, never of what a link points to;
// nothing when nothing can be found there.
std::optional<FileIdentity> fileIdentity(const QString& path);
// The same for the entry of that name in the open folder (a descriptor of
// O_PATH will do), or for what the descriptor itself holds when the name is
// empty.
std::optional<FileIdentity> fileIdentityAt(int folder, const QByteArray& name);

// Whether the name, a link not followed, still leads to the open file or
// folder itself: nobody removed or replaced it since it was opened.
bool leadsTo(const QByteArray& name, int descriptor);
// The same for an entry of an open folder.
bool leadsTo(const EntryAt& entry, int descriptor);

// The device that a file made at the path would lie on: the one of the
// nearest folder on its way that exists, links followed.
std::optional<quint64> deviceFor(const QString& path);

} // namespace zentor::platform
