#pragma once

#include <QString>
#include <QTemporaryDir>

namespace zentor::support {

// A file system of its own, small enough to fill in a test: a tmpfs mounted
// on a temporary folder (root only), unmounted with the object. Like xfs or
// btrfs, a tmpfs keeps no reserve for root: full is full.
class SmallDisk {
public:
    // With a number of inodes, it holds at most that many files and folders.
    // Of 0 mebibytes, it is bound by memory alone and counts no blocks.
    explicit SmallDisk(int mebibytes, int inodes = 0);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Why it could not be mounted; empty once it is.
    QString failure() const { return mountFailure; }
    QString path(const QString& relative = {}) const;

    // Takes every free byte with a file of its own; false when the file
    // system still had room after it.
    bool fill() const;
    // Takes free bytes with that file until only so many are left (whole
    // pages of the file system); false when they could not be taken.
    bool leaveFree(qint64 bytes) const;
    // Gives the space taken by fill back.
    bool release() const;
    // Takes every free inode with empty files of its own, so that no file or
    // folder can be made while bytes are left; false when one was still free.
    bool takeEveryInode() const;

private:
    QTemporaryDir mountPoint;
    QString mountFailure;
};

// A folder shown at another place as well (a bind mount, root only), for as
// long as the object lives: the place then lies on the folder's file system.
class FolderMountedAt {
public:
    FolderMountedAt(const QString& folder, const QString& place);
    ~FolderMountedAt();
    FolderMountedAt(const FolderMountedAt&) = delete;
    FolderMountedAt& operator=(const FolderMountedAt&) = delete;

    // Why it could not be mounted; empty once it is.
    QString failure() const { return mountFailure; }

private:
    QString place;
    QString mountFailure;
};

} // namespace zentor::support
