#include "repocomm/authenticator.h"

#include <QMetaEnum>

namespace zentor::repocomm {

void Authenticator::cancelAuthentication(const QAuthenticator*) {}

std::optional<util::Login> Authenticator::storedLogin(const QUrl&)
{
    return std::nullopt;
}

QDebug operator<<(QDebug debug, Authenticator::Action action)
{
    return debug << QMetaEnum::fromType<Authenticator::Action>().valueToKey(action);
}

} // namespace zentor::repocomm
