#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <unistd.h>

// Folders on both sides of the restriction test. Only root can make a folder
// that only administrators may write; other users borrow the root directory,
// judged through a path below it that does not exist.
class RestrictedFolders {
public:
    RestrictedFolders()
    {
        QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
        if (::geteuid() == 0)
            QFile::setPermissions(restricted.path(), QFileDevice::Permissions(0x7755));
    }

    QString restrictedPath() const
    {
        if (::geteuid() == 0)
            return restricted.path();
        return QStringLiteral("/zentor-missing-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    QString openPath() const { return open.path(); }

private:
    QTemporaryDir restricted;
    QTemporaryDir open;
};
