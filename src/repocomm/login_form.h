#pragma once

#include "util/url_credentials.h"

#include <QByteArray>
#include <QString>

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

// The form of the challenges of a server's answer (its WWW-Authenticate
// header, several joined with ","): the charset parameter of the scheme that
// the network layer picks, or Unicode for NTLM. Where one field offers
// several schemes, the network layer picks the first of the field, and
// the joined text no longer shows where its fields began: the strongest is
// taken, as for fields of their own, which servers send.
LoginCharset loginCharsetOf(const QByteArray& challenges);

// The login as the network layer's authenticator must hold it for the
// server to receive it as typed, in the form given; none while the form is
// not known (the challenge not read yet) and it matters: a login in ASCII
// alone reads the same in every form. Why it cannot be sent as typed, as a
// clause: a ":" in the user name, which ends the user name where the server
// reads the login, a control character, which a login may not carry, or a
// character outside Latin-1 where the server does not ask for UTF-8.
std::expected<std::optional<util::Login>, QString> loginAsHeld(const util::Login& typed,
                                                               std::optional<LoginCharset> charset);

} // namespace zentor::repocomm
