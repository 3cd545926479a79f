#include "step/file_mover.h"

#include "platform/replacing_rename.h"
#include "platform/stop_point.h"
#include "platform/symbolic_link.h"
#include "platform/system_error.h"
#include "step/step_fatal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>

#include <chrono>
#include <thread>
#include <utility>

namespace zentor {

namespace {

Q_LOGGING_CATEGORY(moveLog, "zentor.move", QtInfoMsg)

} // namespace

MoverBackend::~MoverBackend() = default;

namespace {

// The folder that is to hold to, made when missing; false after a warning.
bool makeFolderFor(const QString& to)
{
    if (QDir::isRelativePath(to))
        step::fatalInCategory(moveLog(), "Destination name is not absolute.");
    const QString folder = QFileInfo(to).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        qCWarning(moveLog) << "Failed to create directories for" << to;
        return false;
    }
    return true;
}

} // namespace

bool RealMoverBackend::rename(const QString& from, const QString& to)
{
    if (!makeFolderFor(to))
        return false;
    qCDebug(moveLog) << "Renaming file: " << "from" << from << "to" << to;
    if (FileMover::isOccupied(to)) {
        qCDebug(moveLog) << "File already exists.";
        return false;
    }
    // Qt's rename refuses a dangling link and would copy what a link points
    // to across volumes: a link moves as the link it is.
    if (QFileInfo(from).isSymLink())
        return platform::moveSymbolicLink(from, to).has_value();
    return QFile::rename(from, to);
}

bool RealMoverBackend::replace(const QString& from, const QString& to)
{
    if (!makeFolderFor(to))
        return false;
    qCDebug(moveLog) << "Renaming file over the one there: " << "from" << from << "to" << to;
    const std::expected<void, int> moved = platform::renameReplacing(from, to);
    if (!moved)
        qCWarning(moveLog) << "Failed to replace" << to << ":" << platform::systemErrorText(moved.error());
    return moved.has_value();
}

bool FakeMoverBackend::replace(const QString& from, const QString& to)
{
    return rename(from, to);
}

bool FakeMoverBackend::rename(const QString& from, const QString& to)
{
    qCDebug(moveLog) << "Faking rename:";
    qCDebug(moveLog) << "\tfrom" << from;
    qCDebug(moveLog) << "\tto  " << to;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

FileMover::FileMover(Backend backendKind)
{
    if (backendKind == Real)
        backend = std::make_unique<RealMoverBackend>();
    else
        backend = std::make_unique<FakeMoverBackend>();
    qCDebug(moveLog) << "Using backend" << QMetaEnum::fromType<Backend>().valueToKey(backendKind) << ":"
                     << static_cast<const void*>(backend.get());
}

FileMover::FileMover(FileMover&& other) noexcept
    : backend(std::move(other.backend)),
      moves(std::exchange(other.moves, {})),
      replaced(std::exchange(other.replaced, {}))
{
}

FileMover& FileMover::operator=(FileMover&& other) noexcept
{
    backend = std::move(other.backend);
    moves = std::exchange(other.moves, {});
    replaced = std::exchange(other.replaced, {});
    return *this;
}

FileMover::~FileMover() = default;

bool FileMover::isOccupied(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.exists();
}

bool FileMover::rename(const QString& from, const QString& to) const
{
    return backend && backend->rename(from, to);
}

bool FileMover::move(const QString& from, const QString& to, bool replaceExisting)
{
    if (!backend)
        return false;
    const bool moved = replaceExisting && isOccupied(to) ? backend->replace(from, to) : rename(from, to);
    if (!moved)
        return false;
    moves.append({from, to});
    platform::stopPoint("file-moved");
    return true;
}

bool FileMover::moveKeepingReplaced(const QString& from, const QString& to, const QString& stagedPath)
{
    if (!backend)
        return false;
    const bool occupied = isOccupied(to);
    const QFileInfo existing(to);
    const bool folder = existing.isDir() && !existing.isSymLink();
    if (occupied && (folder || !rename(to, stagedPath))) {
        qCWarning(moveLog) << "Failed to remove" << to;
        return false;
    }
    if (!rename(from, to)) {
        if (occupied && !rename(stagedPath, to))
            qCCritical(moveLog) << "Failed to put back" << to << "from" << stagedPath;
        return false;
    }
    moves.append({from, to});
    if (occupied)
        replaced.append({to, stagedPath});
    platform::stopPoint("file-moved");
    return true;
}

bool FileMover::rollback()
{
    for (const QPair<QString, QString>& move : std::as_const(moves)) {
        qCDebug(moveLog) << "Rolling back from" << move.second << "to" << move.first;
        if (!rename(move.second, move.first)) {
            qCCritical(moveLog) << "Rollback failed.";
            return false;
        }
        platform::stopPoint("file-moved-back");
    }
    for (const QPair<QString, QString>& replacement : std::as_const(replaced)) {
        qCDebug(moveLog) << "Rolling back from" << replacement.second << "to" << replacement.first;
        if (!rename(replacement.second, replacement.first)) {
            qCCritical(moveLog) << "Rollback failed.";
            return false;
        }
    }
    return true;
}

} // namespace zentor
