/*
 * Serves a GET of a file in a local file repository as a QNetworkReply, handing it out piece by
 * piece. The constructor opens the reply for reading and queues open(), so its signals come only
 * once the event loop runs again. open() finds the folder holding the URL, opens the regular file
 * below it and emits its length. readPiece and readData then pass pieces between them: a new piece
 * is read only once the previous one has been fully taken. fail and end close the file and its
 * descriptor and finish the reply.
 */
#include "repocomm/local_file_reply.h"

#include "platform/file_below.h"
#include "platform/system_error.h"
#include "repocomm/local_folders.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zentor::repocomm {

namespace {

// At most this much of the file is held per reply at a time, however large the file is.
constexpr qint64 pieceBytes = 1024 * 1024;

// Turns a failure to open below the folder into the reason shown; a System failure falls through
// to the system's text for its error code.
QString causeOf(const platform::FileBelowFailure& failure, const QString& folder)
{
    switch (failure.cause) {
    case platform::FileBelowFailure::Cause::LeadsOut:
        return QStringLiteral("a link or \"..\" on its way leads out of \"%1\", the folder it is read from; it is not "
                              "read")
            .arg(folder);
    case platform::FileBelowFailure::Cause::NoRegularFile:
        return QStringLiteral("it is no regular file (a FIFO, a device or a folder); it is not read");
    case platform::FileBelowFailure::Cause::NotReadableByTheFolderOwner: {
        // An empty or "." subfolder means the file lies in folder itself; otherwise they are
        // joined, e.g. "/srv/repo/" and "pool" give "/srv/repo/pool/".
        const QString holding = failure.folder.isEmpty() || failure.folder == QLatin1String(".")
                                    ? folder
                                    : folder + failure.folder + QLatin1Char('/');
        if (failure.othersMayWrite)
            return QStringLiteral("other users than its owner may write in \"%1\", where it lies, and it is not "
                                  "readable by everyone; it is not read")
                .arg(holding);
        return QStringLiteral("\"%1\" belongs to user %2, who could not read this file: it is neither theirs nor "
                              "readable by everyone; it is not read")
            .arg(holding)
            .arg(failure.folderOwner);
    }
    case platform::FileBelowFailure::Cause::System:
        break;
    }
    return platform::systemErrorText(failure.code);
}

} // namespace

LocalFileReply::LocalFileReply(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    // Unbuffered, so every read goes straight to readData and bytesAvailable counts only the piece
    // at hand.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QMetaObject::invokeMethod(this, &LocalFileReply::open, Qt::QueuedConnection);
}

void LocalFileReply::open()
{
    if (isFinished())
        return;
    const std::optional<FileBelowFolder> place = localFolderHolding(url());
    if (!place) {
        fail(ContentAccessDenied, QStringLiteral("it lies in no file repository that RepositoryUrl names; update "
                                                 "reads the repositories' lists anew"));
        return;
    }
    if (!place->opened) {
        fail(ContentAccessDenied, QStringLiteral("its folder is not read: ") + place->opened.error());
        return;
    }
    std::expected<platform::FileDescriptor, platform::FileBelowFailure> opened =
        platform::openRegularFileBelow(*place->opened, place->path);
    if (!opened) {
        // Only a missing file reports ContentNotFoundError; every other refusal is
        // ContentAccessDenied.
        const bool missing = opened.error().cause == platform::FileBelowFailure::Cause::System
                             && opened.error().code == ENOENT;
        fail(missing ? ContentNotFoundError : ContentAccessDenied, causeOf(opened.error(), place->folder));
        return;
    }
    descriptor = std::move(*opened);
    // QFile reads the descriptor without closing it; descriptor keeps owning it, and fail and end
    // reset it after closing file.
    if (!file.open(descriptor.get(), QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        fail(UnknownContentError, file.errorString());
        return;
    }
    size = file.size();
    setHeader(QNetworkRequest::ContentLengthHeader, size);
    emit metaDataChanged();
    scheduleRead();
}

void LocalFileReply::scheduleRead()
{
    // readScheduled keeps at most one readPiece queued at a time.
    if (readScheduled || isFinished())
        return;
    readScheduled = true;
    QMetaObject::invokeMethod(this, &LocalFileReply::readPiece, Qt::QueuedConnection);
}

void LocalFileReply::readPiece()
{
    readScheduled = false;
    // The next piece waits until this one has been taken.
    if (isFinished() || !piece.isEmpty())
        return;
    piece = file.read(pieceBytes);
    // An empty read with no error is the end of the file.
    if (piece.isEmpty()) {
        if (file.error() != QFileDevice::NoError)
            fail(UnknownContentError, file.errorString());
        else
            end();
        return;
    }
    received += piece.size();
    // The size was taken at open; if the file grew since, the total follows what has been
    // received.
    emit downloadProgress(received, std::max(size, received));
    emit readyRead();
    scheduleRead();
}

qint64 LocalFileReply::bytesAvailable() const
{
    // The piece not yet taken plus whatever QNetworkReply itself holds.
    return piece.size() + QNetworkReply::bytesAvailable();
}

qint64 LocalFileReply::readData(char* data, qint64 maxSize)
{
    // -1 tells readers that nothing more will come; 0 only that nothing is there yet.
    if (piece.isEmpty())
        return isFinished() ? -1 : 0;
    const qint64 taken = std::min<qint64>(maxSize, piece.size());
    std::memcpy(data, piece.constData(), std::size_t(taken));
    // taken is at most pieceBytes, so the cast to int cannot overflow.
    piece.remove(0, int(taken));
    if (piece.isEmpty())
        scheduleRead();
    return taken;
}

void LocalFileReply::abort()
{
    if (!isFinished())
        fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

void LocalFileReply::fail(NetworkError code, const QString& cause)
{
    piece.clear();
    file.close();
    descriptor = platform::FileDescriptor();
    setError(code, cause);
    setFinished(true);
    emit errorOccurred(code);
    emit finished();
}

void LocalFileReply::end()
{
    file.close();
    descriptor = platform::FileDescriptor();
    setFinished(true);
    emit finished();
}

} // namespace zentor::repocomm
