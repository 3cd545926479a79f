/*
 * Checks the issue texts of the content checks, one package per row with only the check under test
 * enabled, so each row's messages are the whole output of that check. Rows start from the
 * fixture's passing payload and change one thing: extra files, an edited meta/sha2sums, a
 * rewritten meta/package, a chosen file name, or symlinks. The helpers build meta/package text
 * with one key left out and edited checksum lists; the loop at the end writes each row's package
 * into its own folder, signs it and compares the verifier's whole result.
 */
#include "verify_fixture.h"

#include <gtest/gtest.h>

using namespace verifytest;

namespace {

// Holds two bytes "MZ" in every payload here; the Installed-Size: 2 line below and the sha2sums
// lines built from it both depend on that content.
const QString toolPath = QStringLiteral("data/InstallDirectory/bin/tool.exe");

// meta/package as validPayload() writes it, with one key left out and
// further lines added.
QString metaPackageText(const QString& leftOut, const QStringList& extraLines = {})
{
    // Installed-Size is 2 because the only data file holds two bytes; each key appears once, so
    // leaving one out removes a single line.
    QStringList lines{"Name: sample",          "Version: 1.0.0",
                      "Architecture: any",     "Title[en]: sample",
                      "Maintainers: Test Maintainer <test@example.com>", "Installed-Size: 2"};
    // A line goes when it starts with the key and a colon: "Title[en]" removes "Title[en]: sample"
    // and nothing else. The colon keeps a key from matching a longer key that begins with it; an
    // empty leftOut tests for a leading ":" and keeps all six lines.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const QString& line) { return line.startsWith(leftOut + ":"); }),
                lines.end());
    // Extra lines follow the kept ones and the text ends in a newline, so metaPackageText("Name")
    // gives five lines, each ending in '\n'.
    return (lines + extraLines).join('\n') + '\n';
}

PayloadBuilder payloadWithMeta(const QString& metaText)
{
    // Both overloads add the same two-byte data file, so only meta/package sets these payloads
    // apart and the size check still counts 2 bytes.
    return PayloadBuilder().metaPackage(metaText).add(toolPath, "MZ");
}

PayloadBuilder payloadWithMeta(const MetaPackage& description)
{
    // The description form is used where a field takes a chosen value; the text form where a key
    // has to be absent.
    return PayloadBuilder().metaPackage(description).add(toolPath, "MZ");
}

// validPayload() with its computed meta/sha2sums edited.
PayloadBuilder withEditedSha2sums(const std::function<QString(QString)>& edit)
{
    // Starts from the passing payload, so the edited list is the row's only fault.
    PayloadBuilder payload = validPayload();
    // The edit receives the list the builder would write, and its result is stored as
    // meta/sha2sums in its place; appending one line, for instance, lists a file the package
    // lacks.
    return payload.sha2sums(edit(payload.computedSha2sums()));
}

QString sha2sumsLine(const QString& path, const QByteArray& content)
{
    // The swap row below replaces a line built here inside the builder's computed list, so this
    // layout (path, colon, space, hex SHA-256, newline) has to equal the builder's for the replace
    // to find anything.
    return path + ": " + PayloadBuilder::sha256Hex(content) + "\n";
}

// One row per issue text; an empty messages list means the check must report nothing for that
// payload.
struct ContentsCase {
    // Printed by SCOPED_TRACE, so a failing row names itself in the test output.
    const char* what;
    // In the symlink rows a target is followed from the link's folder, with backslashes as
    // separators, and through the package's own links in any letter case: with d1/d2/up pointing
    // to "..", the target d1/d2/up/../../outside.txt reaches d1, then the tree's top, then leaves
    // it. A ".." after a name that is none of the package's links is refused, as another package's
    // link could stand there, while leading "./" and "../" before any name pass.
    PayloadBuilder payload;
    // Both the check enabled in verifierWithOnly and the one the expected Issue carries. One
    // payload can sit under two checks: with Installed-Size left out, PackageMetadata reports it
    // missing while PackageSize reports the actual 2 bytes as differing; a payload with no data
    // file passes PackageSize.
    int check; // the only check that runs
    QStringList messages;
    // Only the PackageName rows set it. "sample_1.0_any" differs from 1.0.0 in its version text;
    // the convention admits "win32-release-amd64" as an architecture in the name, which then
    // differs from "any", but not "win32-release-arm64", which fails the format itself although
    // meta/package may carry it for the parser.
    QString fileName = validFileName();
};

} // namespace

// One package per issue text; only the check under test runs, so each row
// shows exactly what that check finds.
TEST(VerifyTool, ReportsEachContentsIssue)
{
    // Never added to any payload: listing it draws both "doesn't contain" and a digest message for
    // the same path, and the count message only when the number of listed files no longer equals
    // the number present.
    const QString ghost = QStringLiteral("data/InstallDirectory/ghost.dll");
    // Past the 256 bytes QuaZip's own name getter reads.
    const QString longName = "docs/" + QString(295, QLatin1Char('n'));
    // A path is refused when it has a ".", ".." or empty component, a backslash, a colon, a
    // leading slash, a symlink flag, or a spelling that equals another path's but for letter case,
    // in which case both spellings are reported. It is also refused when its component under
    // data/InstallDirectory is one of the package manager's own names in any case, such as "TMP"
    // or "zentor.registry"; "tmpfile" and "tmp" under another key pass. A missing meta/sha2sums is
    // reported before a missing meta/package.
    const ContentsCase cases[] = {
        // Files list
        {.what = "file outside the three folders", .payload = validPayload().add("docs/readme.txt", "x"),
         .check = VerifyTool::FilesList, .messages = {"Invalid package structure at docs/readme.txt"}},
        {.what = "unknown meta file", .payload = validPayload().add("meta/extra.txt", "x"),
         .check = VerifyTool::FilesList, .messages = {"Wrong file for meta folder: extra.txt"}},
        {.what = "scripts and data in any depth", .payload = validPayload().add("scripts/x", "x").add("data/a/b", "x"),
         .check = VerifyTool::FilesList, .messages = {}},
        {.what = "parent component", .payload = validPayload().add("data/InstallDirectory/../../evil.exe", "x"),
         .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at data/InstallDirectory/../../evil.exe"}},
        {.what = "current component", .payload = validPayload().add("data/./x", "x"), .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at data/./x"}},
        {.what = "empty component", .payload = validPayload().add("data//x", "x"), .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at data//x"}},
        {.what = "backslash", .payload = validPayload().add("data/InstallDirectory\\x", "x"),
         .check = VerifyTool::FilesList, .messages = {"Invalid package structure at data/InstallDirectory\\x"}},
        {.what = "colon", .payload = validPayload().add("data/InstallDirectory/C:x", "x"),
         .check = VerifyTool::FilesList, .messages = {"Invalid package structure at data/InstallDirectory/C:x"}},
        {.what = "leading slash", .payload = validPayload().add("/data/x", "x"), .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at /data/x"}},
        {.what = "entry flagged as a symbolic link",
         .payload = validPayload().symlinkEntry("data/InstallDirectory/link", "/etc"), .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at data/InstallDirectory/link"}},
        {.what = "paths equal but for letter case",
         .payload =
             validPayload().add("data/InstallDirectory/README.txt", "a").add("data/InstallDirectory/readme.txt", "b"),
         .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at data/InstallDirectory/README.txt",
                      "Invalid package structure at data/InstallDirectory/readme.txt"}},
        {.what = "meta file equal to another but for letter case", .payload = validPayload().add("meta/Package", "x"),
         .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at meta/Package", "Invalid package structure at meta/package"}},
        {.what = "folders equal but for letter case",
         .payload = validPayload().add("data/InstallDirectory/Bin/a", "a").add("data/InstallDirectory/bin/a", "b"),
         .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at data/InstallDirectory/Bin/a",
                      "Invalid package structure at data/InstallDirectory/bin/a"}},
        {.what = "files on zentor's own places",
         .payload = validPayload()
                        .add("data/InstallDirectory/zentor.registry", "x")
                        .add("data/InstallDirectory/zentor.registry-wal", "x")
                        .add("data/InstallDirectory/zentor.registry.readable", "x")
                        .add("data/InstallDirectory/TMP/uninstalled/a", "x")
                        .add("data/InstallDirectory/tmpfile", "x")
                        .add("data/WindowsDevicesMetadata/tmp/a", "x"),
         .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at data/InstallDirectory/TMP/uninstalled/a, where no package may "
                      "put anything: \"TMP\" is the package manager's own (the installation's temporary folder)",
                      "Invalid package structure at data/InstallDirectory/zentor.registry, where no package may put "
                      "anything: \"zentor.registry\" is the package manager's own (the installation's registry)",
                      "Invalid package structure at data/InstallDirectory/zentor.registry-wal, where no package may "
                      "put anything: \"zentor.registry-wal\" is the package manager's own (a file it keeps beside "
                      "the installation's registry)",
                      "Invalid package structure at data/InstallDirectory/zentor.registry.readable, where no package "
                      "may put anything: \"zentor.registry.readable\" is the package manager's own (the registry's "
                      "copy that other users read)"}},
        {.what = "300-byte name", .payload = validPayload().add(longName, "x"), .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at " + longName}},
        // No file name of the machines that packages are built for holds one,
        // nor does the installation journal record one: the name is shown
        // with it escaped.
        {.what = "control characters in names",
         .payload = validPayload()
                        .add("data/InstallDirectory/a\x01" "b.txt", "x")
                        .add("data/InstallDirectory/tab\tname", "x")
                        .add("data/InstallDirectory/del\x7f", "x")
                        .add("scripts/next\u0085line", "x")
                        .add("meta/\x1b[2J", "x"),
         .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at data/InstallDirectory/a\\x01b.txt, which holds a control character",
                      "Invalid package structure at data/InstallDirectory/del\\x7f, which holds a control character",
                      "Invalid package structure at data/InstallDirectory/tab\\x09name, which holds a control "
                      "character",
                      "Invalid package structure at meta/\\x1b[2J, which holds a control character",
                      "Invalid package structure at scripts/next\\x85line, which holds a control character"}},
        // A name shows as written or is refused: U+202E would show the first
        // as "aexe.txt", U+2028 breaks the line that names the second, the
        // others show as nothing. Each is escaped in the message.
        {.what = "format, separator, invisible, private-use and unassigned characters in names",
         .payload = validPayload()
                        .add("data/InstallDirectory/a\u202Etxt.exe", "x")
                        .add("data/InstallDirectory/line\u2028break", "x")
                        .add("data/InstallDirectory/para\u2029graph", "x")
                        .add("data/InstallDirectory/zero\u200Bwidth", "x")
                        .add("data/InstallDirectory/soft\u00ADhyphen", "x")
                        .add("data/InstallDirectory/bom\uFEFF", "x")
                        .add("data/InstallDirectory/tag\U000E0041", "x")
                        .add("meta/hangul\u3164filler", "x")
                        .add("scripts/private\uE000use", "x")
                        .add("scripts/unassigned\u0378", "x"),
         .check = VerifyTool::FilesList,
         .messages = {"Invalid package structure at data/InstallDirectory/a\\u202etxt.exe, which holds a character "
                      "that does not show as it is written (U+202E)",
                      "Invalid package structure at data/InstallDirectory/bom\\ufeff, which holds a character that "
                      "does not show as it is written (U+FEFF)",
                      "Invalid package structure at data/InstallDirectory/line\\u2028break, which holds a character "
                      "that does not show as it is written (U+2028)",
                      "Invalid package structure at data/InstallDirectory/para\\u2029graph, which holds a character "
                      "that does not show as it is written (U+2029)",
                      "Invalid package structure at data/InstallDirectory/soft\\xadhyphen, which holds a character "
                      "that does not show as it is written (U+00AD)",
                      "Invalid package structure at data/InstallDirectory/tag\\U000e0041, which holds a character "
                      "that does not show as it is written (U+E0041)",
                      "Invalid package structure at data/InstallDirectory/zero\\u200bwidth, which holds a character "
                      "that does not show as it is written (U+200B)",
                      "Invalid package structure at meta/hangul\\u3164filler, which holds a character that does not "
                      "show as it is written (U+3164)",
                      "Invalid package structure at scripts/private\\ue000use, which holds a character that does not "
                      "show as it is written (U+E000)",
                      "Invalid package structure at scripts/unassigned\\u0378, which holds a character that does not "
                      "show as it is written (U+0378)"}},
        // Letters of any script, marks, symbols beyond the first plane and
        // Unicode's blanks show as they are.
        {.what = "names in any script",
         .payload = validPayload()
                        .add("data/InstallDirectory/Program Files/\u65E5\u672C\u8A9E/caf\u00E9 e\u0301.txt", "x")
                        .add("data/InstallDirectory/wide\u3000blank \u00A0\U0001F600\u2192.txt", "x")
                        .add("scripts/\u0627\u0644\u0639\u0631\u0628\u064A\u0629", "x"),
         .check = VerifyTool::FilesList, .messages = {}},
        {.what = "no meta/sha2sums", .payload = validPayload().withoutSha2sums(), .check = VerifyTool::FilesList,
         .messages = {"meta/sha2sums file is missing"}},
        {.what = "neither required meta file", .payload = PayloadBuilder().withoutSha2sums().add(toolPath, "MZ"),
         .check = VerifyTool::FilesList, .messages = {"meta/sha2sums file is missing", "meta/package file is missing"}},
        // Checksum files
        {.what = "meta/sha2sums lists itself",
         .payload = withEditedSha2sums([](QString text) { return text + sha2sumsLine("meta/sha2sums", "x"); }),
         .check = VerifyTool::ChecksumFiles,
         .messages = {"Expected amount of files in meta/sha2sums is not the same as actual"}},
        {.what = "listed file is absent",
         .payload = withEditedSha2sums([&](QString text) { return text + sha2sumsLine(ghost, "ghost"); }),
         .check = VerifyTool::ChecksumFiles,
         .messages = {"Expected amount of files in meta/sha2sums is not the same as actual",
                      "Package doesn't contain " + ghost,
                      "Checksum for file " + ghost + " differs from expected in meta/sha2sums"}},
        {.what = "wrong digest",
         .payload = withEditedSha2sums([](QString text) {
                        // Swapping the digest of "MZ" for that of "MZ!" keeps the number of lines,
                        // so no count message appears, only the digest message for toolPath.
                        return text.replace(PayloadBuilder::sha256Hex("MZ"), PayloadBuilder::sha256Hex("MZ!"));
                    }),
         .check = VerifyTool::ChecksumFiles,
         .messages = {"Checksum for file " + toolPath + " differs from expected in meta/sha2sums"}},
        {.what = "absent file listed in place of a present one",
         .payload = withEditedSha2sums([&](QString text) {
                        // Replacing toolPath's line by one for the absent ghost keeps the count
                        // equal, so three messages remain: ghost not contained, ghost's digest,
                        // toolPath unlisted. A line naming meta/sha2sums itself, by contrast,
                        // draws only the count message.
                        return text.replace(sha2sumsLine(toolPath, "MZ"), sha2sumsLine(ghost, "MZ"));
                    }),
         .check = VerifyTool::ChecksumFiles,
         .messages = {"Package doesn't contain " + ghost,
                      "Checksum for file " + ghost + " differs from expected in meta/sha2sums",
                      "File " + toolPath + " is not listed in meta/sha2sums"}},
        // Package metadata
        {.what = "no name", .payload = payloadWithMeta(metaPackageText("Name")), .check = VerifyTool::PackageMetadata,
         .messages = {"Name is missing"}},
        {.what = "no title", .payload = payloadWithMeta(metaPackageText("Title[en]")),
         .check = VerifyTool::PackageMetadata, .messages = {"Package title is missing"}},
        {.what = "no version", .payload = payloadWithMeta(metaPackageText("Version")),
         .check = VerifyTool::PackageMetadata, .messages = {"Package version is missing"}},
        {.what = "version that is no semantic version", .payload = payloadWithMeta(MetaPackage{.version = "1.0"}),
         .check = VerifyTool::PackageMetadata, .messages = {"Invalid format of version field: 1.0"}},
        {.what = "no architecture", .payload = payloadWithMeta(metaPackageText("Architecture")),
         .check = VerifyTool::PackageMetadata, .messages = {"Package architecture is missing"}},
        {.what = "architecture the parser admits but packages may not carry",
         .payload = payloadWithMeta(MetaPackage{.architecture = "win32-release-arm64"}),
         .check = VerifyTool::PackageMetadata, .messages = {"Invalid format of architecture field"}},
        {.what = "no installed size", .payload = payloadWithMeta(metaPackageText("Installed-Size")),
         .check = VerifyTool::PackageMetadata, .messages = {"Package installed size is missing"}},
        {.what = "no maintainers", .payload = payloadWithMeta(metaPackageText("Maintainers")),
         .check = VerifyTool::PackageMetadata, .messages = {"Package maintainers is missing"}},
        // Package size
        {.what = "installed size that differs", .payload = payloadWithMeta(MetaPackage{.installedSize = 3}),
         .check = VerifyTool::PackageSize,
         .messages = {"Actual size of package - 2 bytes - differs from specified in package metadata"}},
        {.what = "no installed size", .payload = payloadWithMeta(metaPackageText("Installed-Size")),
         .check = VerifyTool::PackageSize,
         .messages = {"Actual size of package - 2 bytes - differs from specified in package metadata"}},
        {.what = "installed size 0 without data", .payload = PayloadBuilder().metaPackage(MetaPackage{}),
         .check = VerifyTool::PackageSize, .messages = {}},
        // Package dependency
        {.what = "depends on itself twice",
         .payload = payloadWithMeta(MetaPackage{.extraLines = {"Depends: other, sample, sample >= 1.0"}}),
         .check = VerifyTool::PackageDependency, .messages = {"Package can't depend on itself"}},
        // Package name
        {.what = "file name without version", .payload = validPayload(), .check = VerifyTool::PackageName,
         .messages = {"Invalid package file name format"}, .fileName = "sample.zentor"},
        {.what = "architecture outside the file-name convention",
         .payload = payloadWithMeta(MetaPackage{.architecture = "win32-release-arm64"}),
         .check = VerifyTool::PackageName, .messages = {"Invalid package file name format"},
         .fileName = "sample_1.0.0_win32-release-arm64.zentor"},
        {.what = "other name in the file name", .payload = validPayload(), .check = VerifyTool::PackageName,
         .messages = {"Package name in properties is not same as in filename"}, .fileName = "other_1.0.0_any.zentor"},
        {.what = "other version text in the file name", .payload = validPayload(), .check = VerifyTool::PackageName,
         .messages = {"Package version in properties is not same as in filename"}, .fileName = "sample_1.0_any.zentor"},
        {.what = "other architecture in the file name", .payload = validPayload(), .check = VerifyTool::PackageName,
         .messages = {"Package architecture in properties is not same as in filename"},
         .fileName = "sample_1.0.0_win32-release-amd64.zentor"},
        // Package symlinks
        {.what = "link in place of a payload file",
         .payload = validPayload().symlinks(QMap<QString, QString>{{toolPath, "other.exe"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"File " + toolPath + " already exist in package. Symlink can't be created"}},
        // Files move into place before links are made: the file would make
        // a folder where the link belongs. In any letter case.
        {.what = "files below the package's own links",
         .payload = validPayload()
                        .add("data/InstallDirectory/lib/current/tool.dll", "x")
                        .add("data/InstallDirectory/LIB/Current/deeper/x.txt", "x")
                        .add("data/InstallDirectory/lib/currently.txt", "x")
                        .symlinks(QMap<QString, QString>{{"data/InstallDirectory/lib/current", "v2"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"File data/InstallDirectory/LIB/Current/deeper/x.txt would be placed through a symlink of the "
                      "package",
                      "File data/InstallDirectory/lib/current/tool.dll would be placed through a symlink of the "
                      "package"}},
        {.what = "link outside data/<key>/",
         .payload = validPayload().symlinks(QMap<QString, QString>{{"bin/tool", "x"}}),
         .check = VerifyTool::PackageSymlinks, .messages = {"Invalid symlink path: bin/tool"}},
        {.what = "link under an unknown key",
         .payload = validPayload().symlinks(QMap<QString, QString>{{"data/Elsewhere/tool", "x"}}),
         .check = VerifyTool::PackageSymlinks, .messages = {"Invalid symlink path: data/Elsewhere/tool"}},
        {.what = "links on zentor's own places",
         .payload = validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/tmp", "bin"},
                                                                   {"data/InstallDirectory/tmp/uninstalled", "../bin"},
                                                                   {"data/InstallDirectory/zentor.registry-journal", "bin"},
                                                                   {"data/InstallDirectory/tmp.d", "bin"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"Invalid symlink path: data/InstallDirectory/tmp, where no package may put anything: \"tmp\" "
                      "is the package manager's own (the installation's temporary folder)",
                      // Below the package's own link, which is refused first.
                      "Invalid symlink path: data/InstallDirectory/tmp/uninstalled",
                      "Invalid symlink path: data/InstallDirectory/zentor.registry-journal, where no package may put "
                      "anything: \"zentor.registry-journal\" is the package manager's own (a file it keeps beside the "
                      "installation's registry)"}},
        {.what = "control characters in a link's name and in a target",
         .payload = validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/li\x02nk", "bin"},
                                                                   {"data/InstallDirectory/link", "bin\x1b[2J\r"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"Invalid symlink path: data/InstallDirectory/li\\x02nk, which holds a control character",
                      "Invalid symlink target of data/InstallDirectory/link: bin\\x1b[2J\\x0d, which holds a "
                      "control character"}},
        {.what = "format and separator characters in a link's name and in a target, an empty target",
         .payload = validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/li\u202Enk", "bin"},
                                                                   {"data/InstallDirectory/link", "b\u2028in"},
                                                                   {"data/InstallDirectory/nothing", ""}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"Invalid symlink target of data/InstallDirectory/link: b\\u2028in, which holds a character "
                      "that does not show as it is written (U+2028)",
                      "Invalid symlink path: data/InstallDirectory/li\\u202enk, which holds a character that does "
                      "not show as it is written (U+202E)",
                      "Invalid symlink target of data/InstallDirectory/nothing: the target is empty"}},
        {.what = "link path leaving its folder",
         .payload = validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/../tool", "x"}}),
         .check = VerifyTool::PackageSymlinks, .messages = {"Invalid symlink path: data/InstallDirectory/../tool"}},
        {.what = "target leaving the tree",
         .payload =
             validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/bin/tool", "../../secret"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"Symlink data/InstallDirectory/bin/tool points outside of the installation tree: ../../secret"}},
        {.what = "absolute target",
         .payload =
             validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/tool", "C:\\Windows\\tool.exe"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages =
             {"Symlink data/InstallDirectory/tool points outside of the installation tree: C:\\Windows\\tool.exe"}},
        {.what = "target through another link, which comes first",
         .payload = validPayload().symlinks(
             QMap<QString, QString>{{"data/InstallDirectory/d1/d2/up", ".."},
                                    {"data/InstallDirectory/out", "d1/d2/up/../../outside.txt"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages =
             {"Symlink data/InstallDirectory/out points outside of the installation tree: d1/d2/up/../../outside.txt"}},
        {.what = "target through another link, which comes later",
         .payload = validPayload().symlinks(
             QMap<QString, QString>{{"data/InstallDirectory/a/out", "../z/z/up/../../x"},
                                    {"data/InstallDirectory/z/z/up", ".."}}),
         .check = VerifyTool::PackageSymlinks,
         .messages =
             {"Symlink data/InstallDirectory/a/out points outside of the installation tree: ../z/z/up/../../x"}},
        // Where the name is another package's link, the ".." after it goes
        // up from wherever that link leads.
        {.what = "targets going up after a name",
         .payload = validPayload().symlinks(
             QMap<QString, QString>{{"data/InstallDirectory/a/b/c/l1", "../../p/up/.."},
                                    {"data/InstallDirectory/a/b/c/l2", "x/./../y"},
                                    {"data/InstallDirectory/a/b/c/l3", "..\\p\\up\\..\\x"},
                                    {"data/InstallDirectory/a/b/c/l4", "./../../x/y"},
                                    {"data/InstallDirectory/a/b/c/l5", ".//../x/."}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"Invalid symlink target of data/InstallDirectory/a/b/c/l1: ../../p/up/.., which holds \"..\" "
                      "after a name, so that a link of another package there could lead it out of the installation "
                      "tree",
                      "Invalid symlink target of data/InstallDirectory/a/b/c/l2: x/./../y, which holds \"..\" after a "
                      "name, so that a link of another package there could lead it out of the installation tree",
                      "Invalid symlink target of data/InstallDirectory/a/b/c/l3: ..\\p\\up\\..\\x, which holds "
                      "\"..\" after a name, so that a link of another package there could lead it out of the "
                      "installation tree"}},
        {.what = "link below another link",
         .payload = validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/sub", "d1"},
                                                                   {"data/InstallDirectory/sub/x", "y"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"Invalid symlink path: data/InstallDirectory/sub/x"}},
        {.what = "links that point through each other",
         .payload = validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/a", "b/x"},
                                                                   {"data/InstallDirectory/b", "a/x"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"Symlink data/InstallDirectory/a points outside of the installation tree: b/x",
                      "Symlink data/InstallDirectory/b points outside of the installation tree: a/x"}},
        {.what = "target through another link spelt in other letter case",
         .payload = validPayload().symlinks(
             QMap<QString, QString>{{"data/InstallDirectory/d1/d2/up", ".."},
                                    {"data/InstallDirectory/out", "D1/D2/Up/../../outside.txt"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages =
             {"Symlink data/InstallDirectory/out points outside of the installation tree: D1/D2/Up/../../outside.txt"}},
        {.what = "link below another link spelt in other letter case",
         .payload = validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/sub", "d1"},
                                                                   {"data/InstallDirectory/SUB/x", "y"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"Invalid symlink path: data/InstallDirectory/SUB/x"}},
        {.what = "links equal but for letter case",
         .payload = validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/Link", "a"},
                                                                   {"data/InstallDirectory/link", "b"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages =
             {"Invalid symlink path: data/InstallDirectory/Link", "Invalid symlink path: data/InstallDirectory/link"}},
        {.what = "link equal to a payload file but for letter case",
         .payload = validPayload().add("data/InstallDirectory/Tool.exe", "MZ").symlinks(
                        QMap<QString, QString>{{"data/InstallDirectory/tool.exe", "bin/tool.exe"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {"File data/InstallDirectory/tool.exe already exist in package. Symlink can't be created"}},
        {.what = "target through another link, staying inside",
         .payload = validPayload().symlinks(
             QMap<QString, QString>{{"data/InstallDirectory/lib/current", "v2"},
                                    {"data/InstallDirectory/bin/tool", "../lib/current/tool.exe"},
                                    {"data/InstallDirectory/tool", "bin/tool"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {}},
        {.what = "link inside the tree",
         .payload =
             validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/current/tool", "../bin/tool.exe"}}),
         .check = VerifyTool::PackageSymlinks,
         .messages = {}},
        // Package manager requirements
        {.what = "manager with a dependency",
         .payload = payloadWithMeta(MetaPackage{.extraLines = {"Depends: other"}}),
         .check = VerifyTool::ManagerRequirements, .messages = {"Package manager can't depend on other packages"}},
        {.what = "manager with an action",
         .payload = validPayload().actionsJson(R"([{"action": "debug-message", "text": "x"}])"),
         .check = VerifyTool::ManagerRequirements, .messages = {"Package manager can't have actions"}},
    };
    // Each row gets a fresh temporary folder, so rows with the same file name never share or
    // overwrite a package.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // QTemporaryDir removes the folder and its files when the object goes out of scope at the
        // end of the iteration.
        PackageFolder folder;
        // Signed with the test key and written under the row's file name, which the name check
        // reads.
        const QString path = folder.write(signedPackage(c.payload), c.fileName);
        VerifyTool::Issues expected;
        // A check contributes one Issue holding all its messages, so the expected result is that
        // single Issue, or an empty list when the row expects no messages.
        if (!c.messages.isEmpty())
            expected.append({c.check, c.messages});
        // The whole Result is compared, so an Error in place of issues, an issue from another
        // check or a different message order all fail the row.
        EXPECT_EQ(verifierWithOnly({c.check}).verify(path), VerifyTool::Result(expected));
    }
}
