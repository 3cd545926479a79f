#include "repocomm/file_downloader.h"

#include "repocomm/meta_types.h"
#include "repocomm/network_access.h"
#include "repocomm/repocomm_logging.h"
#include "repocomm/request_judgement.h"
#include "repocomm/transfer_floor.h"
#include "util/url_credentials.h"

#include <QAuthenticator>
#include <QFileDevice>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <algorithm>
#include <atomic>

namespace zentor::repocomm {
namespace {

const QString writeFailedCause = QStringLiteral("Can't write data to file");
constexpr qint64 readAheadBytes = 1024 * 1024;

// Milliseconds; 0 when no test shortened the timeout.
std::atomic<qint64> transferTimeoutOverride{0};

// Every failed transfer is told in these words: the URL that failed, which
// is what the user can act on, and what the network layer or the server
// said of it.
QString transferFailure(const QUrl& url, const QString& cause)
{
    return QStringLiteral("Error transferring %1 - %2").arg(util::urlForLog(url), cause);
}

QString timedOutCause(int timeoutMs)
{
    return QStringLiteral("timed out: nothing received for %1 seconds").arg(timeoutMs / 1000.0);
}

QString tooSlowCause(const TransferFloor& floor)
{
    return QStringLiteral("too slow: under %1 bytes a second over %2 seconds")
        .arg(floor.bytesPerSecond)
        .arg(static_cast<double>(floor.window.count()) / 1000.0);
}

std::chrono::milliseconds currentTransferTimeout()
{
    const qint64 overridden = transferTimeoutOverride;
    return overridden > 0 ? std::chrono::milliseconds(overridden) : currentSilenceLimit(FileDownloader::transferTimeout);
}

std::optional<int> httpStatus(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

// An error answer of the server: its status names the failure, once the
// reply has finished (checkFinalStatus), better than the network layer's
// text, which says the URL again and drops the number.
bool isErrorAnswer(const QNetworkReply* reply)
{
    const std::optional<int> status = httpStatus(reply);
    return status && *status >= 400;
}

// Only the body of a 2xx answer is ever written; other schemes have no status.
bool carriesContent(const QNetworkReply* reply)
{
    const std::optional<int> status = httpStatus(reply);
    return !status || (*status >= 200 && *status < 300);
}

// A login goes to the server it was given for, also when a redirect moves
// the request there to https; never to another host, nor down to http.
bool mayCarryLoginTo(const QUrl& requested, const QUrl& target)
{
    return util::isSameServer(requested, target)
           || (target.host() == requested.host() && target.scheme() == QLatin1String("https"));
}

// The reply is told to stop from the event loop, never inside the caller's
// call: aborting finishes a reply at once, and the network layer may still be
// inside one of the reply's own signals. A reply that failed meanwhile
// finishes on its own.
void stopLater(QNetworkReply* reply)
{
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
                reply->abort();
        },
        Qt::QueuedConnection);
}

} // namespace

FileDownloader::FileDownloader(Authenticator* authenticator, QObject* parent)
    : QObject(parent), hasAuthenticator(authenticator != nullptr), authenticator(authenticator)
{
    registerMetaTypes();
}

// Made at the first request: the first network manager of a process loads
// Qt's network bearer plugins and D-Bus with them, which a command that
// downloads nothing (an uninstall) would pay for at every start.
QNetworkAccessManager& FileDownloader::network()
{
    if (!manager) {
        manager = std::make_unique<NetworkAccess>();
        // Redirects are followed within a scheme and from http to https, never
        // from https to http, and only to a location that is judged as a
        // repository URL is (onRedirected); an answer that is still a
        // redirect then fails.
        manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        connect(manager.get(), &QNetworkAccessManager::authenticationRequired, this,
                &FileDownloader::onAuthRequired);
    }
    return *manager;
}

void FileDownloader::overrideTransferTimeout(std::chrono::milliseconds timeout)
{
    transferTimeoutOverride = std::max<qint64>(0, timeout.count());
}

FileDownloader::~FileDownloader()
{
    if (manager)
        manager->disconnect(this);
    for (const DownloadEntry& entry : std::as_const(downloads))
        entry.reply->disconnect(this);
    downloads.clear();
    if (pendingAuthentications.empty())
        return;
    for (const auto& pending : pendingAuthentications)
        pending->downloaderDestroyed = true;
    // The outermost waiting call returns last; it releases the manager.
    pendingAuthentications.front()->orphanedManager = std::move(manager);
    if (authenticator) {
        for (const auto& pending : pendingAuthentications)
            authenticator->cancelAuthentication(pending->authenticator);
    }
}

std::expected<DownloadId, Error> FileDownloader::download(const QUrl& url, QIODevice* destination,
                                                          std::optional<SizeLimit> limit)
{
    if (!destination || !destination->isOpen())
        return std::unexpected(Error(QStringLiteral("Download in invalid file")));
    if (const std::optional<QString> refused = requestRefusal(url))
        return std::unexpected(Error(*refused));
    // Left to the network layer, a login in the URL would go wherever the
    // request is redirected.
    const QUrl requested = url.adjusted(QUrl::RemoveUserInfo);
    QNetworkReply* reply = network().get(QNetworkRequest(requested));
    if (!reply)
        return std::unexpected(Error(QStringLiteral("Invalid response object")));
    const DownloadId id = DownloadId::create();
    DownloadEntry entry;
    entry.destination = destination;
    entry.reply = reply;
    entry.startPosition = destination->isSequential() ? 0 : destination->pos();
    entry.limit = std::move(limit);
    entry.requested = requested;
    entry.current = requested;
    entry.urlLogin = util::loginOf(url);
    // Deleted later: the timer may be what ends the download.
    entry.silence = std::shared_ptr<QTimer>(new QTimer(this), [](QTimer* timer) { timer->deleteLater(); });
    entry.silence->setSingleShot(true);
    entry.silence->setInterval(currentTransferTimeout());
    connect(entry.silence.get(), &QTimer::timeout, this, [this, id] { onSilence(id); });
    entry.rate = std::shared_ptr<RateWindow>(new RateWindow(currentTransferFloor(), this),
                                             [](RateWindow* rate) { rate->deleteLater(); });
    connect(entry.rate.get(), &RateWindow::fellShort, this, [this, id] { onFellShort(id); });
    downloads.insert(id, entry);
    connectReply(id, reply);
    qCDebug(fileDownloadLog) << "Downloading" << util::urlForLog(url) << "into" << destination << "as" << id;
    return id;
}

std::optional<Error> FileDownloader::abort(DownloadId id)
{
    const auto found = downloads.constFind(id);
    if (found == downloads.constEnd())
        return Error(QStringLiteral("Download request not exist"));
    QNetworkReply* reply = found->reply;
    setError(id, Error(error::ErrorCode::OperationCancelled, QStringLiteral("Abort requested")));
    if (PendingAuthentication* pending = pendingAuthenticationOf(reply)) {
        pending->abortRequested = true;
        if (authenticator)
            authenticator->cancelAuthentication(pending->authenticator);
        return std::nullopt;
    }
    stopLater(reply);
    return std::nullopt;
}

bool FileDownloader::isWriteFailure(const Error& error)
{
    return error.code == error::ErrorCode::DownloadError && error.message.endsWith(QStringLiteral(" - ") + writeFailedCause);
}

void FileDownloader::connectReply(DownloadId id, QNetworkReply* reply)
{
    // The network layer reads ahead without limit while the destination is
    // written: a fast server would put a whole package into memory.
    reply->setReadBufferSize(readAheadBytes);
    restartSilenceTimer(id);
    connect(reply, &QNetworkReply::errorOccurred, this, [this, id, reply](QNetworkReply::NetworkError code) {
        onError(id, code);
        finishIfUnsignalled(id, reply);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, id](qint64 received, qint64 total) {
        restartSilenceTimer(id);
        emit progress(id, received, total);
    });
    connect(reply, &QNetworkReply::sslErrors, this,
            [this, id](const QList<QSslError>& errors) { onSslErrors(id, errors); });
    connect(reply, &QNetworkReply::finished, this, [this, id] { onFinished(id); });
    connect(reply, &QIODevice::readyRead, this, [this, id] { onDataAvailable(id); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] {
        const auto found = downloads.constFind(id);
        if (found != downloads.constEnd())
            found->rate->answerBegan();
    });
    connect(reply, &QNetworkReply::redirected, this, [this, id](const QUrl& target) { onRedirected(id, target); });
}

void FileDownloader::onRedirected(DownloadId id, const QUrl& target)
{
    const auto found = downloads.find(id);
    if (found == downloads.end())
        return;
    const QString location = QString::fromUtf8(found->reply->rawHeader("Location"));
    if (const std::optional<QString> refused = redirectRefusal(found->current, location, target)) {
        setError(id, Error(transferFailure(found->current, *refused)));
        (void)abort(id);
        return;
    }
    found->current = target;
    found->redirected = true;
    found->rate->restart();
    emit found->reply->redirectAllowed();
}

// Stopped like a dropped connection; onError tells the two apart.
void FileDownloader::onSilence(DownloadId id)
{
    const auto found = downloads.constFind(id);
    if (found == downloads.constEnd())
        return;
    qCDebug(fileDownloadLog) << "Nothing received for" << found->silence->interval() << "ms from"
                             << util::urlForLog(found->reply->url());
    // Finishes the download or retries it at once, here.
    found->reply->abort();
}

// Told like any failed download: which server is too slow is what the user
// needs to know.
void FileDownloader::onFellShort(DownloadId id)
{
    const auto found = downloads.constFind(id);
    if (found == downloads.constEnd() || found->error)
        return;
    setError(id, Error(transferFailure(found->reply->url(), tooSlowCause(found->rate->floor()))));
    (void)abort(id);
}

void FileDownloader::restartSilenceTimer(DownloadId id)
{
    const auto found = downloads.constFind(id);
    if (found != downloads.constEnd() && pendingAuthentications.empty())
        found->silence->start();
}

void FileDownloader::setError(DownloadId id, const Error& error)
{
    const auto found = downloads.find(id);
    if (found != downloads.end() && !found->error)
        found->error = error;
}

void FileDownloader::onAuthRequired(QNetworkReply* reply, QAuthenticator* qAuthenticator)
{
    if (hasAuthenticator && !authenticator)
        qFatal("Authenticator must outlive the FileDownloader or its owner object.");
    if (const std::optional<util::Login> held = takeHeldLogin(reply)) {
        qCDebug(fileDownloadLog) << "Auth requested. Result:" << Authenticator::Continue << "with the login held back";
        fillIn(reply, qAuthenticator, *held);
        return;
    }
    if (const std::optional<util::Login> login = loginToOffer(reply)) {
        qCDebug(fileDownloadLog) << "Auth requested. Result:" << Authenticator::Continue << "with the stored login";
        fillIn(reply, qAuthenticator, *login);
        return;
    }
    // Answered into a copy: what goes into the network layer's is the login
    // as its server is to receive it.
    QAuthenticator asked = typedCopy(*qAuthenticator);
    std::shared_ptr<PendingAuthentication> pending;
    const Authenticator::Action action =
        authenticator ? askAuthenticator(reply, &asked, pending) : Authenticator::Cancel;
    if (pending && pending->downloaderDestroyed) {
        // This object is gone; only the network layer's frames remain.
        if (pending->orphanedManager)
            pending->orphanedManager.release()->deleteLater();
        return;
    }
    qCDebug(fileDownloadLog) << "Auth requested. Result:" << action;
    const bool abortRequested = pending && pending->abortRequested;
    const QList<DownloadId> served = downloadsServedBy(reply);
    if (action == Authenticator::Continue) {
        for (const DownloadId& id : served)
            downloads[id].loginAnswered = true;
        if (!abortRequested) {
            fillIn(reply, qAuthenticator, util::Login{.user = asked.user(), .password = asked.password()});
            return;
        }
    }
    if (action == Authenticator::Cancel) {
        // Nothing was filled in, so the network layer gives the request up by
        // itself: it sends nothing more and fails the reply. An abort of ours
        // on top would only race with that failure.
        for (const DownloadId& id : served)
            setError(id, givenUp(downloads[id]));
        return;
    }
    // Credentials were given, but the download was aborted meanwhile. The
    // network layer gets them, as it does not expect the reply that it asks
    // for them to end unanswered; the abort comes first, and nothing is sent.
    qAuthenticator->setUser(asked.user());
    qAuthenticator->setPassword(asked.password());
    stopBeforeResend(reply, served);
}

std::optional<util::Login> FileDownloader::takeHeldLogin(const QNetworkReply* reply)
{
    const QList<DownloadId> served = downloadsServedBy(reply);
    if (served.isEmpty())
        return std::nullopt;
    DownloadEntry& entry = downloads[served.first()];
    if (!entry.heldLogin || !entry.challenge || !util::isSameServer(entry.challenge->server, reply->url()))
        return std::nullopt;
    return std::exchange(entry.heldLogin, std::nullopt);
}

void FileDownloader::fillIn(const QNetworkReply* reply, QAuthenticator* qAuthenticator, const util::Login& login)
{
    const QList<DownloadId> served = downloadsServedBy(reply);
    if (served.isEmpty())
        return;
    const DownloadEntry& entry = downloads[served.first()];
    const bool challengeKnown = entry.challenge && util::isSameServer(entry.challenge->server, reply->url());
    const std::expected<std::optional<util::Login>, QString> held =
        loginAsHeld(login, challengeKnown ? std::optional(entry.challenge->charsets) : std::nullopt);
    // Left as it is, the authenticator makes the network layer fail the
    // reply without sending anything more.
    if (!held) {
        const Error refused(error::ErrorCode::InvalidCredentials,
                            QStringLiteral("Invalid credentials. The login for %1 is not sent: %2.")
                                .arg(util::urlForLog(entry.requested), held.error()));
        for (const DownloadId& id : served)
            setError(id, refused);
        return;
    }
    if (!*held) {
        qCDebug(fileDownloadLog) << "The login is held back until the challenge of" << util::urlForLog(reply->url())
                                 << "is read.";
        for (const DownloadId& id : served)
            downloads[id].heldLogin = login;
        return;
    }
    qAuthenticator->setUser((*held)->user);
    qAuthenticator->setPassword((*held)->password);
    if (**held != login)
        sentLogins.append({.typed = login, .held = **held});
}

QAuthenticator FileDownloader::typedCopy(const QAuthenticator& qAuthenticator) const
{
    QAuthenticator copy(qAuthenticator);
    const util::Login held{.user = qAuthenticator.user(), .password = qAuthenticator.password()};
    const auto sent = std::find_if(sentLogins.crbegin(), sentLogins.crend(),
                                   [&held](const SentLogin& each) { return each.held == held; });
    if (sent != sentLogins.crend()) {
        copy.setUser(sent->typed.user);
        copy.setPassword(sent->typed.password);
    }
    return copy;
}

QList<DownloadId> FileDownloader::downloadsServedBy(const QNetworkReply* reply) const
{
    QList<DownloadId> served;
    for (auto entry = downloads.cbegin(); entry != downloads.cend(); ++entry) {
        if (entry->reply == reply)
            served.append(entry.key());
    }
    return served;
}

// The network layer sends filled-in credentials as soon as control returns to
// it; an abort posted now reaches its thread first. The reply finishes inside
// abort(), so its signals are cut off before, and the downloads end from the
// event loop, outside the network layer's call.
void FileDownloader::stopBeforeResend(QNetworkReply* reply, const QList<DownloadId>& served)
{
    reply->disconnect(this);
    reply->abort();
    for (const DownloadId& id : served)
        QMetaObject::invokeMethod(this, [this, id] { onFinished(id); }, Qt::QueuedConnection);
}

Authenticator::Action FileDownloader::askAuthenticator(QNetworkReply* reply, QAuthenticator* qAuthenticator,
                                                       std::shared_ptr<PendingAuthentication>& pending)
{
    pending = std::make_shared<PendingAuthentication>();
    pending->reply = reply;
    pending->authenticator = qAuthenticator;
    pendingAuthentications.push_back(pending);
    holdTransfers();
    const Authenticator::Action action = authenticator->authenticate(qAuthenticator);
    if (!pending->downloaderDestroyed) {
        std::erase(pendingAuthentications, pending);
        resumeTransfers();
    }
    return action;
}

// The network layer holds every transfer until the answer is in; the user's
// time is neither silence nor slowness of any of them.
void FileDownloader::holdTransfers()
{
    for (const DownloadEntry& entry : std::as_const(downloads)) {
        entry.silence->stop();
        entry.rate->hold();
    }
}

void FileDownloader::resumeTransfers()
{
    if (!pendingAuthentications.empty())
        return;
    for (auto entry = downloads.cbegin(); entry != downloads.cend(); ++entry) {
        restartSilenceTimer(entry.key());
        entry->rate->resume();
    }
}

std::optional<util::Login> FileDownloader::loginToOffer(const QNetworkReply* reply)
{
    const QList<DownloadId> served = downloadsServedBy(reply);
    if (served.isEmpty())
        return std::nullopt;
    DownloadEntry& entry = downloads[served.first()];
    const QUrl target = reply->url();
    // A login that the server refuses is not sent again: the authenticator
    // is asked next, with the user name already filled in.
    const auto isTarget = [&target](const QUrl& server) { return util::isSameServer(server, target); };
    const bool offeredAlready = std::any_of(entry.loginOfferedTo.cbegin(), entry.loginOfferedTo.cend(), isTarget);
    if (offeredAlready || !mayCarryLoginTo(entry.requested, target))
        return std::nullopt;
    entry.loginOfferedTo.append(target);
    if (entry.urlLogin)
        return entry.urlLogin;
    if (!authenticator)
        return std::nullopt;
    const std::expected<util::Login, QString> stored = authenticator->storedLogin(entry.requested);
    if (stored)
        return *stored;
    for (const DownloadId& id : served)
        downloads[id].withoutLogin = stored.error();
    return std::nullopt;
}

// Given up: the authenticator's reason why no login served, unless the user
// gave one, which the server refused: then the failure says it all.
Error FileDownloader::givenUp(const DownloadEntry& entry)
{
    const QString failure = QStringLiteral("Invalid credentials");
    if (entry.withoutLogin.isEmpty() || entry.loginAnswered)
        return Error(error::ErrorCode::InvalidCredentials, failure);
    return Error(error::ErrorCode::InvalidCredentials, failure + QStringLiteral(". ") + entry.withoutLogin);
}

FileDownloader::PendingAuthentication* FileDownloader::pendingAuthenticationOf(const QNetworkReply* reply)
{
    const auto found = std::find_if(pendingAuthentications.begin(), pendingAuthentications.end(),
                                    [reply](const auto& pending) { return pending->reply == reply; });
    return found == pendingAuthentications.end() ? nullptr : found->get();
}

void FileDownloader::onDataAvailable(DownloadId id)
{
    const auto found = downloads.find(id);
    if (found == downloads.end())
        return;
    DownloadEntry& entry = *found;
    const qint64 available = entry.reply->bytesAvailable();
    const QByteArray data = entry.reply->readAll();
    // Every byte of the answer counts for its rate, an error page's too.
    entry.rate->answerBegan();
    entry.rate->received(data.size());
    // A failed download or an error page is never saved.
    if (entry.error || !carriesContent(entry.reply))
        return;
    entry.bodyBytesReceived += data.size();
    if (exceedsLimit(id, entry))
        return;
    const qint64 written = entry.destination->write(data);
    if (written > 0)
        entry.bytesWritten += written;
    if (written != available) {
        qCDebug(fileDownloadLog) << "Failed to write" << available << "from" << util::urlForLog(entry.reply->url())
                                 << "wrote" << written;
        setError(id, Error(transferFailure(entry.reply->url(), writeFailedCause)));
        abort(id);
    }
}

void FileDownloader::onError(DownloadId id, QNetworkReply::NetworkError code)
{
    const auto found = downloads.find(id);
    if (found == downloads.end())
        return;
    // A server gone silent is treated like one that dropped the connection.
    const bool timedOut = isTimedOut(*found, code);
    if ((timedOut || code == QNetworkReply::RemoteHostClosedError) && retryAllowed(*found) && retry(id, *found))
        return;
    const QNetworkReply* reply = found->reply;
    if (timedOut) {
        setError(id, Error(transferFailure(reply->url(), timedOutCause(found->silence->interval()))));
        return;
    }
    if (isErrorAnswer(reply))
        return;
    // A redirect whose location the network layer could not read at all, or
    // not as one of its schemes: told as a location that does not read as
    // typed, where it is one.
    if (code == QNetworkReply::ProtocolUnknownError && reply->hasRawHeader("Location")) {
        if (const std::optional<QString> refused =
                redirectRefusal(found->current, QString::fromUtf8(reply->rawHeader("Location")), std::nullopt)) {
            setError(id, Error(transferFailure(found->current, *refused)));
            return;
        }
    }
    // The network layer's text may quote the URL, login and all, and spread
    // over lines (an ftp failure's "Connecting to host failed:\n...").
    setError(id, Error(transferFailure(reply->url(),
                                       util::withUrlForLog(reply->errorString().simplified(), reply->url()))));
}

// The network layer fails some requests at once and never signals that they
// finished: a file URL with a host ("file://host/repo/"), which it cannot
// open, was waited for until the silence ended it, and then for good, as an
// abort does nothing to a finished reply. Such a download ends from the event
// loop, once what the network layer queued before has run: a reply that does
// signal its end has ended the download by then.
void FileDownloader::finishIfUnsignalled(DownloadId id, QNetworkReply* reply)
{
    if (!reply->isFinished())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, id, reply = QPointer<QNetworkReply>(reply)] {
            const auto found = downloads.constFind(id);
            if (reply && found != downloads.constEnd() && found->reply == reply)
                onFinished(id);
        },
        Qt::QueuedConnection);
}

// Every abort of ours records its reason first, but the one for silence: a
// reply cancelled with no error recorded was stopped by onSilence.
bool FileDownloader::isTimedOut(const DownloadEntry& entry, QNetworkReply::NetworkError code)
{
    return code == QNetworkReply::OperationCanceledError && !entry.error;
}

bool FileDownloader::retryAllowed(const DownloadEntry& entry) const
{
    return !entry.retried && authenticator;
}

// Sends the request once more into the same destination, which must then hold
// the new answer alone: bytes of the first attempt are cut off again, and a
// destination that cannot be cut is not retried.
bool FileDownloader::retry(DownloadId id, DownloadEntry& entry)
{
    if (!rewindDestination(entry))
        return false;
    qCDebug(fileDownloadLog) << "Retrying" << util::urlForLog(entry.reply->request().url());
    entry.retried = true;
    sendAgain(id, entry);
    return true;
}

bool FileDownloader::sendAgainWithChallenge(DownloadId id, DownloadEntry& entry)
{
    const QNetworkReply* reply = entry.reply;
    if (!entry.heldLogin || entry.error || reply->error() != QNetworkReply::AuthenticationRequiredError)
        return false;
    // Read once per server: a challenge that asks again goes no further.
    if (entry.challenge && util::isSameServer(entry.challenge->server, reply->url()))
        return false;
    if (!rewindDestination(entry))
        return false;
    entry.challenge = DownloadEntry::Challenge{.server = reply->url(),
                                               .charsets = loginCharsetsOf(reply->rawHeader("WWW-Authenticate"))};
    qCDebug(fileDownloadLog) << "Sending" << util::urlForLog(reply->request().url()) << "again with the login";
    sendAgain(id, entry);
    return true;
}

void FileDownloader::sendAgain(DownloadId id, DownloadEntry& entry)
{
    QNetworkReply* old = entry.reply;
    const QNetworkRequest request = old->request();
    entry.current = request.url();
    entry.bodyBytesReceived = 0;
    entry.redirected = false;
    entry.rate->restart();
    old->disconnect(this);
    old->deleteLater();
    entry.reply = network().get(request);
    connectReply(id, entry.reply);
}

bool FileDownloader::rewindDestination(DownloadEntry& entry)
{
    if (entry.bytesWritten == 0)
        return true;
    auto* file = qobject_cast<QFileDevice*>(entry.destination);
    if (!file || !file->resize(entry.startPosition) || !file->seek(entry.startPosition))
        return false;
    entry.bytesWritten = 0;
    return true;
}

void FileDownloader::onSslErrors(DownloadId id, QList<QSslError> errors)
{
    const auto found = downloads.constFind(id);
    if (found == downloads.constEnd())
        return;
    QStringList texts;
    for (const QSslError& error : errors)
        texts.append(error.errorString());
    setError(id, Error(transferFailure(found->reply->url(), texts.join(QLatin1Char(',')))));
    abort(id);
}

void FileDownloader::onFinished(DownloadId id)
{
    const auto found = downloads.find(id);
    if (found == downloads.end())
        return;
    DownloadEntry& entry = *found;
    if (entry.reply->bytesAvailable() > 0)
        onDataAvailable(id);
    if (sendAgainWithChallenge(id, entry))
        return;
    qCDebug(fileDownloadLog) << "Download finished:" << id << entry.reply->error();
    if (isCutShort(entry)) {
        // The network layer may end a body that the server cut off as if it
        // were complete: that is the dropped connection that is retried.
        if (retryAllowed(entry) && retry(id, entry))
            return;
        setError(id, Error(transferFailure(entry.reply->url(),
                                           QStringLiteral("Connection closed before the whole file was received"))));
    }
    entry.reply->deleteLater();
    checkFinalStatus(id, entry);
    flushDestination(id, entry);
    entry.destination->close();
    const std::optional<Error> error = entry.error;
    downloads.erase(found);
    tellFailure(error);
    emit finished(id, error);
}

// Once a download, each failure of a transfer reaches the log, with its last
// cause: a retried attempt's does not count. What the caller stopped, or a
// login that was refused, the caller tells. The front end shows the user
// the failure; on standard error as well it would be told twice.
void FileDownloader::tellFailure(const std::optional<Error>& error)
{
    if (error && error->code == error::ErrorCode::DownloadError)
        qCInfo(fileDownloadLog).noquote() << error->message;
}

// After a redirect the network layer may still show the length that the
// redirect announced, so only a direct answer is measured.
bool FileDownloader::isCutShort(const DownloadEntry& entry) const
{
    if (entry.error || entry.redirected || !carriesContent(entry.reply))
        return false;
    const QVariant announced = entry.reply->header(QNetworkRequest::ContentLengthHeader);
    return announced.isValid() && announced.toLongLong() != entry.bodyBytesReceived;
}

// The announced length is judged before a byte is written; a body without
// one, or longer than announced, when it outgrows the limit.
bool FileDownloader::exceedsLimit(DownloadId id, const DownloadEntry& entry)
{
    if (!entry.limit)
        return false;
    const QVariant announced = entry.reply->header(QNetworkRequest::ContentLengthHeader);
    const bool tooLong = announced.isValid() && announced.toLongLong() > entry.limit->bytes;
    if (!tooLong && entry.bodyBytesReceived <= entry.limit->bytes)
        return false;
    qCDebug(fileDownloadLog) << "Stopping" << util::urlForLog(entry.reply->url()) << "beyond" << entry.limit->bytes
                             << "bytes";
    setError(id, Error(entry.limit->exceeded));
    abort(id);
    return true;
}

// An answer outside 2xx that the network layer let through (a redirect that
// was not followed, for one) fails the download.
void FileDownloader::checkFinalStatus(DownloadId id, const DownloadEntry& entry)
{
    if (carriesContent(entry.reply))
        return;
    const QString reason = entry.reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    setError(id, Error(transferFailure(
                     entry.reply->url(),
                     QStringLiteral("server replied: %1 %2").arg(*httpStatus(entry.reply)).arg(reason).trimmed())));
}

// A buffered file reports a full disk only when its buffer is written out.
void FileDownloader::flushDestination(DownloadId id, const DownloadEntry& entry)
{
    auto* file = qobject_cast<QFileDevice*>(entry.destination);
    if (!file || entry.error)
        return;
    if (!file->flush()) {
        // Asked for its name, an unnamed temporary file would get one.
        qCDebug(fileDownloadLog) << "Failed to flush" << file << "for" << util::urlForLog(entry.reply->url());
        setError(id, Error(transferFailure(entry.reply->url(), writeFailedCause)));
    }
}

QDebug operator<<(QDebug debug, QNetworkReply::NetworkError code)
{
    return debug << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
}

} // namespace zentor::repocomm
