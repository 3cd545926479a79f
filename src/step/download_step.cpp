#include "step/download_step.h"

#include "platform/free_name_rename.h"
#include "platform/path_steps.h"
#include "platform/stop_point.h"
#include "platform/system_error.h"
#include "platform/temporary_mark.h"
#include "repocomm/error.h"
#include "repocomm/file_downloader.h"
#include "repocomm/meta_types.h"
#include "step/free_space.h"
#include "types/own_names.h"
#include "types/shown_characters.h"
#include "util/url_credentials.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <vector>

namespace zentor::step {

namespace {

Q_LOGGING_CATEGORY(downloadLog, "zentor.step.download", QtInfoMsg)

DownloadStep::Error translated(repocomm::error::ErrorCode code)
{
    using repocomm::error::ErrorCode;
    switch (code) {
    case ErrorCode::DownloadError:
        return DownloadStep::Error::DownloadError;
    case ErrorCode::FileSystemError:
        return DownloadStep::Error::FileError;
    case ErrorCode::OperationCancelled:
        return DownloadStep::Error::Aborted;
    default:
        return DownloadStep::Error::Unknown;
    }
}

const char* keyName(repocomm::error::ErrorCode code)
{
    return QMetaEnum::fromType<repocomm::error::ErrorCode>().valueToKey(static_cast<int>(code));
}

// The local file could not be made or written.
QString unwritable(const QString& localPath, const QString& cause)
{
    return QStringLiteral("Cannot write \"%1\": %2").arg(localPath, cause);
}

// A download that the disk could not take says so as every full disk is
// told, with the folder; judged before its part file goes and makes room.
QString withFullDisk(const QString& failure, const QString& folder)
{
    const std::optional<QString> full = noSpaceLeft(folder);
    return full ? failure + QStringLiteral(": ") + *full : failure;
}

// The file name that a request of the URL would write: the one given, else
// the last segment of the decoded path, so that a decoded "/" makes no
// path; query and fragment play no part.
QString fileNameFor(const QUrl& url, const QString& fileName)
{
    if (!fileName.isEmpty())
        return fileName;
    const QString path = url.path(QUrl::FullyDecoded);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Another run's part file of the same local file, which it holds locked.
QString downloadUnderWay(const platform::HeldTemporary& part)
{
    const QString name = platform::withControlsEscaped(QFile::decodeName(part.name));
    if (part.holder)
        return QStringLiteral("another run is downloading it (process %1 holds \"%2\")")
            .arg(QString::number(*part.holder), name);
    return QStringLiteral("another run is downloading it (\"%1\" is held)").arg(name);
}

const QString partSuffix = QStringLiteral(".part");
constexpr int partTokenDigits = 16;

// The local file's name as its part file's name holds it: whole where the
// part's name then fits a name's length, else its first characters that do,
// so that a file whose name the system takes can be downloaded.
QString partStem(const QString& fileName)
{
    return platform::leadingPartWithin(fileName, NAME_MAX - 2 - partTokenDigits - partSuffix.size());
}

// Whether the entry of the download folder is named as the part file of the
// local file that any step writes: ".", the file's stem, ".", the digits,
// ".part".
bool isPartNameOf(const QByteArray& entry, const QByteArray& stem)
{
    const QByteArray prefix = '.' + stem + '.';
    const QByteArray suffix = QFile::encodeName(partSuffix);
    if (entry.size() != prefix.size() + partTokenDigits + suffix.size() || !entry.startsWith(prefix)
        || !entry.endsWith(suffix))
        return false;
    const QByteArray digits = entry.mid(prefix.size(), partTokenDigits);
    return std::all_of(digits.cbegin(), digits.cend(),
                       [](char digit) { return (digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'); });
}

// Earlier versions moved a file (or link) of the download's name aside as
// ".<name>.kept-XXXXXX" while they downloaded, and a kill left it there for
// good. It is the user's: it takes its name back where nothing stands at
// it, and stays otherwise, also when something takes the name meanwhile:
// the rename never replaces, so it never writes through a link there.
void putBackKeptFile(const QString& localPath)
{
    const QFileInfo local(localPath);
    if (local.exists() || local.isSymLink())
        return;
    const QString prefix = QLatin1Char('.') + local.fileName() + types::keptMarker();
    const QStringList entries =
        local.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        const QFileInfo kept(local.dir().filePath(entry));
        // They never kept a folder aside.
        if (!entry.startsWith(prefix) || entry.size() != prefix.size() + types::freshLetterCount
            || (kept.isDir() && !kept.isSymLink()))
            continue;
        if (const std::expected<void, int> back = platform::renameToFreeName(kept.filePath(), localPath); back)
            qCInfo(downloadLog) << "Put back" << localPath << "from" << kept.filePath();
        else
            qCInfo(downloadLog) << "Failed to put back" << localPath << "from" << kept.filePath() << ":"
                                << platform::systemErrorText(back.error());
        return;
    }
}

} // namespace

std::optional<int> downloadPercent(quint64 received, quint64 total)
{
    // The network layer's -1 for a length that the server did not announce.
    constexpr quint64 unknownTotal = std::numeric_limits<quint64>::max();
    if (total == 0 || total == unknownTotal)
        return std::nullopt;
    // 128 bits: received * 100 overflows 64 bits long before the counts do.
    const auto percent = static_cast<unsigned __int128>(received) * 100 / total;
    return static_cast<int>(std::min<unsigned __int128>(percent, 100));
}

DownloadStep::DownloadStep(QDir downloadDir, repocomm::Authenticator* authenticator)
    : downloadDir(std::move(downloadDir))
    , partToken(QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), partTokenDigits, 16,
                                         QLatin1Char('0')))
    , downloader(authenticator)
{
    registerNameMetaTypes();
    repocomm::registerMetaTypes();
    qRegisterMetaType<Error>("zentor::step::DownloadStep::Error");
    // A directory that cannot be made shows as the first file that cannot be opened.
    (void)this->downloadDir.mkpath(QStringLiteral("."));
}

// The entries' part files go with them.
DownloadStep::~DownloadStep() = default;

QString DownloadStep::partPathFor(const QString& localPath) const
{
    const QFileInfo local(localPath);
    const QString stem = partStem(local.fileName());
    return local.dir().filePath(QLatin1Char('.') + stem + QLatin1Char('.') + partToken + partSuffix);
}

QString DownloadStep::filePath(const PackageName& name) const
{
    const auto found = entries.find(name);
    return found == entries.end() ? QString() : found->second.localPath;
}

QString DownloadStep::failureReason(const PackageName& name) const
{
    const auto found = failureReasons.find(name);
    return found == failureReasons.end() ? QString() : found->second;
}

bool DownloadStep::isWorking() const
{
    return working;
}

// The name is judged as the bytes the system gets: a NUL would end it
// there, and "notes.txt\0.zentor" would write "notes.txt".
QString DownloadStep::localPathFor(const QUrl& url, const QString& fileName) const
{
    const QString name = fileNameFor(url, fileName);
    return platform::isPlainFileName(name) ? downloadDir.absoluteFilePath(name) : QString();
}

bool DownloadStep::isRunning(const PackageName& name) const
{
    const auto found = entries.find(name);
    return found != entries.end() && found->second.file;
}

std::optional<QString> DownloadStep::clashWithRunning(const PackageName& name, const QUrl& url,
                                                      const QString& localPath) const
{
    const QString saving = QStringLiteral("Cannot save %1: ").arg(util::urlForLog(url));
    if (isRunning(name))
        return saving + QStringLiteral("'%1' is downloaded from %2 in this run")
                            .arg(name, util::urlForLog(entries.at(name).url));
    if (const auto fetching = namesByUrl.find(url); fetching != namesByUrl.end() && operations.contains(url))
        return saving + QStringLiteral("another download of this run fetches it, for '%1'").arg(fetching->second);
    for (const auto& [other, entry] : entries) {
        if (entry.file && entry.localPath == localPath)
            return saving + QStringLiteral("\"%1\" is saved by another download of this run, from %2")
                                .arg(types::withUnshownEscaped(QFileInfo(localPath).fileName()),
                                     util::urlForLog(entry.url));
    }
    return std::nullopt;
}

void DownloadStep::download(PackageName name, QUrl url)
{
    download(name, url, Listing{});
}

void DownloadStep::download(const PackageName& name, const QUrl& url, const Listing& listing)
{
    working = true;
    qCDebug(downloadLog) << "Downloading" << util::urlForLog(url) << "for" << name;
    failureReasons.erase(name);
    const QString localPath = localPathFor(url, listing.fileName);
    if (localPath.isEmpty()) {
        const QString fileName = types::withUnshownEscaped(fileNameFor(url, listing.fileName));
        qCDebug(downloadLog).noquote() << "No local file can be named" << fileName << "for" << name;
        refuse(name, Error::FileError,
               QStringLiteral("Cannot save %1 as \"%2\", which is no plain file name")
                   .arg(util::urlForLog(url), fileName));
        return;
    }

    if (isRunning(name) && entries.at(name).url == url) {
        qCDebug(downloadLog) << "Already downloading" << util::urlForLog(url) << "for" << name;
        return;
    }
    // Opening the file would cut off what a running download has written.
    if (const std::optional<QString> clash = clashWithRunning(name, url, localPath)) {
        qCDebug(downloadLog).noquote() << "Refusing to download for" << name << ":" << *clash;
        refuse(name, Error::FileError, *clash);
        return;
    }

    // What cannot take a file's place is not downloaded for.
    if (const QFileInfo standing(localPath); standing.isDir() && !standing.isSymLink()) {
        refuse(name, Error::FileError, unwritable(localPath, platform::systemErrorText(EEXIST)));
        return;
    }
    putBackKeptFile(localPath);
    Entry& entry = entries[name];
    entry.url = url;
    entry.localPath = localPath;
    if (const std::optional<QString> reason = openPartFile(entry)) {
        entries.erase(name);
        refuse(name, Error::FileError, *reason);
        return;
    }

    // Never null: a download that cannot start reports its error through the
    // handle's finished(), from the event loop.
    std::unique_ptr<repocomm::DownloadOperation> operation = downloader.download(url, entry.file.get(), listing.size);
    connect(operation.get(), &repocomm::DownloadOperation::finished, this, [this, url] { onDownloadFinished(url); });
    connect(operation.get(), &repocomm::DownloadOperation::progressChanged, this,
            [this, url](quint64 current, quint64 max) { onDownloadProgress(url, current, max); });
    namesByUrl[url] = name;
    operations[url] = std::move(operation);
    platform::stopPoint("download-started");
}

std::optional<QString> DownloadStep::openPartFile(Entry& entry)
{
    const QByteArray stem = QFile::encodeName(partStem(QFileInfo(entry.localPath).fileName()));
    const std::expected<QList<platform::HeldTemporary>, int> tidied = platform::removeMarkedLeftovers(
        downloadDir.absolutePath(), [&stem](const QByteArray& name) { return isPartNameOf(name, stem); });
    if (tidied && !tidied->isEmpty())
        return unwritable(entry.localPath, downloadUnderWay(tidied->first()));
    if (!tidied)
        qCDebug(downloadLog) << "Could not look for killed downloads of" << entry.localPath << ":"
                             << platform::systemErrorText(tidied.error());

    const QString partPath = partPathFor(entry.localPath);
    std::expected<platform::ReplacementFile, int> part =
        platform::ReplacementFile::createMarked(partPath, entry.localPath, 0644);
    if (!part) {
        qCDebug(downloadLog) << "Failed to make" << partPath << ":" << platform::systemErrorText(part.error());
        return unwritable(entry.localPath, platform::systemErrorText(part.error()));
    }
    if (!part->isMarked())
        qCDebug(downloadLog) << "The file system keeps no mark on" << partPath << ": a kill would leave it";
    entry.part.emplace(std::move(*part));
    entry.file = std::make_unique<QFile>();
    if (!entry.file->open(entry.part->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        qCDebug(downloadLog) << "Failed to open" << partPath << ":" << entry.file->errorString();
        const QString reason = unwritable(entry.localPath, entry.file->errorString());
        entry.file.reset();
        entry.part.reset();
        return reason;
    }
    return std::nullopt;
}

std::optional<QString> DownloadStep::putInPlace(Entry& entry)
{
    platform::stopPoint("download-written");
    const std::expected<void, int> placed = entry.part->putInPlace();
    entry.part.reset();
    if (placed)
        return std::nullopt;
    qCDebug(downloadLog) << "Failed to put" << entry.localPath << "in place:" << platform::systemErrorText(placed.error());
    return unwritable(entry.localPath, platform::systemErrorText(placed.error()));
}

void DownloadStep::refuse(const PackageName& name, Error code, const QString& reason)
{
    if (!reason.isEmpty())
        failureReasons[name] = reason;
    if (!endPending) {
        endPending = true;
        QMetaObject::invokeMethod(this, &DownloadStep::endPassIfIdle, Qt::QueuedConnection);
    }
    emit error(name, code);
}

// A running download announces the end itself when it is the last.
void DownloadStep::endPassIfIdle()
{
    if (endPending && operations.empty())
        endWork();
}

void DownloadStep::endWork()
{
    endPending = false;
    working = false;
    qCDebug(downloadLog) << "No more downloads, finishing.";
    emit finished();
}

void DownloadStep::onDownloadFinished(QUrl url)
{
    const auto named = namesByUrl.find(url);
    const auto running = operations.find(url);
    if (named == namesByUrl.end() || running == operations.end())
        qFatal("Unknown downloads url '%s'.", util::urlForLog(url).toLocal8Bit().constData());
    const PackageName name = named->second;
    const auto entry = entries.find(name);
    if (entry == entries.end())
        qFatal("Unknown downloads name.");

    std::unique_ptr<repocomm::DownloadOperation> operation = std::move(running->second);
    operations.erase(running);
    Entry& ended = entry->second;
    ended.file.reset();
    std::optional<repocomm::Error> failure = operation->getResult();
    // The handle is still emitting the signal that brought us here.
    operation.release()->deleteLater();

    if (!failure) {
        if (const std::optional<QString> unplaced = putInPlace(ended))
            failure = repocomm::Error(repocomm::error::ErrorCode::FileSystemError, *unplaced);
    }
    if (failure) {
        QString reason = failure->message;
        if (repocomm::FileDownloader::isWriteFailure(*failure))
            reason = withFullDisk(reason, downloadDir.absolutePath());
        ended.part.reset();
        const Error code = translated(failure->code);
        qCDebug(downloadLog) << "Failed to download" << util::urlForLog(url) << ":" << keyName(failure->code) << reason;
        if (code != Error::Aborted && !reason.isEmpty())
            failureReasons[name] = reason;
        emit error(name, code);
    } else {
        qCDebug(downloadLog) << "Downloaded" << util::urlForLog(url) << "into" << ended.localPath;
        emit downloaded(name);
    }
    if (operations.empty())
        endWork();
}

void DownloadStep::onDownloadProgress(QUrl url, quint64 curr, quint64 max)
{
    platform::stopPoint("download-progress");
    const std::optional<int> percent = downloadPercent(curr, max);
    const auto named = namesByUrl.find(url);
    if (percent && named != namesByUrl.end())
        emit progress(named->second, *percent);
}

void DownloadStep::abort()
{
    if (!working)
        return;
    qCDebug(downloadLog) << "Aborting...";
    working = false;
    std::vector<QUrl> running;
    for (const auto& [url, operation] : operations)
        running.push_back(url);
    for (const QUrl& url : running) {
        const auto found = operations.find(url);
        if (found != operations.end())
            (void)found->second->abort();
    }
}

} // namespace zentor::step
