#include "repocomm/login_form.h"

#include "util/url_characters.h"

#include <QByteArrayList>
#include <QVector>

#include <algorithm>

namespace zentor::repocomm {

namespace {

struct Challenge {
    QByteArray scheme; // in lower case
    QByteArray charset;
};

// The items of a list of challenges, cut at each "," outside a quoted text.
QByteArrayList itemsOf(const QByteArray& challenges)
{
    QByteArrayList items;
    QByteArray item;
    bool quoted = false;
    for (qsizetype at = 0; at < challenges.size(); ++at) {
        const char c = challenges.at(at);
        if (quoted && c == '\\' && at + 1 < challenges.size()) {
            item += c;
            item += challenges.at(++at);
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            items << item.trimmed();
            item.clear();
            continue;
        }
        item += c;
    }
    items << item.trimmed();
    return items;
}

bool isTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

// The parameter "name=value" (the value perhaps quoted), read into the
// challenge where it is its charset.
void readParameter(const QByteArray& parameter, Challenge& challenge)
{
    const qsizetype equals = parameter.indexOf('=');
    if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
        return;
    QByteArray value = parameter.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    challenge.charset = value.toLower();
}

// The challenges, each a scheme with its parameters: an item that begins
// with a token that no "=" follows begins a challenge, any other item is a
// parameter of the one before (RFC 7235).
QVector<Challenge> challengesOf(const QByteArray& header)
{
    QVector<Challenge> challenges;
    for (const QByteArray& item : itemsOf(header)) {
        qsizetype tokenEnd = 0;
        while (tokenEnd < item.size() && isTokenCharacter(item.at(tokenEnd)))
            ++tokenEnd;
        const QByteArray rest = item.mid(tokenEnd).trimmed();
        const bool beginsChallenge = tokenEnd > 0 && !rest.startsWith('=');
        if (beginsChallenge) {
            challenges.append(Challenge{.scheme = item.left(tokenEnd).toLower(), .charset = {}});
            readParameter(rest, challenges.last());
        } else if (!challenges.isEmpty()) {
            readParameter(item, challenges.last());
        }
    }
    return challenges;
}

bool holdsControl(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

bool beyondLatin1(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xFF; });
}

// A text that the network layer, writing it as Latin-1, writes as its UTF-8.
QString heldForUtf8(const QString& text)
{
    return QString::fromLatin1(text.toUtf8());
}

} // namespace

QVector<LoginCharset> loginCharsetsOf(const QByteArray& challenges)
{
    // The network layer's ranks, weakest first; 0 for a scheme it does not
    // answer. It knows a scheme by how the text begins ("basic" is Basic).
    const auto rankOf = [](const QByteArray& scheme) {
        const QByteArray known[] = {"basic", "ntlm", "digest"};
        for (qsizetype rank = std::size(known); rank > 0; --rank) {
            if (scheme.startsWith(known[rank - 1]))
                return static_cast<int>(rank);
        }
        return 0;
    };
    const QVector<Challenge> offered = challengesOf(challenges);
    if (offered.isEmpty())
        return {LoginCharset::Latin1};
    // The first challenge begins a field; any other may begin one too or
    // follow on the field before: the network layer may answer the first
    // one, and each that outranks it.
    const int firstRank = rankOf(offered.first().scheme);
    QVector<LoginCharset> forms;
    for (const Challenge& challenge : offered) {
        const int rank = rankOf(challenge.scheme);
        if (rank == 0 || (&challenge != &offered.first() && rank <= firstRank))
            continue;
        const LoginCharset form = rank == 2 ? LoginCharset::Unicode
                                  : challenge.charset == "utf-8" ? LoginCharset::Utf8
                                                                 : LoginCharset::Latin1;
        if (!forms.contains(form))
            forms.append(form);
    }
    if (forms.isEmpty())
        forms.append(LoginCharset::Latin1);
    return forms;
}

namespace {

// The login as held for a server that reads it in the form given, or why it
// cannot be sent so.
std::expected<util::Login, QString> heldIn(const util::Login& typed, LoginCharset charset)
{
    switch (charset) {
    case LoginCharset::Unicode:
        return typed;
    case LoginCharset::Utf8:
        return util::Login{.user = heldForUtf8(typed.user), .password = heldForUtf8(typed.password)};
    case LoginCharset::Latin1:
        break;
    }
    if (beyondLatin1(typed.user) || beyondLatin1(typed.password))
        return std::unexpected(QStringLiteral("its %1 holds a character outside Latin-1, and the server does not "
                                              "ask for UTF-8 (charset=\"UTF-8\" in its challenge)")
                                   .arg(beyondLatin1(typed.user) ? "user name" : "password"));
    return typed;
}

} // namespace

std::expected<std::optional<util::Login>, QString> loginAsHeld(const util::Login& typed,
                                                               std::optional<QVector<LoginCharset>> charsets)
{
    if (typed.user.contains(QLatin1Char(':')))
        return std::unexpected(QStringLiteral("its user name holds a \":\", which ends a user name where the server "
                                              "reads the login"));
    const struct {
        const char* part;
        const QString& text;
    } parts[] = {{"user name", typed.user}, {"password", typed.password}};
    for (const auto& part : parts) {
        if (holdsControl(part.text))
            return std::unexpected(
                QStringLiteral("its %1 holds a control character, which a login may not carry").arg(part.part));
    }
    if (util::isAscii(typed.user) && util::isAscii(typed.password))
        return typed;
    if (!charsets)
        return std::nullopt;
    QVector<std::expected<util::Login, QString>> held;
    for (const LoginCharset charset : *charsets)
        held.append(heldIn(typed, charset));
    if (std::all_of(held.cbegin(), held.cend(), [&held](const auto& each) { return each == held.first(); })) {
        if (!held.first())
            return std::unexpected(held.first().error());
        return *held.first();
    }
    return std::unexpected(QStringLiteral("its server's challenge offers login schemes that read a login in "
                                          "different forms, and does not show which of them the login would go by"));
}

} // namespace zentor::repocomm
