/*
 * Judges whether paths and names reach the system as exactly the place their text names, and
 * prepares them for messages and length limits. Each check converts the text once with
 * QFile::encodeName and examines those bytes. plainStepsOf is the core rule: it splits a relative
 * path into entry names that pass every check. The absolute-path, link-target and file-name checks
 * all reduce to it.
 */
#include "platform/path_steps.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <climits>

namespace zentor::platform {

namespace {

bool isControl(char32_t character)
{
    // The C0 controls, DEL and the C1 controls.
    return character < 0x20 || (character >= 0x7f && character < 0xa0);
}

// PATH_MAX counts the NUL that ends the path.
bool fitsAPath(const QByteArray& path)
{
    // Where PATH_MAX is 4096, a path of 4095 bytes fits and one of 4096 does not.
    return path.size() < PATH_MAX;
}

} // namespace

bool isEntryName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

bool holdsControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar character) { return isControl(character.unicode()); });
}

bool reachesTheSystemWhole(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // The decoded bytes must equal the text; otherwise the system would get another name.
    return !bytes.contains('\0') && QFile::decodeName(bytes) == path;
}

std::optional<PathSteps> plainStepsOf(const QString& relativePath)
{
    const QByteArray bytes = QFile::encodeName(relativePath);
    if (bytes.startsWith('/') || !fitsAPath(bytes) || QFile::decodeName(bytes) != relativePath ||
        holdsControlCharacter(relativePath))
        return std::nullopt;
    // split keeps empty parts, so "a//b" or a trailing "/" yields an empty step, which isEntryName
    // rejects.
    const PathSteps steps = bytes.split('/');
    for (const QByteArray& step : steps) {
        // Length is counted in bytes: a name of 128 two-byte characters is 256 bytes, over a
        // NAME_MAX of 255.
        if (!isEntryName(step) || step.size() > NAME_MAX)
            return std::nullopt;
    }
    return steps;
}

bool isPlainAbsolutePath(const QString& path)
{
    // "/" alone passes. "//a" fails, because its rest "/a" starts with '/'.
    return path.startsWith(QLatin1Char('/')) && fitsAPath(QFile::encodeName(path)) &&
           (path.size() == 1 || plainStepsOf(path.mid(1)));
}

bool isPlainLinkTarget(const QString& target)
{
    // Empty, "." and ".." parts are dropped so that only the real names are judged: "../x/./y" is
    // judged as "x/y".
    QStringList names = target.split(QLatin1Char('/'));
    names.removeAll(QString());
    names.removeAll(QStringLiteral("."));
    names.removeAll(QStringLiteral(".."));
    return !target.isEmpty() && fitsAPath(QFile::encodeName(target)) &&
           (names.isEmpty() || plainStepsOf(names.join(QLatin1Char('/'))));
}

bool isPlainFileName(const QString& name)
{
    const std::optional<PathSteps> steps = plainStepsOf(name);
    // Exactly one step, so "a/b" is refused.
    return steps && steps->size() == 1;
}

QString withControlsEscaped(const QString& path)
{
    QString shown;
    for (const QChar character : path) {
        if (isControl(character.unicode()))
            shown += QStringLiteral("\\x%1").arg(character.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += character;
    }
    return shown;
}

QString leadingPartWithin(const QString& fileName, qsizetype bytes)
{
    const QByteArray name = QFile::encodeName(fileName);
    if (name.size() <= bytes)
        return fileName;
    // name.at(bytes) exists because the name is longer than bytes. For "aé", encoded as 61 C3 A9
    // with a limit of 2, the byte A9 continues a character. end backs off to 1, and the result is
    // "a".
    qsizetype end = bytes;
    // Not within a character: a UTF-8 byte 10xxxxxx continues one.
    while (end > 0 && (static_cast<unsigned char>(name.at(end)) & 0xC0) == 0x80)
        --end;
    return QFile::decodeName(name.left(end));
}

} // namespace zentor::platform
