#pragma once

#include "util/url_credentials.h"

#include <QDebug>
#include <QObject>
#include <QUrl>

#include <expected>
#include <optional>

class QAuthenticator;

namespace zentor::repocomm {

// Where the repository client gets credentials when a server asks for them:
// a login stored for the server, then authenticate.
class Authenticator : public QObject {
    Q_OBJECT
public:
    enum Action {
        Continue = 0, // user and password are filled in; the request goes on
        // Give up; the downloads of that request fail. The QAuthenticator
        // must be left as it was: the network layer sends whatever changed in it.
        Cancel = 1,
    };
    Q_ENUM(Action)

    // Called on the downloader's thread while the network layer waits for the
    // credentials; they must be set when Continue is returned.
    virtual Action authenticate(QAuthenticator* authenticator) = 0;

    // Asks a call of authenticate for this QAuthenticator that is still
    // waiting for answers to give up and return Cancel. The downloader calls
    // it when the download behind the request is aborted or the downloader
    // goes away; an implementation that never waits has nothing to do.
    virtual void cancelAuthentication(const QAuthenticator* authenticator);

    // The login kept for requests to the URL; the downloader offers it once
    // when the server there asks, before it calls authenticate. Else why
    // none serves it, for the user (empty when there is nothing to tell):
    // a request then given up without a login fails with it after
    // "Invalid credentials". None unless an implementation keeps logins.
    virtual std::expected<util::Login, QString> storedLogin(const QUrl& url);
};

QDebug operator<<(QDebug debug, Authenticator::Action action);

} // namespace zentor::repocomm
