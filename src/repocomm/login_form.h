#pragma once

#include "util/url_credentials.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <expected>
#include <optional>

namespace zentor::repocomm {

// How a login reaches a server. The network layer answers a server's
// challenge with the strongest scheme of it that it knows (Digest, then
// NTLM, then Basic) and writes the user name and password into it as
// Latin-1 for Basic and Digest, each character beyond Latin-1 as "?", and
// as UTF-16 for NTLM; it does not read the challenge's charset. A server
// that asks for UTF-8 (charset="UTF-8", as RFC 7617 has it for Basic) is
// sent UTF-8 only where the login is held as that UTF-8 read as Latin-1.

// The text form in which the network layer's answer to a server's
// challenges carries a login.
enum class LoginCharset {
    Latin1,
    Utf8,
    Unicode, // NTLM: any text as it is
};

// The forms in which the network layer's answer to a server's challenges
// (its WWW-Authenticate header, several fields joined with ",") may carry a
// login: the charset parameter of the scheme that the network layer picks,
// or Unicode for NTLM. The network layer reads only the first challenge of
// each field and picks the strongest of those, and the joined text no
// longer shows where a field began: each challenge that may be the one
// picked counts, the first and every stronger one.
QVector<LoginCharset> loginCharsetsOf(const QByteArray& challenges);

// The login as the network layer's authenticator must hold it for the
// server to receive it as typed, in any of the forms given; none while the
// forms are not known (the challenge not read yet) and they matter: a login
// in ASCII alone reads the same in every form. Why it cannot be sent as
// typed, as a clause: a ":" in the user name, which ends the user name
// where the server reads the login, a control character, which a login may
// not carry, a character outside Latin-1 where the server does not ask for
// UTF-8, or forms that would carry it in different bytes.
std::expected<std::optional<util::Login>, QString> loginAsHeld(const util::Login& typed,
                                                               std::optional<QVector<LoginCharset>> charsets);

} // namespace zentor::repocomm
