#include "platform/replacement_file.h"

#include "platform/directory_sync.h"
#include "platform/new_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zentor::platform {

std::expected<ReplacementFile, int> ReplacementFile::create(const QString& temporaryPath, const QString& targetPath,
                                                            unsigned mode)
{
    if (::unlink(QFile::encodeName(temporaryPath).constData()) != 0 && errno != ENOENT)
        return std::unexpected(errno);
    std::expected<FileDescriptor, int> made = createNewFile(temporaryPath, S_IRUSR | S_IWUSR);
    if (!made)
        return std::unexpected(made.error());
    return ReplacementFile(std::move(*made), temporaryPath, targetPath, mode);
}

ReplacementFile::ReplacementFile(FileDescriptor file, QString temporaryPath, QString targetPath, unsigned mode)
    : file(std::move(file)), temporaryPath(std::move(temporaryPath)), targetPath(std::move(targetPath)), mode(mode)
{
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : file(std::move(other.file))
    , temporaryPath(std::exchange(other.temporaryPath, QString()))
    , targetPath(std::move(other.targetPath))
    , mode(other.mode)
    , placed(other.placed)
{
}

ReplacementFile::~ReplacementFile()
{
    // A replacement that was moved on has no name left to remove.
    if (!placed && !temporaryPath.isEmpty())
        ::unlink(QFile::encodeName(temporaryPath).constData());
}

std::expected<void, int> ReplacementFile::putInPlace()
{
    if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0 || ::fsync(file.get()) != 0)
        return std::unexpected(errno);
    if (::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(targetPath).constData()) != 0)
        return std::unexpected(errno);
    placed = true;
    return syncDirectory(QFileInfo(targetPath).path());
}

} // namespace zentor::platform
