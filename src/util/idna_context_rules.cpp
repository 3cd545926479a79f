/*
 * Checks one label against the context rules. The label is decoded to code points, and each
 * special character is tested against its neighbours or against the whole label. The first breach
 * ends the scan with a clause built by heldOnlyWhere. The digit-mixing test runs only after the
 * scan, so a positional breach is reported before it.
 */
#include "util/idna_context_rules.h"

#include "types/shown_characters.h"

#include <QChar>
#include <QVector>

#include <algorithm>

namespace zentor::util {

namespace {

constexpr char32_t middleDot = 0x00B7;
constexpr char32_t greekKeraia = 0x0375;
constexpr char32_t hebrewGeresh = 0x05F3;
constexpr char32_t hebrewGershayim = 0x05F4;
constexpr char32_t katakanaMiddleDot = 0x30FB;

bool isArabicIndicDigit(char32_t code)
{
    return code >= 0x0660 && code <= 0x0669;
}

bool isExtendedArabicIndicDigit(char32_t code)
{
    return code >= 0x06F0 && code <= 0x06F9;
}

// A position outside the label counts as not of the script, so a keraia at the end or a geresh at
// the start breaks its rule without reading past the label.
bool isOfScript(const QVector<uint>& codes, qsizetype at, QChar::Script script)
{
    return at >= 0 && at < codes.size() && QChar::script(codes.at(at)) == script;
}

QString heldOnlyWhere(char32_t code, const QString& where)
{
    return QStringLiteral("its host holds \"%1\" (%2), which a host name holds only %3")
        .arg(QString::fromUcs4(&code, 1), types::unicodeNotation(code), where);
}

} // namespace

std::optional<QString> contextRuleBreach(QStringView label)
{
    const QVector<uint> codes = label.toUcs4();
    const auto holds = [&codes](auto test) { return std::any_of(codes.cbegin(), codes.cend(), test); };
    for (qsizetype at = 0; at < codes.size(); ++at) {
        const char32_t code = codes.at(at);
        switch (code) {
        case middleDot:
            // The bounds are tested before the neighbours are read: "l·l" passes, while "·l", "l·"
            // and "L·L" fail, since only the lower-case "l" is compared.
            if (at == 0 || at + 1 == codes.size() || codes.at(at - 1) != U'l' || codes.at(at + 1) != U'l')
                return heldOnlyWhere(code, QStringLiteral("between two \"l\" (\"l\u00B7l\")"));
            break;
        case greekKeraia:
            if (!isOfScript(codes, at + 1, QChar::Script_Greek))
                return heldOnlyWhere(code, QStringLiteral("before a Greek letter"));
            break;
        case hebrewGeresh:
        case hebrewGershayim:
            if (!isOfScript(codes, at - 1, QChar::Script_Hebrew))
                return heldOnlyWhere(code, QStringLiteral("after a Hebrew letter"));
            break;
        case katakanaMiddleDot:
            // The whole label is searched, before and after the dot alike: "ア・イ" passes, "a・b"
            // fails.
            if (!holds([](uint each) {
                    const QChar::Script script = QChar::script(each);
                    return script == QChar::Script_Hiragana || script == QChar::Script_Katakana
                        || script == QChar::Script_Han;
                }))
                return heldOnlyWhere(code, QStringLiteral("in a label that holds Hiragana, Katakana or Han"));
            break;
        default:
            break;
        }
    }
    // Either kind of digits alone passes; both kinds anywhere in the same label fail, wherever
    // they stand.
    if (holds(isArabicIndicDigit) && holds(isExtendedArabicIndicDigit))
        return QStringLiteral("its host mixes the Arabic-Indic digits (U+0660 to U+0669) with the extended ones "
                              "(U+06F0 to U+06F9) in one label");
    return std::nullopt;
}

} // namespace zentor::util
