/*
 * Tests of the path checks. plainStepsOf splits a relative path into its names as UTF-8 bytes, or
 * gives none when any part could be read differently by the system. The other predicates apply the
 * same rule to absolute paths, link targets, single file names and whether text converts to bytes
 * whole. withControlsEscaped is checked for how it shows such text. Each test walks a table of
 * cases under SCOPED_TRACE.
 */
#include "platform/path_steps.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

using namespace zentor::platform;

namespace {

// The NUL splits the text. A call taking a C string would stop at it, so the system would see only
// the part before.
QString withNul(const char* before, const char* after = "")
{
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

// A name of that many "n"s.
QString named(qsizetype bytes)
{
    // Each 'n' is one UTF-16 unit and one UTF-8 byte, so the count is characters and bytes alike.
    return QString(bytes, 'n');
}

// Names of 255 bytes, as many as given, and one of lastBytes (none for 0),
// between "/": 16 of them alone make 4,095 bytes, as long as a path may be.
QString pathOfNames(int names, qsizetype lastBytes)
{
    // With lastBytes 1, the 4,095 bytes of 16 names grow by "/n", two bytes, to 4,097.
    QStringList parts;
    for (int name = 0; name < names; ++name)
        parts.append(named(255));
    if (lastBytes > 0)
        parts.append(named(lastBytes));
    return parts.join('/');
}

} // namespace

// Only a path whose every part is a plain name gives steps, and they are the
// bytes its text says: nothing in them can end a name early or climb.
TEST(PathSteps, ArePlainNamesOnlyAndTheBytesOfTheText)
{
    // Length limits count UTF-8 bytes. 255 n's are accepted and 256 refused, and 128 copies of é
    // take 256 bytes and are refused though they are only 128 characters.
    const struct {
        const char* name;
        QString path;
        PathSteps steps; // empty: none
    } cases[] = {
        {.name = "one name", .path = "download", .steps = {"download"}},
        {.name = "names below", .path = "download/zentor-unpacked/a.zentor",
         .steps = {"download", "zentor-unpacked", "a.zentor"}},
        {.name = "a name beyond ASCII", .path = QString::fromUtf8("t\xc3\xa9l\xc3\xa9"),
         .steps = {"t\xc3\xa9l\xc3\xa9"}},
        {.name = "dots in a name", .path = "...", .steps = {"..."}},
        {.name = "a NUL after ..", .path = withNul(".."), .steps = {}},
        {.name = "NULs after .. twice", .path = withNul("..", "/..") + QChar(0), .steps = {}},
        {.name = "a NUL after .", .path = withNul("."), .steps = {}},
        {.name = "a NUL inside a name", .path = withNul("down", "load"), .steps = {}},
        {.name = "empty", .path = "", .steps = {}},
        {.name = "the folder itself", .path = ".", .steps = {}},
        {.name = "above", .path = "..", .steps = {}},
        {.name = "climbing", .path = "download/../..", .steps = {}},
        {.name = "a . part", .path = "./download", .steps = {}},
        {.name = "an empty part", .path = "download//a.zentor", .steps = {}},
        {.name = "a trailing /", .path = "download/", .steps = {}},
        {.name = "absolute", .path = "/download", .steps = {}},
        {.name = "a line break", .path = "download\n", .steps = {}},
        {.name = "a tab", .path = "a\tb", .steps = {}},
        {.name = "DEL", .path = "a\x7f", .steps = {}},
        {.name = "a C1 control", .path = QString("a") + QChar(0x85), .steps = {}},
        {.name = "a lone surrogate, no name of its own in bytes", .path = QString("a") + QChar(0xd800), .steps = {}},
        {.name = "a name as long as a name may be", .path = named(255), .steps = {named(255).toUtf8()}},
        {.name = "a name longer than a name may be", .path = named(256), .steps = {}},
        {.name = "a name longer in bytes than in characters",
         .path = QString(128, QChar(0xe9)),
         .steps = {}},
        {.name = "a path as long as a path may be", .path = pathOfNames(16, 0),
         .steps = QByteArray(pathOfNames(16, 0).toUtf8()).split('/')},
        {.name = "a path longer than a path may be", .path = pathOfNames(16, 1), .steps = {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<PathSteps> steps = plainStepsOf(test.path);
        // An empty list marks no steps, so those cases check only has_value. The others compare
        // the whole list, where order and bytes both count.
        if (test.steps.isEmpty())
            EXPECT_FALSE(steps.has_value());
        else
            EXPECT_EQ(steps, test.steps);
    }
}

TEST(PathSteps, ShowControlCharactersEscaped)
{
    // Each NUL shows as \x00 while the slash stays. In the next check, newline, DEL and the C1
    // character U+0085 become \x and two hex digits, and the third check shows non-ASCII letters
    // and "/" passing unchanged.
    EXPECT_EQ(withControlsEscaped(withNul("..", "/..") + QChar(0)), "..\\x00/..\\x00");
    EXPECT_EQ(withControlsEscaped("a\nb\x7f" + QString(QChar(0x85))), "a\\x0ab\\x7f\\x85");
    EXPECT_EQ(withControlsEscaped(QString::fromUtf8("t\xc3\xa9l\xc3\xa9/x")), QString::fromUtf8("t\xc3\xa9l\xc3\xa9/x"));
}

// Absolute paths and the targets of links are judged by the same rule, each
// for what it may hold besides: a path its "/" first, a target its "." and
// ".." parts, which the system follows from where the link lies.
TEST(PathSteps, AbsolutePathsAndLinkTargetsArePlainByTheSameRule)
{
    // The longest plain absolute path is "/", 15 names of 255 bytes and one of 254, with 15
    // slashes between them: 1 + 3,825 + 254 + 15 = 4,095 bytes. With 16 whole names it is 1 +
    // 4,080 + 15 = 4,096 bytes, and both forms refuse it.
    const struct {
        const char* name;
        QString path;
        bool plainPath;
        bool plainTarget;
    } cases[] = {
        {.name = "the root", .path = "/", .plainPath = true, .plainTarget = true},
        {.name = "names below the root", .path = "/opt/varo/app", .plainPath = true, .plainTarget = true},
        {.name = "relative", .path = "opt/varo", .plainPath = false, .plainTarget = true},
        {.name = "a climb", .path = "/opt/varo/../etc", .plainPath = false, .plainTarget = true},
        {.name = "only climbs", .path = "../..", .plainPath = false, .plainTarget = true},
        {.name = "a . part", .path = "/opt/./varo", .plainPath = false, .plainTarget = true},
        {.name = "an empty part", .path = "/opt//varo", .plainPath = false, .plainTarget = true},
        {.name = "empty", .path = "", .plainPath = false, .plainTarget = false},
        {.name = "a NUL after ..", .path = "/opt/" + withNul(".."), .plainPath = false, .plainTarget = false},
        {.name = "a control character", .path = "/opt/li\x01" "b", .plainPath = false, .plainTarget = false},
        {.name = "a name longer than a name may be", .path = "/opt/" + named(256), .plainPath = false,
         .plainTarget = false},
        {.name = "as long as a path may be", .path = "/" + pathOfNames(15, 254), .plainPath = true,
         .plainTarget = true},
        {.name = "longer than a path may be", .path = "/" + pathOfNames(16, 0), .plainPath = false,
         .plainTarget = false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(isPlainAbsolutePath(test.path), test.plainPath);
        // By these cases a relative path, a climb, a "." part or an empty part stops only an
        // absolute path. Empty text, a NUL, a control character or too many bytes stop both.
        EXPECT_EQ(isPlainLinkTarget(test.path), test.plainTarget);
    }
}

// A file name is one plain step; a path reaches the system whole when its
// bytes are its text, control characters and all.
TEST(PathSteps, TellAPlainFileNameAndAPathTheSystemGetsWhole)
{
    const struct {
        const char* name;
        QString text;
        bool plainFileName;
        bool whole;
    } cases[] = {
        {.name = "a file name", .text = "notes.txt", .plainFileName = true, .whole = true},
        {.name = "a hidden one", .text = ".notes.txt", .plainFileName = true, .whole = true},
        {.name = "a path", .text = "/home/me/notes.txt", .plainFileName = false, .whole = true},
        {.name = "empty", .text = "", .plainFileName = false, .whole = true},
        {.name = "the folder itself", .text = ".", .plainFileName = false, .whole = true},
        {.name = "above", .text = "..", .plainFileName = false, .whole = true},
        {.name = "a NUL", .text = withNul("notes.txt", ".zentor"), .plainFileName = false, .whole = false},
        {.name = "a line break", .text = "notes\n.txt", .plainFileName = false, .whole = true},
        {.name = "a lone surrogate", .text = QString("a") + QChar(0xd800), .plainFileName = false, .whole = false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(isPlainFileName(test.text), test.plainFileName);
        // By these cases, empty text, "." and ".." and even a line break reach the system whole. A
        // NUL, which would cut the text, and a lone surrogate, which has no UTF-8 form, do not.
        EXPECT_EQ(reachesTheSystemWhole(test.text), test.whole);
    }
}
