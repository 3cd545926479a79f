#include "verify_fixture.h"

#include <gtest/gtest.h>

using namespace verifytest;

namespace {

const QString toolPath = QStringLiteral("data/InstallDirectory/bin/tool.exe");

// meta/package as validPayload() writes it, with one key left out and
// further lines added.
QString metaPackageText(const QString& leftOut, const QStringList& extraLines = {})
{
    QStringList lines{"Name: sample",          "Version: 1.0.0",
                      "Architecture: any",     "Title[en]: sample",
                      "Maintainers: Test Maintainer <test@example.com>", "Installed-Size: 2"};
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const QString& line) { return line.startsWith(leftOut + ":"); }),
                lines.end());
    return (lines + extraLines).join('\n') + '\n';
}

PayloadBuilder payloadWithMeta(const QString& metaText)
{
    return PayloadBuilder().metaPackage(metaText).add(toolPath, "MZ");
}

PayloadBuilder payloadWithMeta(const MetaPackage& description)
{
    return PayloadBuilder().metaPackage(description).add(toolPath, "MZ");
}

// validPayload() with its computed meta/sha2sums edited.
PayloadBuilder withEditedSha2sums(const std::function<QString(QString)>& edit)
{
    PayloadBuilder payload = validPayload();
    return payload.sha2sums(edit(payload.computedSha2sums()));
}

QString sha2sumsLine(const QString& path, const QByteArray& content)
{
    return path + ": " + PayloadBuilder::sha256Hex(content) + "\n";
}

struct ContentsCase {
    const char* what;
    PayloadBuilder payload;
    int check; // the only check that runs
    QStringList messages;
    QString fileName = validFileName();
};

} // namespace

// One package per issue text; only the check under test runs, so each row
// shows exactly what that check finds.
TEST(VerifyTool, ReportsEachContentsIssue)
{
    const QString ghost = QStringLiteral("data/InstallDirectory/ghost.dll");
    // Past the 256 bytes QuaZip's own name getter reads.
    const QString longName = "docs/" + QString(295, QLatin1Char('n'));
    const ContentsCase cases[] = {
        // Files list
        {"file outside the three folders", validPayload().add("docs/readme.txt", "x"), VerifyTool::FilesList,
         {"Invalid package structure at docs/readme.txt"}},
        {"unknown meta file", validPayload().add("meta/extra.txt", "x"), VerifyTool::FilesList,
         {"Wrong file for meta folder: extra.txt"}},
        {"scripts and data in any depth", validPayload().add("scripts/x", "x").add("data/a/b", "x"),
         VerifyTool::FilesList, {}},
        {"parent component", validPayload().add("data/InstallDirectory/../../evil.exe", "x"), VerifyTool::FilesList,
         {"Invalid package structure at data/InstallDirectory/../../evil.exe"}},
        {"current component", validPayload().add("data/./x", "x"), VerifyTool::FilesList,
         {"Invalid package structure at data/./x"}},
        {"empty component", validPayload().add("data//x", "x"), VerifyTool::FilesList,
         {"Invalid package structure at data//x"}},
        {"backslash", validPayload().add("data/InstallDirectory\\x", "x"), VerifyTool::FilesList,
         {"Invalid package structure at data/InstallDirectory\\x"}},
        {"colon", validPayload().add("data/InstallDirectory/C:x", "x"), VerifyTool::FilesList,
         {"Invalid package structure at data/InstallDirectory/C:x"}},
        {"leading slash", validPayload().add("/data/x", "x"), VerifyTool::FilesList,
         {"Invalid package structure at /data/x"}},
        {"entry flagged as a symbolic link", validPayload().symlinkEntry("data/InstallDirectory/link", "/etc"),
         VerifyTool::FilesList, {"Invalid package structure at data/InstallDirectory/link"}},
        {"paths equal but for letter case",
         validPayload().add("data/InstallDirectory/README.txt", "a").add("data/InstallDirectory/readme.txt", "b"),
         VerifyTool::FilesList,
         {"Invalid package structure at data/InstallDirectory/README.txt",
          "Invalid package structure at data/InstallDirectory/readme.txt"}},
        {"meta file equal to another but for letter case", validPayload().add("meta/Package", "x"),
         VerifyTool::FilesList,
         {"Invalid package structure at meta/Package", "Invalid package structure at meta/package"}},
        {"folders equal but for letter case",
         validPayload().add("data/InstallDirectory/Bin/a", "a").add("data/InstallDirectory/bin/a", "b"),
         VerifyTool::FilesList,
         {"Invalid package structure at data/InstallDirectory/Bin/a",
          "Invalid package structure at data/InstallDirectory/bin/a"}},
        {"files on zentor's own places",
         validPayload()
             .add("data/InstallDirectory/zentor.registry", "x")
             .add("data/InstallDirectory/zentor.registry-wal", "x")
             .add("data/InstallDirectory/TMP/uninstalled/a", "x")
             .add("data/InstallDirectory/tmpfile", "x")
             .add("data/WindowsDevicesMetadata/tmp/a", "x"),
         VerifyTool::FilesList,
         {"Invalid package structure at data/InstallDirectory/TMP/uninstalled/a",
          "Invalid package structure at data/InstallDirectory/zentor.registry",
          "Invalid package structure at data/InstallDirectory/zentor.registry-wal"}},
        {"300-byte name", validPayload().add(longName, "x"), VerifyTool::FilesList,
         {"Invalid package structure at " + longName}},
        {"no meta/sha2sums", validPayload().withoutSha2sums(), VerifyTool::FilesList,
         {"meta/sha2sums file is missing"}},
        {"neither required meta file", PayloadBuilder().withoutSha2sums().add(toolPath, "MZ"), VerifyTool::FilesList,
         {"meta/sha2sums file is missing", "meta/package file is missing"}},

        // Checksum files
        {"meta/sha2sums lists itself",
         withEditedSha2sums([](QString text) { return text + sha2sumsLine("meta/sha2sums", "x"); }),
         VerifyTool::ChecksumFiles, {"Expected amount of files in meta/sha2sums is not the same as actual"}},
        {"listed file is absent",
         withEditedSha2sums([&](QString text) { return text + sha2sumsLine(ghost, "ghost"); }),
         VerifyTool::ChecksumFiles,
         {"Expected amount of files in meta/sha2sums is not the same as actual",
          "Package doesn't contain " + ghost, "Checksum for file " + ghost + " differs from expected in meta/sha2sums"}},
        {"wrong digest",
         withEditedSha2sums([](QString text) {
             return text.replace(PayloadBuilder::sha256Hex("MZ"), PayloadBuilder::sha256Hex("MZ!"));
         }),
         VerifyTool::ChecksumFiles, {"Checksum for file " + toolPath + " differs from expected in meta/sha2sums"}},
        {"absent file listed in place of a present one",
         withEditedSha2sums([&](QString text) {
             return text.replace(sha2sumsLine(toolPath, "MZ"), sha2sumsLine(ghost, "MZ"));
         }),
         VerifyTool::ChecksumFiles,
         {"Package doesn't contain " + ghost, "Checksum for file " + ghost + " differs from expected in meta/sha2sums",
          "File " + toolPath + " is not listed in meta/sha2sums"}},

        // Package metadata
        {"no name", payloadWithMeta(metaPackageText("Name")), VerifyTool::PackageMetadata, {"Name is missing"}},
        {"no title", payloadWithMeta(metaPackageText("Title[en]")), VerifyTool::PackageMetadata,
         {"Package title is missing"}},
        {"no version", payloadWithMeta(metaPackageText("Version")), VerifyTool::PackageMetadata,
         {"Package version is missing"}},
        {"version that is no semantic version", payloadWithMeta(MetaPackage{.version = "1.0"}),
         VerifyTool::PackageMetadata, {"Invalid format of version field: 1.0"}},
        {"no architecture", payloadWithMeta(metaPackageText("Architecture")), VerifyTool::PackageMetadata,
         {"Package architecture is missing"}},
        {"architecture the parser admits but packages may not carry",
         payloadWithMeta(MetaPackage{.architecture = "win32-release-arm64"}), VerifyTool::PackageMetadata,
         {"Invalid format of architecture field"}},
        {"no installed size", payloadWithMeta(metaPackageText("Installed-Size")), VerifyTool::PackageMetadata,
         {"Package installed size is missing"}},
        {"no maintainers", payloadWithMeta(metaPackageText("Maintainers")), VerifyTool::PackageMetadata,
         {"Package maintainers is missing"}},

        // Package size
        {"installed size that differs", payloadWithMeta(MetaPackage{.installedSize = 3}), VerifyTool::PackageSize,
         {"Actual size of package - 2 bytes - differs from specified in package metadata"}},
        {"no installed size", payloadWithMeta(metaPackageText("Installed-Size")), VerifyTool::PackageSize,
         {"Actual size of package - 2 bytes - differs from specified in package metadata"}},
        {"installed size 0 without data", PayloadBuilder().metaPackage(MetaPackage{}), VerifyTool::PackageSize, {}},

        // Package dependency
        {"depends on itself twice", payloadWithMeta(MetaPackage{.extraLines = {"Depends: other, sample, sample >= 1.0"}}),
         VerifyTool::PackageDependency, {"Package can't depend on itself"}},

        // Package name
        {"file name without version", validPayload(), VerifyTool::PackageName, {"Invalid package file name format"},
         "sample.zentor"},
        {"architecture outside the file-name convention",
         payloadWithMeta(MetaPackage{.architecture = "win32-release-arm64"}), VerifyTool::PackageName,
         {"Invalid package file name format"}, "sample_1.0.0_win32-release-arm64.zentor"},
        {"other name in the file name", validPayload(), VerifyTool::PackageName,
         {"Package name in properties is not same as in filename"}, "other_1.0.0_any.zentor"},
        {"other version text in the file name", validPayload(), VerifyTool::PackageName,
         {"Package version in properties is not same as in filename"}, "sample_1.0_any.zentor"},
        {"other architecture in the file name", validPayload(), VerifyTool::PackageName,
         {"Package architecture in properties is not same as in filename"},
         "sample_1.0.0_win32-release-amd64.zentor"},

        // Package symlinks
        {"link in place of a payload file", validPayload().symlinks(QMap<QString, QString>{{toolPath, "other.exe"}}),
         VerifyTool::PackageSymlinks, {"File " + toolPath + " already exist in package. Symlink can't be created"}},
        {"link outside data/<key>/", validPayload().symlinks(QMap<QString, QString>{{"bin/tool", "x"}}),
         VerifyTool::PackageSymlinks, {"Invalid symlink path: bin/tool"}},
        {"link under an unknown key", validPayload().symlinks(QMap<QString, QString>{{"data/Elsewhere/tool", "x"}}),
         VerifyTool::PackageSymlinks, {"Invalid symlink path: data/Elsewhere/tool"}},
        {"links on zentor's own places",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/tmp", "bin"},
                                                        {"data/InstallDirectory/tmp/uninstalled", "../bin"},
                                                        {"data/InstallDirectory/zentor.registry-journal", "bin"},
                                                        {"data/InstallDirectory/tmp.d", "bin"}}),
         VerifyTool::PackageSymlinks,
         {"Invalid symlink path: data/InstallDirectory/tmp", "Invalid symlink path: data/InstallDirectory/tmp/uninstalled",
          "Invalid symlink path: data/InstallDirectory/zentor.registry-journal"}},
        {"link path leaving its folder",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/../tool", "x"}}),
         VerifyTool::PackageSymlinks, {"Invalid symlink path: data/InstallDirectory/../tool"}},
        {"target leaving the tree",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/bin/tool", "../../secret"}}),
         VerifyTool::PackageSymlinks,
         {"Symlink data/InstallDirectory/bin/tool points outside of the installation tree: ../../secret"}},
        {"absolute target",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/tool", "C:\\Windows\\tool.exe"}}),
         VerifyTool::PackageSymlinks,
         {"Symlink data/InstallDirectory/tool points outside of the installation tree: C:\\Windows\\tool.exe"}},
        {"target through another link, which comes first",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/d1/d2/up", ".."},
                                                        {"data/InstallDirectory/out", "d1/d2/up/../../outside.txt"}}),
         VerifyTool::PackageSymlinks,
         {"Symlink data/InstallDirectory/out points outside of the installation tree: d1/d2/up/../../outside.txt"}},
        {"target through another link, which comes later",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/a/out", "../z/z/up/../../x"},
                                                        {"data/InstallDirectory/z/z/up", ".."}}),
         VerifyTool::PackageSymlinks,
         {"Symlink data/InstallDirectory/a/out points outside of the installation tree: ../z/z/up/../../x"}},
        {"link below another link",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/sub", "d1"},
                                                        {"data/InstallDirectory/sub/x", "y"}}),
         VerifyTool::PackageSymlinks, {"Invalid symlink path: data/InstallDirectory/sub/x"}},
        {"links that point through each other",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/a", "b/x"},
                                                        {"data/InstallDirectory/b", "a/x"}}),
         VerifyTool::PackageSymlinks,
         {"Symlink data/InstallDirectory/a points outside of the installation tree: b/x",
          "Symlink data/InstallDirectory/b points outside of the installation tree: a/x"}},
        {"target through another link spelt in other letter case",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/d1/d2/up", ".."},
                                                        {"data/InstallDirectory/out", "D1/D2/Up/../../outside.txt"}}),
         VerifyTool::PackageSymlinks,
         {"Symlink data/InstallDirectory/out points outside of the installation tree: D1/D2/Up/../../outside.txt"}},
        {"link below another link spelt in other letter case",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/sub", "d1"},
                                                        {"data/InstallDirectory/SUB/x", "y"}}),
         VerifyTool::PackageSymlinks, {"Invalid symlink path: data/InstallDirectory/SUB/x"}},
        {"links equal but for letter case",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/Link", "a"},
                                                        {"data/InstallDirectory/link", "b"}}),
         VerifyTool::PackageSymlinks,
         {"Invalid symlink path: data/InstallDirectory/Link", "Invalid symlink path: data/InstallDirectory/link"}},
        {"link equal to a payload file but for letter case",
         validPayload().add("data/InstallDirectory/Tool.exe", "MZ").symlinks(
             QMap<QString, QString>{{"data/InstallDirectory/tool.exe", "bin/tool.exe"}}),
         VerifyTool::PackageSymlinks,
         {"File data/InstallDirectory/tool.exe already exist in package. Symlink can't be created"}},
        {"target through another link, staying inside",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/lib/current", "v2"},
                                                        {"data/InstallDirectory/bin/tool", "../lib/current/tool.exe"},
                                                        {"data/InstallDirectory/tool", "bin/tool"}}),
         VerifyTool::PackageSymlinks, {}},
        {"link inside the tree",
         validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/current/tool", "../bin/tool.exe"}}),
         VerifyTool::PackageSymlinks, {}},

        // Package manager requirements
        {"manager with a dependency", payloadWithMeta(MetaPackage{.extraLines = {"Depends: other"}}),
         VerifyTool::ManagerRequirements, {"Package manager can't depend on other packages"}},
        {"manager with an action", validPayload().actionsJson(R"([{"action": "debug-message", "text": "x"}])"),
         VerifyTool::ManagerRequirements, {"Package manager can't have actions"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PackageFolder folder;
        const QString path = folder.write(signedPackage(c.payload), c.fileName);
        VerifyTool::Issues expected;
        if (!c.messages.isEmpty())
            expected.append({c.check, c.messages});
        EXPECT_EQ(verifierWithOnly({c.check}).verify(path), VerifyTool::Result(expected));
    }
}
