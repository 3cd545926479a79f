#pragma once

#include "platform/file_descriptor.h"

#include <QString>

#include <expected>

namespace zentor::platform {

// Why a file below a folder was not opened.
struct FileBelowFailure {
    enum class Cause {
        // The system's reason, in code: a missing file, a folder that may
        // not be read.
        System,
        // A link, or "..", on the way leads out of the folder.
        LeadsOut,
        // What stands there is no regular file: a FIFO, a device, a folder.
        NoRegularFile,
        // The owner of the folder, or of the folder holding the file's
        // name, could not read the file: it is neither that user's nor
        // readable by everyone; or others than that owner may write in the
        // folder holding its name, and it is not readable by everyone.
        NotReadableByTheFolderOwner,
    };
    Cause cause = Cause::System;
    int code = 0; // errno value, for Cause::System
    // For Cause::NotReadableByTheFolderOwner: the folder's owner, the
    // folder (relative to the one given, empty for that one), and whether
    // others than its owner may write in it.
    unsigned folderOwner = 0;
    QString folder{};
    bool othersMayWrite = false;
};

// The regular file at the relative path below the folder open at the
// descriptor, open for reading. The path never leaves the folder: a link
// that leads out, an absolute one, or ".." above the folder fails the open,
// while a link that stays inside is followed. The open never waits (for a
// FIFO's writer, say) and makes no device the controlling terminal, and what
// is not a regular file is refused as soon as it is open, before a byte of it
// is read. So is a file that the folder's owner could not read themselves,
// nor the owner of the folder below it that holds the file's name: one that
// is neither that user's nor readable by everyone; and one that is not
// readable by everyone in a folder where others than its owner may write. A
// hard link can name any file of its file system, where the machine lets
// users link what they do not own, and whoever reads below another user's
// folder must not copy out what that user could not read.
std::expected<FileDescriptor, FileBelowFailure> openRegularFileBelow(int folder, const QString& path);

} // namespace zentor::platform
