/*
 * Parses security-descriptor text of the form "O:...G:...D:...S:..." into a SecurityDescriptor and
 * writes it back. SecurityDescriptor::parse walks the text with one shared position index. At each
 * part tag it hands that index to parseAccount for owner and group, or to parseList for DACL and
 * SACL, and each moves it past what it consumed. parseList reads the list flags, cuts out each
 * parenthesized entry with entryEnd and gives its inside to parseEntry, which splits it with
 * fieldSeparators. Both rely on findOutsideQuotes, so quoted or nested condition text cannot end
 * an entry or a field early.
 */
#include "winsim/security_descriptor.h"

#include "winsim/access_rights.h"

#include <QStringList>
#include <QUuid>
#include <array>

namespace zentor::winsim {

namespace {

// Windows' codes for a malformed descriptor text, a malformed access list and
// a malformed account.
constexpr int invalidParameter = 87;
constexpr int invalidAcl = 1336;
constexpr int invalidSid = 1337;

constexpr std::array entryTypes{"A", "D", "OA", "OD", "AU", "AL", "OU", "OL", "ML",
                                "XA", "XD", "XU", "ZA", "RA", "SP", "TL", "FL"};
// Entry types that carry a condition or an attribute after the account.
constexpr std::array conditionalTypes{"XA", "XD", "XU", "ZA", "RA"};
constexpr std::array entryFlags{"CI", "OI", "NP", "IO", "ID", "SA", "FA", "TP", "CR"};
// Longest first, so that a flag is never taken for the start of a longer one.
constexpr std::array listFlags{"NO_ACCESS_CONTROL", "AI", "AR", "P"};

template <std::size_t N>
bool isOneOf(QStringView text, const std::array<const char*, N>& words)
{
    // Compares the whole text exactly and with case, so "a" does not match "A" and "O" does not
    // match "OA".
    for (const char* word : words) {
        if (text == QLatin1String(word))
            return true;
    }
    return false;
}

std::unexpected<SddlError> failure(int code, const QString& message)
{
    return std::unexpected(SddlError{code, message});
}

// True when `at` starts an upper-case O, G, D or S followed by a colon; the bounds check keeps a
// lone letter at the end of the text from counting as a tag.
bool isPartTag(const QString& text, int at)
{
    static const QString tags = QStringLiteral("OGDS");
    return at + 1 < text.size() && tags.contains(text[at]) && text[at + 1] == QLatin1Char(':');
}

bool isGuidField(const QString& text)
{
    if (text.isEmpty())
        return true;
    // An empty field means no object type; otherwise the field must be 36 characters, the length
    // of a GUID without braces, and QUuid must accept it.
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

bool areEntryFlags(const QString& text)
{
    // Flags are two-letter codes, so "OICI" is read as "OI" then "CI" and an odd length such as
    // "OIC" cannot be valid; an empty field passes.
    if (text.size() % 2 != 0)
        return false;
    for (int at = 0; at < text.size(); at += 2) {
        if (!isOneOf(QStringView(text).mid(at, 2), entryFlags))
            return false;
    }
    return true;
}

// The first position from `from` on where `found` holds for a character
// outside double quotes, given the depth of parentheses after it.
template <typename Found>
std::optional<int> findOutsideQuotes(const QString& text, int from, Found found)
{
    int depth = 0;
    bool quoted = false;
    for (int at = from; at < text.size(); ++at) {
        const QChar c = text[at];
        // A quote toggles the quoted state and is skipped before any depth counting, so
        // parentheses inside quoted text never change the depth.
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        // The depth passed in already counts this character: an opening parenthesis is seen at
        // depth 1 and its matching closing one at depth 0.
        if (found(c, depth))
            return at;
    }
    return std::nullopt;
}

// The positions of the field separators of an entry's inside: the semicolons
// outside the parentheses and quotes of a condition.
std::vector<int> fieldSeparators(const QString& inside)
{
    std::vector<int> separators;
    // Depth 0 means the semicolon is not inside a condition's parentheses, so a condition that
    // holds semicolons stays one field.
    const auto isSeparator = [](QChar c, int depth) { return c == QLatin1Char(';') && depth == 0; };
    for (auto at = findOutsideQuotes(inside, 0, isSeparator); at; at = findOutsideQuotes(inside, *at + 1, isSeparator))
        separators.push_back(*at);
    return separators;
}

std::expected<AccessControlEntry, SddlError> parseEntry(const QString& inside)
{
    const std::vector<int> separators = fieldSeparators(inside);
    // Five separators give the six plain fields and six give a seventh for the condition; in
    // "A;;GA;;;SY" they sit at 1, 2, 5, 6 and 7, giving fields A, "", GA, "", "", SY.
    if (separators.size() != 5 && separators.size() != 6)
        return failure(invalidAcl, QStringLiteral("An entry needs six fields: (%1)").arg(inside));
    QStringList fields;
    int start = 0;
    for (const int separator : separators) {
        fields << inside.mid(start, separator - start);
        start = separator + 1;
    }
    fields << inside.mid(start);

    AccessControlEntry entry;
    entry.type = fields[0];
    entry.flags = fields[1];
    entry.rights = fields[2];
    entry.objectType = fields[3];
    entry.inheritedObjectType = fields[4];
    entry.account = fields[5];
    if (fields.size() == 7)
        entry.condition = fields[6];

    // The checks run field by field in order, so the first bad field decides the error; only an
    // unknown account gives the account code instead of the list code.
    if (!isOneOf(QStringView(entry.type), entryTypes))
        return failure(invalidAcl, QStringLiteral("Unknown entry type: %1").arg(entry.type));
    if (!areEntryFlags(entry.flags))
        return failure(invalidAcl, QStringLiteral("Unknown entry flags: %1").arg(entry.flags));
    const auto mask = parseAccessRights(entry.rights);
    if (!mask)
        return failure(invalidAcl, QStringLiteral("Unknown rights: %1").arg(entry.rights));
    entry.mask = *mask;
    if (!isGuidField(entry.objectType) || !isGuidField(entry.inheritedObjectType))
        return failure(invalidAcl, QStringLiteral("Malformed object type in entry: (%1)").arg(inside));
    if (!isSecurityIdentifier(entry.account))
        return failure(invalidSid, QStringLiteral("Unknown account: %1").arg(entry.account));
    if (fields.size() == 7) {
        // A condition must be wrapped in its own parentheses and is allowed only on the types
        // listed in conditionalTypes.
        const bool enclosed = entry.condition.size() >= 2 && entry.condition.front() == QLatin1Char('(')
            && entry.condition.back() == QLatin1Char(')');
        if (!enclosed || !isOneOf(QStringView(entry.type), conditionalTypes))
            return failure(invalidAcl, QStringLiteral("Unexpected condition in entry: (%1)").arg(inside));
    }
    return entry;
}

// The end of the entry that opens at `open`: the position after its closing
// parenthesis; no value when it never closes.
std::optional<int> entryEnd(const QString& text, int open)
{
    // The search starts on the opening parenthesis, which raises the depth to 1, so the first
    // closing one that brings it back to 0 ends the entry; for "(A;;GA;;;SY)" opened at 0 the
    // closing one is at 11 and the result is 12.
    const auto closing =
        findOutsideQuotes(text, open, [](QChar c, int depth) { return c == QLatin1Char(')') && depth == 0; });
    if (!closing)
        return std::nullopt;
    return *closing + 1;
}

std::expected<AccessControlList, SddlError> parseList(const QString& text, int& at)
{
    AccessControlList list;
    bool matched = true;
    // Flags are read one after another until none matches, so "PAI" gives "P" and then "AI"; what
    // follows must be an entry or the next part tag.
    while (matched && at < text.size()) {
        matched = false;
        for (const char* flag : listFlags) {
            if (QStringView(text).mid(at).startsWith(QLatin1String(flag))) {
                list.flags += QLatin1String(flag);
                at += int(qstrlen(flag));
                matched = true;
                break;
            }
        }
    }
    while (at < text.size() && text[at] == QLatin1Char('(')) {
        const auto end = entryEnd(text, at);
        if (!end)
            return failure(invalidAcl, QStringLiteral("Unclosed entry at %1").arg(at));
        // The entry without its parentheses: starting one past the opening one, end - at - 2
        // characters, so with at 0 and end 12 that is positions 1 to 10.
        auto entry = parseEntry(text.mid(at + 1, *end - at - 2));
        if (!entry)
            return std::unexpected(entry.error());
        list.entries.push_back(std::move(*entry));
        at = *end;
    }
    if (list.isNull() && !list.entries.empty())
        return failure(invalidAcl, QStringLiteral("A null access list holds entries"));
    return list;
}

std::expected<QString, SddlError> parseAccount(const QString& text, int& at)
{
    int end = at;
    // The account runs to the next part tag or the end of the text, so in "O:BAG:SY" it is "BA"; a
    // dash as in "S-1-5-18" is no tag, so such an account is read whole.
    while (end < text.size() && !isPartTag(text, end))
        ++end;
    const QString account = text.mid(at, end - at);
    if (!isSecurityIdentifier(account))
        return failure(invalidSid, QStringLiteral("Unknown account: %1").arg(account));
    at = end;
    return account;
}

QString listText(const AccessControlList& list)
{
    QString text = list.flags;
    for (const AccessControlEntry& entry : list.entries)
        text += entry.toString();
    return text;
}

} // namespace

QString AccessControlEntry::toString() const
{
    QStringList fields{type, flags, rights, objectType, inheritedObjectType, account};
    if (!condition.isEmpty())
        fields << condition;
    return QLatin1Char('(') + fields.join(QLatin1Char(';')) + QLatin1Char(')');
}

bool AccessControlList::isNull() const
{
    return flags.contains(QLatin1String("NO_ACCESS_CONTROL"));
}

std::expected<SecurityDescriptor, SddlError> SecurityDescriptor::parse(const QString& text)
{
    SecurityDescriptor descriptor;
    int at = 0;
    while (at < text.size()) {
        // Text left after a list that is neither an entry nor a tag, such as the "X" in "D:PX",
        // fails here with the parameter code.
        if (!isPartTag(text, at))
            return failure(invalidParameter, QStringLiteral("Expected O:, G:, D: or S: at %1").arg(at));
        const QChar tag = text[at];
        at += 2;
        const auto twice = failure(invalidParameter, QStringLiteral("%1: given twice").arg(tag));
        if (tag == QLatin1Char('O') || tag == QLatin1Char('G')) {
            // A reference to the owner or group slot, so the duplicate check and the assignment
            // act on the same member.
            std::optional<QString>& account = tag == QLatin1Char('O') ? descriptor.owner : descriptor.group;
            if (account)
                return twice;
            auto parsed = parseAccount(text, at);
            if (!parsed)
                return std::unexpected(parsed.error());
            account = *parsed;
            continue;
        }
        std::optional<AccessControlList>& list = tag == QLatin1Char('D') ? descriptor.dacl : descriptor.sacl;
        if (list)
            return twice;
        auto parsed = parseList(text, at);
        if (!parsed)
            return std::unexpected(parsed.error());
        list = std::move(*parsed);
    }
    return descriptor;
}

QString SecurityDescriptor::toString() const
{
    QString text;
    if (owner)
        text += QStringLiteral("O:") + *owner;
    if (group)
        text += QStringLiteral("G:") + *group;
    if (dacl)
        text += QStringLiteral("D:") + listText(*dacl);
    if (sacl)
        text += QStringLiteral("S:") + listText(*sacl);
    return text;
}

bool SecurityDescriptor::appendAllowedEntry(quint32 mask, const QString& account)
{
    // A null DACL may hold no entries, and parseList would refuse the written text if it did.
    if (!dacl || dacl->isNull())
        return false;
    AccessControlEntry entry;
    entry.type = QStringLiteral("A");
    // The rights text is produced from the mask so toString writes the same rights the mask holds;
    // flags, object types and condition stay empty.
    entry.rights = formatAccessRights(mask);
    entry.mask = mask;
    entry.account = account;
    dacl->entries.push_back(std::move(entry));
    return true;
}

} // namespace zentor::winsim
