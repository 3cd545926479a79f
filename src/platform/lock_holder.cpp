#include "platform/lock_holder.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>

#include <sys/sysmacros.h>

namespace zentor::platform {

namespace {

// The file's place as the list writes it: "major:minor:inode", the device's
// numbers in two hexadecimal digits at least.
QByteArray placeOf(const struct stat& file)
{
    return QByteArray::number(major(file.st_dev), 16).rightJustified(2, '0') + ':'
           + QByteArray::number(minor(file.st_dev), 16).rightJustified(2, '0') + ':'
           + QByteArray::number(quint64(file.st_ino));
}

} // namespace

std::optional<qint64> flockHolderOf(const struct stat& file)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray place = placeOf(file);
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10952900 0 EOF"; a process that
    // waits for the lock has a line of its own, with "->" after the number.
    // Read whole: the system gives its lists no size, which a reader that
    // asks whether it is at the end takes for an empty file.
    const QByteArrayList lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QByteArrayList fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(5) != place)
            continue;
        bool isNumber = false;
        const qint64 holder = fields.at(4).toLongLong(&isNumber);
        if (isNumber && holder > 0)
            return holder;
    }
    return std::nullopt;
}

} // namespace zentor::platform
