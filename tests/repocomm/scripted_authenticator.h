#pragma once

#include "repocomm/authenticator.h"

#include <QAuthenticator>
#include <QList>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <utility>

namespace zentor::test {

// Answers credential requests from a script at once; Cancel when it runs out.
class ScriptedAuthenticator final : public repocomm::Authenticator {
public:
    void queueCredentials(const QString& user, const QString& password)
    {
        script.push_back({Continue, user, password});
    }
    void queueCancel() { script.push_back({Cancel, {}, {}}); }
    // The login it keeps for every URL; none unless given.
    void keepLogin(const QString& user, const QString& password) { kept = util::Login{user, password}; }
    // The URLs its kept login was asked for, in order.
    QList<QUrl> keptLoginRequests() const { return keptAskedFor; }
    // The user name the QAuthenticator held when it was last asked.
    QString lastUser() const { return user; }
    // Runs inside the next request, before it is answered.
    void whileAsked(std::function<void()> action) { duringRequest = std::move(action); }
    int requestCount() const { return requests; }
    QString lastRealm() const { return realm; }

    Action authenticate(QAuthenticator* authenticator) override
    {
        ++requests;
        realm = authenticator->realm();
        user = authenticator->user();
        if (duringRequest)
            std::exchange(duringRequest, {})();
        if (script.empty())
            return Cancel;
        const Answer answer = script.front();
        script.pop_front();
        if (answer.action == Continue) {
            authenticator->setUser(answer.user);
            authenticator->setPassword(answer.password);
        }
        return answer.action;
    }

    std::expected<util::Login, QString> storedLogin(const QUrl& url) override
    {
        keptAskedFor.append(url);
        if (kept)
            return *kept;
        return std::unexpected(withoutKept);
    }
    // Why it keeps no login, as it tells the downloader.
    void tellWithoutLogin(const QString& why) { withoutKept = why; }

private:
    struct Answer {
        Action action;
        QString user;
        QString password;
    };
    std::deque<Answer> script;
    int requests = 0;
    QString realm;
    QString user;
    std::function<void()> duringRequest;
    std::optional<util::Login> kept;
    QString withoutKept;
    QList<QUrl> keptAskedFor;
};

} // namespace zentor::test
