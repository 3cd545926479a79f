#include "repocomm/front_end_authenticator.h"

#include "repocomm/repocomm_logging.h"

#include <QAuthenticator>
#include <QEventLoop>

#include <algorithm>

namespace zentor {

struct Authenticator::Wait {
    const QAuthenticator* authenticator = nullptr;
    QEventLoop loop;
    std::optional<QString> answer;

    void interrupt() { loop.quit(); }
};

Authenticator::Authenticator(std::shared_ptr<io::InputOutput> io) : io(std::move(io)) {}

Authenticator::~Authenticator()
{
    for (Wait* wait : waits)
        wait->interrupt();
}

// The network layer asks again, with the user name still set, after the
// server refused the credentials.
Authenticator::Action Authenticator::authenticate(QAuthenticator* authenticator)
{
    const std::optional<QString> refusedPassword =
        authenticator->user().isEmpty() ? std::nullopt : std::optional(authenticator->password());
    if (!askUser(authenticator))
        return Cancel;
    return askPassword(authenticator, refusedPassword) ? Continue : Cancel;
}

void Authenticator::cancelAuthentication(const QAuthenticator* authenticator)
{
    for (Wait* wait : waits) {
        if (wait->authenticator == authenticator)
            wait->interrupt();
    }
}

bool Authenticator::askUser(QAuthenticator* authenticator)
{
    if (!authenticator->user().isEmpty()) {
        qCDebug(repocomm::authLog) << "Username is already set, not asking.";
        return true;
    }
    qCDebug(repocomm::authLog) << "Username empty, asking for it.";
    const std::optional<QString> answer = waitForAnswer(io->askUsername(authenticator->realm()), authenticator);
    QString user;
    if (answer) {
        qCDebug(repocomm::authLog) << "Received username. Empty:" << answer->isEmpty();
        user = *answer;
    } else {
        qCDebug(repocomm::authLog) << "Username input canceled.";
    }
    authenticator->setUser(user);
    return !user.isEmpty();
}

// Sending a refused password once more cannot help, and a console at its end
// of input answers every prompt with the same empty text: that would ask
// forever.
bool Authenticator::askPassword(QAuthenticator* authenticator, const std::optional<QString>& refusedPassword)
{
    qCDebug(repocomm::authLog) << "Asking for password. Username is set:" << !authenticator->user().isEmpty();
    const std::optional<QString> answer =
        waitForAnswer(io->askPassword(authenticator->user(), authenticator->realm()), authenticator);
    if (!answer) {
        qCDebug(repocomm::authLog) << "Password input canceled.";
        return false;
    }
    qCDebug(repocomm::authLog) << "Received password.";
    if (refusedPassword && *answer == *refusedPassword) {
        qCDebug(repocomm::authLog) << "The refused password was given again, giving up.";
        return false;
    }
    authenticator->setPassword(*answer);
    return true;
}

std::optional<QString> Authenticator::waitForAnswer(std::unique_ptr<zel_future::Future<QString>> question,
                                                    const QAuthenticator* authenticator)
{
    if (question->isReady())
        return question->take();
    Wait wait;
    wait.authenticator = authenticator;
    question->then(&wait.loop, [&wait](std::optional<QString> answer) {
        wait.answer = std::move(answer);
        wait.interrupt();
    });
    QObject::connect(io.get(), &io::InputOutput::abortRequested, &wait.loop, [&wait] { wait.interrupt(); });
    waits.push_back(&wait);
    const std::weak_ptr<void> alive = lifetime;
    wait.loop.exec();
    // Destroyed meanwhile: no member may be touched, and no answer counts.
    if (alive.expired())
        return std::nullopt;
    std::erase(waits, &wait);
    return std::move(wait.answer);
}

} // namespace zentor
