/*
 * Tests writing and reading simulated shell link files. writeShellLink stores a ShellLink as a
 * marked text file, and readShellLink returns it or an error that tells a missing path, an
 * unreadable one and a file that is not a link apart. Fields holding line breaks are refused with
 * EINVAL before any file is created.
 */
#include "winsim/shell_link.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace zentor::winsim;

namespace {

// Creates or truncates the file. A failed open is a fatal assertion, which only returns from this
// helper, so the calling test goes on.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

TEST(ShellLink, ReadsBackWhatItWrote)
{
    QTemporaryDir folder;
    // Cases cover spaces and = in the target, an empty working directory or icon, non-ASCII text
    // and a negative icon index.
    const ShellLink links[] = {
        {"/opt/Suite/App Main.exe", "/opt/Suite", "/opt/Suite/app.ico", 3},
        {"C:/Program Files/Suite/a=b.exe", "C:/Program Files/Suite", "", 0},
        {QString::fromUtf8("/opt/Süite/☃.exe"), "", "/icons/x.ico", -2},
    };
    for (const ShellLink& link : links) {
        const QString path = folder.filePath("App.lnk");
        ASSERT_TRUE(writeShellLink(path, link));
        // Every case writes the same path, so each write must fully replace the previous link.
        EXPECT_EQ(readShellLink(path), link);
    }
}

TEST(ShellLink, IsASmallTextFileMarkedByItsFirstLine)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("App.lnk");
    // The braces give target, working directory, icon path and icon index, in the order the
    // expected text shows.
    ASSERT_TRUE(writeShellLink(path, {"/opt/app", "/opt", "/opt/app.ico", 1}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The exact bytes are a marker line, then one key=value line per field in fixed order, each
    // ending in a newline.
    EXPECT_EQ(file.readAll(), "[zentor shell link 1]\n"
                              "target=/opt/app\n"
                              "working-directory=/opt\n"
                              "icon=/opt/app.ico\n"
                              "icon-index=1\n");
}

TEST(ShellLink, TellsWhatStandsThereInsteadOfALink)
{
    QTemporaryDir folder;
    // A directory named like a link must read as Unreadable, not Missing.
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.lnk"));
    // A file counts as NotALink when it lacks the marker, stops after it, lacks the last newline,
    // has a non-numeric index or has keys out of order.
    const struct {
        const char* name;
        std::optional<QByteArray> contents;
        ShellLinkError error;
    } cases[] = {
        {.name = "missing.lnk", .contents = std::nullopt, .error = ShellLinkError::Missing},
        {.name = "folder.lnk", .contents = std::nullopt, .error = ShellLinkError::Unreadable},
        {.name = "plain.lnk", .contents = QByteArray("just some text\n"), .error = ShellLinkError::NotALink},
        {.name = "empty.lnk", .contents = QByteArray(), .error = ShellLinkError::NotALink},
        {.name = "marker-only.lnk", .contents = QByteArray("[zentor shell link 1]\n"),
         .error = ShellLinkError::NotALink},
        {.name = "unended.lnk",
         .contents = QByteArray("[zentor shell link 1]\ntarget=/a\nworking-directory=\nicon=\nicon-index=0"),
         .error = ShellLinkError::NotALink},
        {.name = "bad-index.lnk",
         .contents = QByteArray("[zentor shell link 1]\ntarget=/a\nworking-directory=\nicon=\nicon-index=x\n"),
         .error = ShellLinkError::NotALink},
        {.name = "reordered.lnk",
         .contents = QByteArray("[zentor shell link 1]\nworking-directory=\ntarget=/a\nicon=\nicon-index=0\n"),
         .error = ShellLinkError::NotALink},
    };
    for (const auto& test : cases) {
        const QString path = folder.filePath(test.name);
        // Cases without contents write nothing, so the path is either absent or the directory made
        // above.
        if (test.contents)
            writeFile(path, *test.contents);
        const auto read = readShellLink(path);
        ASSERT_FALSE(read.has_value()) << test.name;
        EXPECT_EQ(read.error(), test.error) << test.name;
    }
}

TEST(ShellLink, RefusesFieldsWithLineBreaksAndWritesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("App.lnk");
    // Each link puts a line feed or carriage return in a different field.
    for (const ShellLink& link : {ShellLink{"/a\n/b", "", "", 0}, ShellLink{"/a", "/x\r", "", 0},
                                  ShellLink{"/a", "", "/i\n", 0}}) {
        const auto written = writeShellLink(path, link);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), EINVAL);
        // The same path is checked after every refusal, so no earlier attempt may have left a file
        // either.
        EXPECT_FALSE(QFile::exists(path));
    }
}
