#pragma once

#include "future/future.h"
#include "io/input_output.h"
#include "repocomm/authenticator.h"
#include "settings/repository_credentials.h"
#include "settings/repository_logins.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QAuthenticator;

namespace zentor {

// The program's authenticator (zentor::Authenticator): offers the logins
// given for the run and those of the credentials file, and asks the user for
// a user name and a password through the front end.
//
// While it waits for an answer the thread's events go on (a local event loop),
// so a front end that delivers answers through the event loop is heard. The
// wait also ends, without credentials, when the front end reports an abort,
// when the question completes without a value (end of input), when the
// downloader cancels it, or when this object is destroyed.
//
// The QAuthenticator is written only once both answers are in: the network
// layer sends the request again as soon as anything in it changed, so a login
// given up halfway must leave it untouched.
class Authenticator : public repocomm::Authenticator {
public:
    explicit Authenticator(std::shared_ptr<io::InputOutput> io,
                           const QString& credentialsFile = RepositoryCredentials::defaultFilePath());
    ~Authenticator() override;

    Action authenticate(QAuthenticator* authenticator) override;
    void cancelAuthentication(const QAuthenticator* authenticator) override;
    // A login given for this run serves first; then the file's, read at
    // each request: a file that cannot be used is reported in the log, and
    // the user is asked instead. Without a login, why: the file that is not
    // used, or that none is stored and how to store one.
    std::expected<util::Login, QString> storedLogin(const QUrl& url) override;

    // Logins that serve this run before the file's (SettingsStore::loginsForThisRun):
    // held here, kept nowhere.
    void setLoginsForThisRun(RepositoryLogins logins) { runLogins = std::move(logins); }
    const RepositoryLogins& loginsForThisRun() const { return runLogins; }

private:
    struct Wait;

    std::optional<QString> askUser(const QAuthenticator* authenticator);
    std::optional<QString> askPassword(const QAuthenticator* authenticator, const QString& user,
                                       const std::optional<QString>& refusedPassword);
    std::optional<QString> waitForAnswer(std::unique_ptr<zel_future::Future<QString>> question,
                                         const QAuthenticator* authenticator);

    std::shared_ptr<io::InputOutput> io;
    RepositoryCredentials credentials;
    RepositoryLogins runLogins;
    std::vector<Wait*> waits; // the waits in progress, innermost last
    // Expires with this object; a wait that outlives it learns so from here.
    std::shared_ptr<void> lifetime = std::make_shared<int>(0);
};

} // namespace zentor
