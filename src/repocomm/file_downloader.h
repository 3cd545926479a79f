#pragma once

#include "repocomm/authenticator.h"
#include "repocomm/download_id.h"
#include "repocomm/error.h"
#include "repocomm/login_form.h"
#include "repocomm/rate_window.h"

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

class QAuthenticator;
class QIODevice;
class QNetworkAccessManager;

namespace zentor::repocomm {

// The one place where the program talks HTTP(S): GET requests streamed into
// devices that the caller opened. Every started download ends with exactly one
// finished signal carrying the first error recorded for it. The error of a
// failed transfer names its URL, without a login, and its cause ("Error
// transferring <URL> - Connection refused"), and goes to the log as a
// warning, once.
//
// Once the server answers, a transfer must also keep to the lowest rate
// (currentTransferFloor, taken when the download starts), for a server that
// drips a byte now and then is never silent: a transfer that falls short
// fails at once, naming the server, and is not asked again.
class FileDownloader : public QObject {
    Q_OBJECT
public:
    // A transfer that receives nothing for this long fails like a dropped
    // connection: a server that accepts and never answers cannot hold a
    // command for good. Time spent asking the user for a login does not
    // count: the network layer holds every transfer meanwhile.
    static constexpr std::chrono::milliseconds transferTimeout{60'000};
    // For tests: the timeout of the downloads started from now on, in place
    // of transferTimeout (or of the shorter one of currentSilenceLimit); zero
    // restores it.
    static void overrideTransferTimeout(std::chrono::milliseconds timeout);

    // The authenticator may be null; when given it must outlive the downloader.
    FileDownloader(Authenticator* authenticator, QObject* parent);
    ~FileDownloader() override;

    // The most a download may bring. A body that is announced or grows
    // beyond it fails the download with the message, as soon as that shows:
    // a server cannot fill the disk or hold a command with an endless body.
    struct SizeLimit {
        qint64 bytes = 0;
        QString exceeded{};
    };

    // The destination must be open for writing and stay alive until finished.
    // A URL that the check of set-config refuses is not requested
    // (requestRefusal). The URL goes out without a login; one that it carries is offered as
    // the authenticator's stored logins are (see onAuthRequired).
    //
    // A login goes to the server as typed, in the form its challenge asks
    // for (loginAsHeld), or not at all: one that cannot be sent so fails the
    // download with why. One beyond ASCII waits for the challenge: the
    // network layer shows it only on the answer that it fails for want of a
    // login, and the request then goes again, with the login.
    std::expected<DownloadId, Error> download(const QUrl& url, QIODevice* destination,
                                              std::optional<SizeLimit> limit = std::nullopt);
    // Empty when the download was known and has been told to stop.
    std::optional<Error> abort(DownloadId id);

    // Whether the error is the one of a destination that did not take what
    // was received (a full disk, say), rather than of the transfer.
    static bool isWriteFailure(const Error& error);

signals:
    void finished(zentor::repocomm::DownloadId id, std::optional<zentor::repocomm::Error> error);
    // The reply's counts unchanged; an unknown total is -1.
    void progress(zentor::repocomm::DownloadId requestId, qint64 currentProcess, qint64 maxProcess);

private slots:
    void onAuthRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void onDataAvailable(zentor::repocomm::DownloadId id);
    void onError(zentor::repocomm::DownloadId id, QNetworkReply::NetworkError code);
    void onFinished(zentor::repocomm::DownloadId id);
    void onSslErrors(zentor::repocomm::DownloadId id, QList<QSslError> errors);

private:
    struct DownloadEntry {
        QIODevice* destination = nullptr;
        QNetworkReply* reply = nullptr;
        std::optional<Error> error;
        bool retried = false;
        qint64 startPosition = 0; // where the body begins in a seekable destination
        qint64 bytesWritten = 0;
        qint64 bodyBytesReceived = 0;
        bool redirected = false;
        std::optional<SizeLimit> limit;
        // Runs while nothing is received; shared by the entry's copies.
        std::shared_ptr<QTimer> silence;
        // Judges the answer against the floor; shared by the entry's copies.
        std::shared_ptr<RateWindow> rate;
        // The URL asked for, without the login that it may have carried.
        QUrl requested;
        // Where the request is now: the URL asked for, or the last redirect's.
        QUrl current;
        std::optional<util::Login> urlLogin;
        // The servers that the login went to.
        QVector<QUrl> loginOfferedTo;
        // Why no login was offered to the server that asked, as the
        // authenticator tells it; empty when it tells nothing.
        QString withoutLogin;
        // Whether the user gave a login for it.
        bool loginAnswered = false;
        // A login held back until the challenge of its server is known.
        std::optional<util::Login> heldLogin;
        // The forms that the last challenge read may take a login in, and
        // the server that sent it.
        struct Challenge {
            QUrl server;
            QVector<LoginCharset> charsets;
        };
        std::optional<Challenge> challenge;
    };

    // A login as typed and as the network layer's authenticator held it.
    struct SentLogin {
        util::Login typed;
        util::Login held;
    };

    // What onAuthRequired shares with abort and the destructor while the
    // authenticator waits for answers (other events are handled meanwhile).
    struct PendingAuthentication {
        QNetworkReply* reply = nullptr;
        QAuthenticator* authenticator = nullptr;
        bool abortRequested = false;
        bool downloaderDestroyed = false;
        // The network layer's frames below onAuthRequired still use the
        // manager, so a downloader destroyed meanwhile leaves it here.
        std::unique_ptr<QNetworkAccessManager> orphanedManager;
    };

    QNetworkAccessManager& network();
    void connectReply(DownloadId id, QNetworkReply* reply);
    void onSilence(DownloadId id);
    // Ends the download of a reply that failed finished, as the network layer
    // does not always say so.
    void finishIfUnsignalled(DownloadId id, QNetworkReply* reply);
    // Follows the redirect only when its location is judged as a repository
    // URL is, and fails the download otherwise.
    void onRedirected(DownloadId id, const QUrl& target);
    void onFellShort(DownloadId id);
    // A new period of silence begins, unless a login is being asked: then
    // none counts until the answer is in.
    void restartSilenceTimer(DownloadId id);
    // The time a login question waits for its answer counts for no transfer.
    void holdTransfers();
    void resumeTransfers();
    QList<DownloadId> downloadsServedBy(const QNetworkReply* reply) const;
    void stopBeforeResend(QNetworkReply* reply, const QList<DownloadId>& served);
    static bool isTimedOut(const DownloadEntry& entry, QNetworkReply::NetworkError code);
    void setError(DownloadId id, const Error& error);
    bool retry(DownloadId id, DownloadEntry& entry);
    void sendAgain(DownloadId id, DownloadEntry& entry);
    // Reads the challenge of the answer that a held login waited for and
    // sends the request again; whether it did.
    bool sendAgainWithChallenge(DownloadId id, DownloadEntry& entry);
    bool rewindDestination(DownloadEntry& entry);
    bool retryAllowed(const DownloadEntry& entry) const;
    void checkFinalStatus(DownloadId id, const DownloadEntry& entry);
    static void tellFailure(const std::optional<Error>& error);
    bool isCutShort(const DownloadEntry& entry) const;
    // Fails the download once its body is announced or grows beyond its limit.
    bool exceedsLimit(DownloadId id, const DownloadEntry& entry);
    void flushDestination(DownloadId id, const DownloadEntry& entry);
    PendingAuthentication* pendingAuthenticationOf(const QNetworkReply* reply);
    // The login of the requested URL (its own, or the authenticator's stored
    // one) while the request goes to that URL's server; once per server.
    std::optional<util::Login> loginToOffer(const QNetworkReply* reply);
    static Error givenUp(const DownloadEntry& entry);
    // The login held back for the reply's server, once its challenge is known.
    std::optional<util::Login> takeHeldLogin(const QNetworkReply* reply);
    // Writes the login into the authenticator as its server is to receive
    // it, holds it back until the server's challenge is known, or fails the
    // downloads of the reply with why it cannot be sent as typed.
    void fillIn(const QNetworkReply* reply, QAuthenticator* authenticator, const util::Login& login);
    // A copy of the authenticator for the program's authenticator to answer
    // into, holding what the network layer holds as typed.
    QAuthenticator typedCopy(const QAuthenticator& authenticator) const;
    Authenticator::Action askAuthenticator(QNetworkReply* reply, QAuthenticator* authenticator,
                                           std::shared_ptr<PendingAuthentication>& pending);

    const bool hasAuthenticator;
    QPointer<Authenticator> authenticator;
    std::unique_ptr<QNetworkAccessManager> manager; // made by network() at the first request
    QMap<DownloadId, DownloadEntry> downloads;
    std::vector<std::shared_ptr<PendingAuthentication>> pendingAuthentications; // innermost last
    // The network layer keeps what it sent and offers it again.
    QVector<SentLogin> sentLogins;
};

// Both print the enumeration's key alone.
QDebug operator<<(QDebug debug, QNetworkReply::NetworkError code);

} // namespace zentor::repocomm
