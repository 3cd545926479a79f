#include "repocomm/front_end_authenticator.h"

#include "repocomm/repocomm_logging.h"
#include "util/url_credentials.h"

#include <QAuthenticator>
#include <QEventLoop>

#include <algorithm>

namespace zentor {

// One wait for an answer. It ends for good with the first reason to end, in
// whatever order the answer, a cancellation and the event loop come: an
// answer that is in before the loop runs must not leave the loop waiting for
// a quit that was spent already.
struct Authenticator::Wait {
    const QAuthenticator* authenticator = nullptr;
    QEventLoop loop;
    std::optional<QString> answer;
    bool ended = false;
    bool cancelled = false;

    void finish(std::optional<QString> given)
    {
        if (ended)
            return;
        answer = std::move(given);
        end();
    }

    void cancel()
    {
        cancelled = true;
        end();
    }

    void end()
    {
        ended = true;
        loop.quit();
    }
};

Authenticator::Authenticator(std::shared_ptr<io::InputOutput> io, const QString& credentialsFile)
    : io(std::move(io)), credentials(credentialsFile)
{
}

Authenticator::~Authenticator()
{
    for (Wait* wait : waits)
        wait->cancel();
}

// The network layer asks again, with the user name still set, after the
// server refused the credentials.
Authenticator::Action Authenticator::authenticate(QAuthenticator* authenticator)
{
    const std::optional<QString> refusedPassword =
        authenticator->user().isEmpty() ? std::nullopt : std::optional(authenticator->password());
    const std::optional<QString> user = askUser(authenticator);
    if (!user)
        return Cancel;
    const std::optional<QString> password = askPassword(authenticator, *user, refusedPassword);
    if (!password)
        return Cancel;
    authenticator->setUser(*user);
    authenticator->setPassword(*password);
    return Continue;
}

std::expected<util::Login, QString> Authenticator::storedLogin(const QUrl& url)
{
    if (std::optional<util::Login> given = runLogins.loginFor(url)) {
        qCDebug(repocomm::authLog) << "Login given for this run used for the request.";
        return *given;
    }
    const std::expected<std::optional<util::Login>, QString> login = credentials.loginFor(url);
    if (!login) {
        // The failure of a login given up tells it on the front end, and
        // standard error beside it does not repeat it; the log keeps it.
        qCInfo(repocomm::authLog).noquote() << "Stored logins are not used:" << login.error();
        QString why = login.error();
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        return std::unexpected(QStringLiteral("The credentials file is not used: ") + why);
    }
    qCDebug(repocomm::authLog) << "Login stored for the request:" << login->has_value();
    if (*login)
        return **login;
    // The server as a URL with a login stands for the repository's URL,
    // whose path only the user knows.
    QUrl server = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    server.setUserName(QStringLiteral("USER"));
    server.setPassword(QStringLiteral("PASSWORD"));
    return std::unexpected(QStringLiteral("The server of %1 asks for a login and none is stored: set one with "
                                          "\"set-config RepositoryUrl %2/…\", the repository's URL with the login")
                               .arg(util::urlForLog(url), server.toString()));
}

void Authenticator::cancelAuthentication(const QAuthenticator* authenticator)
{
    for (Wait* wait : waits) {
        if (wait->authenticator == authenticator)
            wait->cancel();
    }
}

// No value when there is no user name to go on with.
std::optional<QString> Authenticator::askUser(const QAuthenticator* authenticator)
{
    if (!authenticator->user().isEmpty()) {
        qCDebug(repocomm::authLog) << "Username is already set, not asking.";
        return authenticator->user();
    }
    qCDebug(repocomm::authLog) << "Username empty, asking for it.";
    const std::optional<QString> answer = waitForAnswer(io->askUsername(authenticator->realm()), authenticator);
    if (!answer) {
        qCDebug(repocomm::authLog) << "Username input canceled.";
        return std::nullopt;
    }
    qCDebug(repocomm::authLog) << "Received username. Empty:" << answer->isEmpty();
    if (answer->isEmpty())
        return std::nullopt;
    return answer;
}

// Sending a refused password once more cannot help, and a console at its end
// of input answers every prompt with the same empty text: that would ask
// forever.
std::optional<QString> Authenticator::askPassword(const QAuthenticator* authenticator, const QString& user,
                                                  const std::optional<QString>& refusedPassword)
{
    qCDebug(repocomm::authLog) << "Asking for password. Username is set:" << !user.isEmpty();
    const std::optional<QString> answer = waitForAnswer(io->askPassword(user, authenticator->realm()), authenticator);
    if (!answer) {
        qCDebug(repocomm::authLog) << "Password input canceled.";
        return std::nullopt;
    }
    qCDebug(repocomm::authLog) << "Received password.";
    if (refusedPassword && *answer == *refusedPassword) {
        qCDebug(repocomm::authLog) << "The refused password was given again, giving up.";
        return std::nullopt;
    }
    return answer;
}

std::optional<QString> Authenticator::waitForAnswer(std::unique_ptr<zel_future::Future<QString>> question,
                                                    const QAuthenticator* authenticator)
{
    if (question->isReady())
        return question->take();
    Wait wait;
    wait.authenticator = authenticator;
    // An answer that came after the check above runs this at once, before
    // the loop is entered.
    question->then(&wait.loop, [&wait](std::optional<QString> answer) { wait.finish(std::move(answer)); });
    QObject::connect(io.get(), &io::InputOutput::abortRequested, &wait.loop, [&wait] { wait.cancel(); });
    waits.push_back(&wait);
    const std::weak_ptr<void> alive = lifetime;
    if (!wait.ended)
        wait.loop.exec();
    // Destroyed meanwhile: no member may be touched, and no answer counts.
    if (alive.expired())
        return std::nullopt;
    std::erase(waits, &wait);
    if (wait.cancelled)
        return std::nullopt;
    return std::move(wait.answer);
}

} // namespace zentor
