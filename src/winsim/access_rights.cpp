/*
 * Converts the rights field of a security-descriptor entry between text and a 32-bit mask, and
 * recognises account names. Parsing takes either a number, decimal or "0x" hexadecimal, or a run
 * of two-letter codes looked up among single rights, then combined ones, and ORs their masks
 * together. Formatting writes only single-right letters and falls back to hexadecimal. Account
 * names match a fixed alias list or a SID pattern.
 */
#include "winsim/access_rights.h"

#include <QRegularExpression>
#include <array>
#include <limits>

namespace zentor::winsim {

namespace {

struct RightLetters {
    const char* letters;
    quint32 mask;
};

// The rights with a letter pair of their own, in ascending bit order: the
// order in which a mask is written.
constexpr std::array singleRights{
    RightLetters{"CC", 0x00000001}, RightLetters{"DC", 0x00000002}, RightLetters{"LC", 0x00000004},
    RightLetters{"SW", 0x00000008}, RightLetters{"RP", 0x00000010}, RightLetters{"WP", 0x00000020},
    RightLetters{"DT", 0x00000040}, RightLetters{"LO", 0x00000080}, RightLetters{"CR", 0x00000100},
    RightLetters{"SD", 0x00010000}, RightLetters{"RC", 0x00020000}, RightLetters{"WD", 0x00040000},
    RightLetters{"WO", 0x00080000}, RightLetters{"GA", 0x10000000}, RightLetters{"GX", 0x20000000},
    RightLetters{"GW", 0x40000000}, RightLetters{"GR", 0x80000000},
};

// Letter pairs that stand for several rights, or for rights of one kind of
// object; read, never written.
constexpr std::array combinedRights{
    RightLetters{"FA", 0x001f01ff}, RightLetters{"FR", 0x00120089}, RightLetters{"FW", 0x00120116},
    RightLetters{"FX", 0x001200a0}, RightLetters{"KA", 0x000f003f}, RightLetters{"KR", 0x00020019},
    RightLetters{"KW", 0x00020006}, RightLetters{"KX", 0x00020019}, RightLetters{"NR", 0x00000002},
    RightLetters{"NW", 0x00000001}, RightLetters{"NX", 0x00000004},
};

// The accounts that have a two-letter alias.
constexpr std::array sidAliases{
    "AA", "AC", "AN", "AO", "AP", "AS", "AU", "BA", "BG", "BO", "BU", "CA", "CD", "CG", "CN", "CO",
    "CY", "DA", "DC", "DD", "DG", "DU", "EA", "ED", "EK", "ER", "ES", "HA", "HI", "IS", "IU", "KA",
    "LA", "LG", "LS", "LU", "LW", "ME", "MP", "MU", "NO", "NS", "NU", "OW", "PA", "PO", "PS", "PU",
    "RA", "RC", "RD", "RE", "RM", "RO", "RS", "RU", "SA", "SI", "SO", "SS", "SU", "SY", "UD", "WD",
    "WR",
};

std::optional<quint32> lettersMask(QStringView letters)
{
    for (const auto& right : singleRights) {
        // No pair sits in both tables, so the order of the two searches does not change the
        // result.
        if (letters == QLatin1String(right.letters))
            return right.mask;
    }
    for (const auto& right : combinedRights) {
        if (letters == QLatin1String(right.letters))
            return right.mask;
    }
    return std::nullopt;
}

std::optional<quint32> numericMask(const QString& text)
{
    bool ok = false;
    // Only the "0x" prefix selects base 16; a lone leading 0 is read as decimal, so "010" is 10.
    const qulonglong value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
        ? text.mid(2).toULongLong(&ok, 16)
        : text.toULongLong(&ok, 10);
    // toULongLong takes signs and blanks that a rights field never holds.
    if (!ok || text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('-')) || text.contains(QLatin1Char(' '))
        || value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return quint32(value);
}

} // namespace

std::optional<quint32> parseAccessRights(const QString& text)
{
    // A leading digit picks the numeric form: "0x1f" and "983551" go to numericMask, while "FA"
    // goes to the letter pairs.
    if (!text.isEmpty() && text.front().isDigit())
        return numericMask(text);
    // An odd length cannot split into pairs, so "RPW" fails; an empty text skips the loop and
    // gives 0.
    if (text.size() % 2 != 0)
        return std::nullopt;
    quint32 mask = 0;
    for (qsizetype at = 0; at < text.size(); at += 2) {
        const auto letters = lettersMask(QStringView(text).mid(at, 2));
        if (!letters)
            return std::nullopt;
        // Repeated or overlapping pairs just OR again: "RPRP" gives 0x10.
        mask |= *letters;
    }
    return mask;
}

QString formatAccessRights(quint32 mask)
{
    QString letters;
    quint32 covered = 0;
    for (const auto& right : singleRights) {
        if (mask & right.mask) {
            letters += QLatin1String(right.letters);
            covered |= right.mask;
        }
    }
    // Any bit without a letter pair of its own makes the whole mask hexadecimal: 0x210 gives
    // "0x210", not a partial run of letters. A mask of 0 gives an empty string.
    if (covered != mask)
        return QStringLiteral("0x") + QString::number(mask, 16);
    return letters;
}

bool isSecurityIdentifier(const QString& text)
{
    // Aliases match exactly, uppercase only.
    for (const char* alias : sidAliases) {
        if (text == QLatin1String(alias))
            return true;
    }
    // Revision 1, an authority (decimal or 48-bit hexadecimal) and up to 15
    // sub-authorities of 32 bits.
    static const QRegularExpression form(
        QStringLiteral("^S-1-(?:[0-9]{1,15}|0x[0-9A-Fa-f]{1,12})((?:-[0-9]{1,10}){0,15})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    // Group 1 holds the sub-authorities with their hyphens; the split drops the empty first piece.
    // Ten digits can exceed 32 bits, so a value such as 4294967296 is refused here.
    const QStringList subAuthorities = match.captured(1).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    for (const QString& subAuthority : subAuthorities) {
        if (subAuthority.toULongLong() > std::numeric_limits<quint32>::max())
            return false;
    }
    return true;
}

} // namespace zentor::winsim
