/*
 * Keeps copies of INF files in the drivers folder of the system root, each named "oem-" plus the
 * SHA-256 hex digest of its bytes. Adding and removing go through changeStore, which reads the
 * INF, makes the folder, takes the lock on its ".lock" file and then runs the change while that
 * lock is held. The check only looks: it neither creates the folder nor takes the lock.
 */
#include "winsim/driver_store.h"

#include "winsim/store_file.h"
#include "winsim/system_root.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <functional>
#include <optional>

namespace zentor::winsim {

namespace {

const QString driversFolder = QStringLiteral("drivers");

// The INF's bytes with the name of their stored copy.
struct InfFile {
    QByteArray contents;
    QString storedName;
};

std::optional<InfFile> readInf(const QString& infPath)
{
    const auto contents = readStoreFile(infPath);
    // Both layers of the read's result must hold a value; anything else means the INF cannot be
    // used.
    if (!contents || !*contents)
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(**contents, QCryptographicHash::Sha256);
    // The 32 digest bytes give 64 hex digits, so every stored name is "oem-", 64 characters and
    // ".inf".
    return InfFile{**contents, QStringLiteral("oem-") + QString::fromLatin1(digest.toHex()) + QStringLiteral(".inf")};
}

bool isStored(const QString& folder, const InfFile& inf)
{
    const auto stored = readStoreFile(QDir(folder).filePath(inf.storedName));
    // A copy counts only when its bytes equal the INF's exactly; an unreadable copy counts as
    // absent.
    return stored && *stored && **stored == inf.contents;
}

using StoreChange =
    std::function<std::expected<void, int>(const StoreLock& lock, const QString& folder, const InfFile& inf)>;

// Runs a change of the store with the INF read and the store locked.
std::expected<void, int> changeStore(const QString& infPath, const StoreChange& change)
{
    const auto inf = readInf(infPath);
    if (!inf)
        return std::unexpected(DriverError::FileNotFound);
    const auto folder = createSystemRootFolder(driversFolder);
    if (!folder)
        return std::unexpected(DriverError::WriteFault);
    // The folder must exist before its lock file can; the lock is released when changeStore
    // returns, after the change has run.
    const StoreLock lock(QDir(*folder).filePath(QStringLiteral(".lock")));
    if (!lock.status())
        return std::unexpected(DriverError::StoreLocked);
    return change(lock, *folder, *inf);
}

} // namespace

std::expected<void, int> addDriverToStore(const QString& infPath)
{
    return changeStore(infPath, [](const StoreLock& lock, const QString& folder,
                                   const InfFile& inf) -> std::expected<void, int> {
        // Adding an identical INF again succeeds without writing.
        if (isStored(folder, inf))
            return {};
        if (!writeStoreFile(lock, QDir(folder).filePath(inf.storedName), inf.contents))
            return std::unexpected(DriverError::WriteFault);
        return {};
    });
}

std::expected<void, int> removeDriverFromStore(const QString& infPath)
{
    return changeStore(infPath, [](const StoreLock&, const QString& folder,
                                   const InfFile& inf) -> std::expected<void, int> {
        if (!isStored(folder, inf))
            return std::unexpected(DriverError::NotFound);
        if (!removeStoreFile(QDir(folder).filePath(inf.storedName)))
            return std::unexpected(DriverError::WriteFault);
        return {};
    });
}

bool isDriverInStore(const QString& infPath)
{
    const auto folder = systemRootFolderPath(driversFolder);
    const auto inf = readInf(infPath);
    return folder && inf && isStored(*folder, *inf);
}

} // namespace zentor::winsim
