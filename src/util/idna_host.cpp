#include "util/idna_host.h"

#include "types/shown_characters.h"

#include <QByteArray>

#include <idn2.h>

namespace zentor::util {

namespace {

std::optional<QByteArray> toAscii(const QByteArray& utf8, int flags)
{
    char* ascii = nullptr;
    if (idn2_to_ascii_8z(utf8.constData(), &ascii, flags) != IDN2_OK)
        return std::nullopt;
    QByteArray result(ascii);
    idn2_free(ascii);
    return result;
}

} // namespace

std::optional<QString> idnaAsciiHost(QStringView host)
{
    // A character that shows as nothing (U+00AD, U+200B) IDNA drops, or
    // refuses; a blank it refuses (below); a NUL would end the text early.
    if (host.isEmpty() || host.contains(QChar(0)) || types::firstUnshownCharacter(host))
        return std::nullopt;
    const QByteArray utf8 = host.toUtf8();
    const std::optional<QByteArray> ascii = toAscii(utf8, IDN2_NONTRANSITIONAL | IDN2_USE_STD3_ASCII_RULES);
    // libidn2 2.3 drops a character that the STD3 rules refuse ("h／r" is
    // "hr", "a b" is "ab") where it ought to refuse the name: a name that
    // reads otherwise without those rules held one.
    if (!ascii || toAscii(utf8, IDN2_NONTRANSITIONAL) != ascii)
        return std::nullopt;
    return QString::fromLatin1(*ascii);
}

} // namespace zentor::util
