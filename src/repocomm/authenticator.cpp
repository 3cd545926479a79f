/*
 * Default behaviour of an Authenticator: cancelling does nothing, no login is ever stored, and
 * actions print by their enum names.
 */
#include "repocomm/authenticator.h"

#include <QMetaEnum>

namespace zentor::repocomm {

void Authenticator::cancelAuthentication(const QAuthenticator*) {}

std::expected<util::Login, QString> Authenticator::storedLogin(const QUrl&)
{
    // An empty reason: there is nothing to tell the user.
    return std::unexpected(QString());
}

QDebug operator<<(QDebug debug, Authenticator::Action action)
{
    return debug << QMetaEnum::fromType<Authenticator::Action>().valueToKey(action);
}

} // namespace zentor::repocomm
