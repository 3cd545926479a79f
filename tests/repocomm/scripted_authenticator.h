#pragma once

#include "repocomm/authenticator.h"

#include <QAuthenticator>
#include <QString>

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
    // Runs inside the next request, before it is answered.
    void whileAsked(std::function<void()> action) { duringRequest = std::move(action); }
    int requestCount() const { return requests; }
    QString lastRealm() const { return realm; }

    Action authenticate(QAuthenticator* authenticator) override
    {
        ++requests;
        realm = authenticator->realm();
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

private:
    struct Answer {
        Action action;
        QString user;
        QString password;
    };
    std::deque<Answer> script;
    int requests = 0;
    QString realm;
    std::function<void()> duringRequest;
};

} // namespace zentor::test
