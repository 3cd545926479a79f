#include "platform/unfinished_replacements.h"

#include "platform/file_descriptor.h"
#include "platform/file_identity.h"
#include "platform/leftover_lock.h"
#include "platform/path_steps.h"
#include "platform/tree_removal.h"
#include "types/own_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

const QString marker = types::unfinishedMarker();
constexpr int freshLetters = types::freshLetterCount;

// A dot, the file's name and the marker; a long name cut short, so that a
// file of any name the system takes has a temporary whose name it takes.
QString markedPrefix(const QFileInfo& file)
{
    const QString name = leadingPartWithin(file.fileName(), NAME_MAX - 1 - marker.size() - freshLetters);
    return QLatin1Char('.') + name + marker;
}

enum class Leftover { None, File, Folder };

// What the name holds if it is a temporary of this user's that its writer
// left: a file of one name or a folder, which no writer holds (see
// lockLeftover). It stays open and locked in held meanwhile, so that no
// writer takes it up again.
Leftover leftoverAt(const QByteArray& name, FileDescriptor& held)
{
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0 || named.st_uid != ::geteuid())
        return Leftover::None;
    if (!(S_ISREG(named.st_mode) && named.st_nlink == 1) && !S_ISDIR(named.st_mode))
        return Leftover::None;
    held = FileDescriptor(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // Judged as it stands once locked: the entry that was looked at, and still one of a name.
    struct stat opened {};
    if (!held.isOpen() || !lockLeftover(held.get()) || !leadsTo(name, held.get())
        || ::fstat(held.get(), &opened) != 0 || opened.st_ino != named.st_ino)
        return Leftover::None;
    if (S_ISDIR(opened.st_mode))
        return Leftover::Folder;
    return opened.st_nlink == 1 ? Leftover::File : Leftover::None;
}

// Removes the entries of the folder whose names begin as the pattern says
// and end in the fresh letters, when they are leftovers (leftoverAt).
void removeLeftoversNamed(const QDir& folder, const QString& namePrefixPattern)
{
    const QRegularExpression markedName(namePrefixPattern + types::freshLettersPattern() + QLatin1Char('$'));
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!markedName.match(name).hasMatch())
            continue;
        const QByteArray leftOver = QFile::encodeName(folder.filePath(name));
        FileDescriptor held;
        switch (leftoverAt(leftOver, held)) {
        case Leftover::File:
            ::unlink(leftOver.constData());
            break;
        case Leftover::Folder:
            (void)removeTree(folder.filePath(name));
            break;
        case Leftover::None:
            break;
        }
    }
}

} // namespace

QString freshReplacementPath(const QString& path)
{
    const QFileInfo file(path);
    return file.absoluteDir().filePath(freshReplacementName(file.fileName()));
}

QString freshReplacementName(const QString& fileName)
{
    static const QLatin1String alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString name = markedPrefix(QFileInfo(fileName));
    for (int letter = 0; letter < freshLetters; ++letter)
        name += alphabet[int(QRandomGenerator::global()->bounded(quint32(alphabet.size())))];
    return name;
}

void removeUnfinishedReplacements(const QString& path)
{
    const QFileInfo file(path);
    // Put together, not filled in with arg, which would take a "%1" in the
    // file's name for a place of its own.
    removeLeftoversNamed(file.absoluteDir(), QLatin1Char('^') + QRegularExpression::escape(markedPrefix(file)));
}

void removeUnfinishedReplacementsIn(const QString& folder)
{
    // A dot, at least one letter of a name, and the marker.
    removeLeftoversNamed(QDir(folder), QStringLiteral("^\\..+") + QRegularExpression::escape(marker));
}

} // namespace zentor::platform
