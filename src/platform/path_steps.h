#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zentor::platform {

// A path below a folder as the names the system is given on the way down,
// one per folder and the last for the entry itself, each in the file
// system's bytes. A path is converted once: what is judged of it is what the
// system gets, so that a NUL, which the system takes for the end of a name,
// can never make ".." of a name that was judged to be none.
using PathSteps = QList<QByteArray>;

// Whether the bytes name an entry of a folder: not empty, "." or "..", and
// no "/" or NUL in them.
bool isEntryName(const QByteArray& name);

// The steps of a relative path that names its place plainly, one place that
// the system takes as it stands: each part an entry name without control
// characters and no longer than a name may be (NAME_MAX bytes), the whole no
// longer than a path may be (PATH_MAX with its end), and its bytes read back
// as the very text. Nothing for any other path: absolute, with an empty, "."
// or ".." part, with a control character, too long, or one whose bytes would
// name another place than its text does.
std::optional<PathSteps> plainStepsOf(const QString& relativePath);

// Whether an absolute path names its place plainly: "/" itself, or "/" and a
// path below it that plainStepsOf takes, the whole no longer than a path may be.
bool isPlainAbsolutePath(const QString& path);

// Whether the target of a link names its place plainly, as plainStepsOf
// judges a path, but for what a target may hold besides: a "/" first, and
// "." and ".." parts (which the system follows from where the link lies).
bool isPlainLinkTarget(const QString& target);
// Whether the text names one entry of a folder plainly (plainStepsOf gives
// it one step): a file name as the system gets it, with no control character,
// no "/", and neither empty, "." nor "..".
bool isPlainFileName(const QString& name);

// Whether the text holds a control character: U+0000 to U+001F, U+007F (DEL)
// or U+0080 to U+009F. No plain name holds one (plainStepsOf).
bool holdsControlCharacter(const QString& text);

// Whether the system, given the path's bytes, gets the very path the text
// names: no NUL, which would end it there, and bytes that read back as the
// text (a lone UTF-16 surrogate, say, would be written as "?").
bool reachesTheSystemWhole(const QString& path);

// The longest beginning of the file name whose bytes, as the system gets
// them, are no more than so many, ended where a character ends: a name that
// another is built around (".<name>.<digits>.part") is cut so, to fit the
// length a name may have.
QString leadingPartWithin(const QString& fileName, qsizetype bytes);

// The path for a message: each control character (a NUL, a line break, ...)
// as "\xNN", so that the text shows where the path holds one and cannot cut
// or break the line it is shown in.
QString withControlsEscaped(const QString& path);

} // namespace zentor::platform
