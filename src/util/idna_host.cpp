#include "util/idna_host.h"

#include "types/shown_characters.h"
#include "util/idna_context_rules.h"
#include "util/url_characters.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <idn2.h>

#include <optional>

namespace zentor::util {

namespace {

struct Conversion {
    int code = IDN2_OK;
    QByteArray ascii;

    bool operator==(const Conversion&) const = default;
};

constexpr int currentIdna = IDN2_NONTRANSITIONAL | IDN2_USE_STD3_ASCII_RULES;

Conversion toAscii(const QByteArray& utf8, int flags)
{
    char* ascii = nullptr;
    Conversion conversion{.code = idn2_to_ascii_8z(utf8.constData(), &ascii, flags), .ascii = {}};
    if (conversion.code == IDN2_OK) {
        conversion.ascii = QByteArray(ascii);
        idn2_free(ascii);
    }
    return conversion;
}

// Whether IDNA refuses the character on its own, or reads it otherwise
// without the STD3 rules ("／" is "/" there, "_" stays): a host name that
// holds it holds what is no part of a name.
bool isRefusedAlone(char32_t code)
{
    const QByteArray utf8 = QString::fromUcs4(&code, 1).toUtf8();
    const Conversion current = toAscii(utf8, currentIdna);
    return current.code == IDN2_DISALLOWED
        || (current.code == IDN2_OK && toAscii(utf8, IDN2_NONTRANSITIONAL) != current);
}

// The first character of the name that IDNA refuses on its own; none where
// each alone is taken (the name is refused as a whole).
std::optional<char32_t> firstRefusedCharacter(QStringView host)
{
    for (const uint code : host.toUcs4()) {
        const bool nameCharacter = (code >= U'a' && code <= U'z') || (code >= U'A' && code <= U'Z')
            || (code >= U'0' && code <= U'9') || code == U'-' || code == U'.';
        if (!nameCharacter && isRefusedAlone(code))
            return code;
    }
    return std::nullopt;
}

// Why IDNA refuses the name, from what libidn2 says of it, the character it
// refuses named where one is.
QString refusalCause(QStringView host, int code)
{
    if (const std::optional<char32_t> refused = firstRefusedCharacter(host))
        return QStringLiteral("its host holds \"%1\" (%2), which IDNA does not take in a host name")
            .arg(QString::fromUcs4(&*refused, 1), types::unicodeNotation(*refused));
    switch (code) {
    case IDN2_HYPHEN_STARTEND:
        return QStringLiteral("a label of its host begins or ends with \"-\"");
    case IDN2_2HYPHEN:
        return QStringLiteral("a label of its host holds \"--\" in its third and fourth places, as only an ASCII "
                              "form (\"xn--\") does");
    case IDN2_LEADING_COMBINING:
        return QStringLiteral("a label of its host begins with a combining mark");
    case IDN2_BIDI:
        return QStringLiteral("a label of its host mixes characters written from right to left with others in a "
                              "way that IDNA does not take (RFC 5893)");
    case IDN2_TOO_BIG_LABEL:
        return QStringLiteral("a label of its host is longer than 63 characters in its ASCII form");
    case IDN2_TOO_BIG_DOMAIN:
        return QStringLiteral("its host is longer than 255 characters in its ASCII form");
    default:
        return QStringLiteral("IDNA does not take its host: %1").arg(QString::fromUtf8(idn2_strerror(code)));
    }
}

// The name in Unicode that the ASCII form stands for; none where libidn2
// cannot read the form back.
std::optional<QString> unicodeName(const QByteArray& ascii)
{
    char* unicode = nullptr;
    if (idn2_to_unicode_8z8z(ascii.constData(), &unicode, 0) != IDN2_OK)
        return std::nullopt;
    const QString name = QString::fromUtf8(unicode);
    idn2_free(unicode);
    return name;
}

// The labels of the name that the ASCII form stands for, as IDNA maps them.
std::optional<QStringList> unicodeLabels(const QByteArray& ascii)
{
    const std::optional<QString> name = unicodeName(ascii);
    if (!name)
        return std::nullopt;
    return name->split(QLatin1Char('.'));
}

} // namespace

std::expected<QString, QString> idnaAsciiHost(QStringView host)
{
    // A character that shows as nothing (U+00AD, U+200B) IDNA drops, or
    // refuses; a blank it refuses (below).
    if (host.isEmpty())
        return std::unexpected(QStringLiteral("its host is empty"));
    if (const std::optional<char32_t> unseen = types::firstUnseenCharacter(host))
        return std::unexpected(unseenCharacterCause(*unseen));
    // Unicode 15.1 maps the capital sharp s to "ß" as its lower case, where
    // the table of libidn2 2.3 maps it to "ss": "FAẞ.de" names the domain
    // of "faß.de", not that of "fass.de".
    QString mapped = host.toString();
    mapped.replace(QChar(0x1E9E), QChar(0x00DF));
    const QByteArray utf8 = mapped.toUtf8();
    const Conversion ascii = toAscii(utf8, currentIdna);
    if (ascii.code != IDN2_OK)
        return std::unexpected(refusalCause(mapped, ascii.code));
    // libidn2 2.3 drops a character that the STD3 rules refuse ("h／r" is
    // "hr", "a b" is "ab") where it ought to refuse the name: a name that
    // reads otherwise without those rules held one.
    if (toAscii(utf8, IDN2_NONTRANSITIONAL) != ascii)
        return std::unexpected(refusalCause(mapped, IDN2_DISALLOWED));
    const std::optional<QStringList> labels = unicodeLabels(ascii.ascii);
    if (!labels)
        return std::unexpected(QStringLiteral("its host's ASCII form \"%1\" cannot be read back")
                                   .arg(QString::fromLatin1(ascii.ascii)));
    for (const QString& label : *labels) {
        if (const std::optional<QString> breach = contextRuleBreach(label))
            return std::unexpected(*breach);
    }
    return QString::fromLatin1(ascii.ascii);
}

std::optional<QString> asciiFormFault(QStringView host)
{
    for (const QStringView label : host.split(u'.')) {
        if (!label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive))
            continue;
        const QString ascii = label.toString().toLower();
        const std::optional<QString> unicode = unicodeName(ascii.toLatin1());
        if (!unicode || unicode->isEmpty())
            return QStringLiteral("its host's label \"%1\" is written as IDNA writes a name in Unicode and stands "
                                  "for none")
                .arg(label);
        const QString shown = types::withUnseenEscaped(*unicode);
        const std::expected<QString, QString> again = idnaAsciiHost(*unicode);
        if (!again)
            return QStringLiteral("its host's label \"%1\" stands for \"%2\", and %3").arg(label, shown, again.error());
        if (*again != ascii)
            return QStringLiteral("its host's label \"%1\" stands for \"%2\", which IDNA writes \"%3\"")
                .arg(label, shown, *again);
    }
    return std::nullopt;
}

} // namespace zentor::util
