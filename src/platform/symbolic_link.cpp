#include "platform/symbolic_link.h"

#include "platform/free_name_rename.h"
#include "platform/path_steps.h"
#include "platform/stop_point.h"
#include "types/own_names.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentor::platform {

namespace {

// Hidden, and short enough beside any name the folder may hold.
const QString freshNamePrefix = types::linkTemporaryPrefix();
constexpr int freshNameLetters = types::freshLetterCount;

QString freshName()
{
    static const QLatin1String alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString name = freshNamePrefix;
    for (int letter = 0; letter < freshNameLetters; ++letter)
        name += alphabet[int(QRandomGenerator::global()->bounded(quint32(alphabet.size())))];
    return name;
}

} // namespace

std::expected<void, int> createSymbolicLink(const QString& target, const QString& linkPath)
{
    if (!reachesTheSystemWhole(target) || !reachesTheSystemWhole(linkPath))
        return std::unexpected(EINVAL);
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData()) != 0)
        return std::unexpected(errno);
    return {};
}

std::expected<void, int> replaceSymbolicLink(const QString& target, const QString& linkPath)
{
    if (!reachesTheSystemWhole(target) || !reachesTheSystemWhole(linkPath))
        return std::unexpected(EINVAL);
    const QDir folder = QFileInfo(linkPath).absoluteDir();
    const QByteArray storedTarget = QFile::encodeName(target);
    const QByteArray destination = QFile::encodeName(linkPath);
    // A name taken by something else is never touched: another is tried.
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QByteArray fresh = QFile::encodeName(folder.filePath(freshName()));
        if (::symlink(storedTarget.constData(), fresh.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(errno);
        }
        stopPoint("link-made");
        if (::rename(fresh.constData(), destination.constData()) != 0) {
            const int error = errno;
            ::unlink(fresh.constData());
            return std::unexpected(error);
        }
        return {};
    }
    return std::unexpected(EEXIST);
}

void removeUnfinishedLinkReplacements(const QString& linkPath, const QString& target)
{
    const QDir folder = QFileInfo(linkPath).absoluteDir();
    const QRegularExpression freshNames(QLatin1Char('^') + QRegularExpression::escape(freshNamePrefix)
                                        + types::freshLettersPattern() + QLatin1Char('$'));
    const QStringList names = folder.entryList(QDir::System | QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (freshNames.match(name).hasMatch() && readSymbolicLink(path) == target)
            ::unlink(QFile::encodeName(path).constData());
    }
}

std::expected<QString, int> readSymbolicLink(const QString& linkPath)
{
    const QByteArray path = QFile::encodeName(linkPath);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return std::unexpected(errno);
    if (!S_ISLNK(status.st_mode))
        return std::unexpected(EINVAL);
    // The size lstat reports may be 0 for some file systems; grow until the
    // whole target fits.
    QByteArray target(qMax<qint64>(status.st_size, 64) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return std::unexpected(errno);
        if (length < target.size()) {
            target.truncate(int(length));
            return QFile::decodeName(target);
        }
        target.resize(target.size() * 2);
    }
}

std::expected<void, int> moveSymbolicLink(const QString& from, const QString& to)
{
    const auto target = readSymbolicLink(from);
    if (!target)
        return std::unexpected(target.error());
    const std::expected<void, int> renamed = renameToFreeName(from, to);
    if (renamed || renamed.error() != EXDEV)
        return renamed;
    if (const auto created = createSymbolicLink(*target, to); !created)
        return created;
    if (::unlink(QFile::encodeName(from).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(to).constData());
        return std::unexpected(error);
    }
    return {};
}

} // namespace zentor::platform
