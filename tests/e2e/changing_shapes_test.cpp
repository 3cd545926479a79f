#include "package_commands.h"

#include "case_name.h"
#include "qt_printers.h"
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zentor::support {
namespace {

// A package whose place changes its kind from one version to the next: a
// folder becomes a link and back, a link leads elsewhere, a file becomes a
// folder and back. Each version is upgraded to in turn, with the run's
// temporary folder on a volume of its own, so that every file crosses
// volumes both ways; each leaves on disk what its version holds, which
// check confirms, and the last one's uninstall leaves nothing of it.
// Below "p/" of the installation: files with their contents, links with
// their targets, one pair per version.
using Versions = std::vector<std::pair<QMap<QString, QByteArray>, QMap<QString, QString>>>;

struct ShapesCase {
    const char* name;
    Versions versions;
};

void PrintTo(const ShapesCase& test, std::ostream* out)
{
    *out << test.name;
}

class PackageShapes : public LibInstalled {
protected:
    PublishedPackage version(std::size_t index) const
    {
        PublishedPackage package{.name = "p", .version = QString::number(index + 1) + ".0.0"};
        const auto& [files, links] = versions.at(index);
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            package.files.insert("InstallDirectory/p/" + file.key(), file.value());
        for (auto link = links.cbegin(); link != links.cend(); ++link)
            package.symlinks.insert("InstallDirectory/p/" + link.key(), link.value());
        return package;
    }

    // Every file and link of the version, and nothing else, below "p".
    void expectOnDisk(std::size_t index) const
    {
        const auto& [files, links] = versions.at(index);
        QStringList expected;
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            expected << file.key();
            EXPECT_EQ(contentOf(installPath("p/" + file.key())), file.value()) << file.key().toStdString();
        }
        for (auto link = links.cbegin(); link != links.cend(); ++link) {
            expected << link.key();
            const QFileInfo info(installPath("p/" + link.key()));
            EXPECT_TRUE(info.isSymLink()) << link.key().toStdString();
            std::error_code error;
            EXPECT_EQ(std::filesystem::read_symlink(QFile::encodeName(info.filePath()).toStdString(), error).string(),
                      link.value().toStdString());
        }
        expected.sort();
        EXPECT_EQ(entriesOf(installPath("p")), expected);
    }

    // Files and links below the folder, links not followed, sorted.
    static QStringList entriesOf(const QString& folder)
    {
        QStringList found;
        const QDir root(folder);
        QStringList pending{folder};
        while (!pending.isEmpty()) {
            const QDir current(pending.takeFirst());
            for (const QFileInfo& entry :
                 current.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (entry.isDir() && !entry.isSymLink())
                    pending << entry.filePath();
                else
                    found << root.relativeFilePath(entry.filePath());
            }
        }
        found.sort();
        return found;
    }

    Versions versions;
    SmallDisk temporary{0};
    const QStringList elsewhere{"--tempdir", temporary.path("tmp")};
};

class ChangingShapes : public PackageShapes, public ::testing::WithParamInterface<ShapesCase> {};

TEST_P(ChangingShapes, EachVersionLeavesItsOwnShape)
{
    if (!temporary.failure().isEmpty())
        GTEST_SKIP() << temporary.failure().toStdString();
    versions = GetParam().versions;
    publish(version(0));
    const RunResult first = zentor(elsewhere + QStringList{"install", "p"});
    ASSERT_EQ(first.exitCode, 0) << first.standardOutput.toStdString();
    expectOnDisk(0);
    for (std::size_t index = 1; index < versions.size(); ++index) {
        publish(version(index));
        const RunResult upgrade = zentor(elsewhere + QStringList{"upgrade"});
        ASSERT_EQ(upgrade.exitCode, 0) << index << ": " << upgrade.standardOutput.toStdString();
        expectOnDisk(index);
        EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n") << index;
    }

    const RunResult uninstall = zentor(elsewhere + QStringList{"uninstall", "p"});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.standardOutput.toStdString();
    EXPECT_FALSE(QFileInfo(installPath("p")).exists() || QFileInfo(installPath("p")).isSymLink());
    EXPECT_EQ(installed(), QStringList{"lib 1.0.0 ManualInstallation"});
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ChangingShapes,
    ::testing::Values(
        ShapesCase{.name = "FolderBecomesALinkAndBack",
                   .versions = {{{{"d/a.txt", "1"}, {"real/r.txt", "1"}}, {}},
                                {{{"real/r.txt", "2"}}, {{"d", "real"}}},
                                {{{"d/a.txt", "3"}, {"real/r.txt", "3"}}, {}}}},
        ShapesCase{.name = "LinkLeadsElsewhere",
                   .versions = {{{{"one/a.txt", "1"}, {"two/b.txt", "1"}}, {{"d", "one"}}},
                                {{{"one/a.txt", "2"}, {"two/b.txt", "2"}}, {{"d", "two"}}},
                                {{{"one/a.txt", "3"}, {"two/b.txt", "3"}}, {{"d", "../p/one"}}}}},
        ShapesCase{.name = "LinkBecomesAChainAndAFile",
                   .versions = {{{{"real.txt", "1"}}, {{"l", "real.txt"}}},
                                {{{"real.txt", "2"}}, {{"l", "m"}, {"m", "real.txt"}}},
                                {{{"real.txt", "3"}, {"l", "3"}}, {{"m", "l"}}}}},
        ShapesCase{.name = "FileBecomesAFolderAndBack",
                   .versions = {{{{"x", "1"}}, {}},
                                {{{"x/f.txt", "2"}, {"x/g/h.txt", "2"}}, {}},
                                {{{"x", "3"}}, {}}}},
        ShapesCase{.name = "LinkToAFolderBecomesAFile",
                   .versions = {{{{"real/a.txt", "1"}}, {{"x", "real"}}},
                                {{{"real/a.txt", "2"}, {"x", "2"}}, {}},
                                {{{"real/a.txt", "3"}}, {{"x", "real"}}}}}),
    test::caseName);

// The upgrade from a folder to a link across volumes, killed at each place
// where it changes something: check puts the installation back to one
// version whole, the one the registry holds, and the upgrade run again ends
// with the new version's shape.
class KilledShapeChange : public PackageShapes, public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledShapeChange, CheckLeavesOneVersionWholeAndTheUpgradeFinishes)
{
#ifndef ZENTOR_STOP_POINTS
    GTEST_SKIP() << "the program has no stop points in this build";
#endif
    if (!temporary.failure().isEmpty())
        GTEST_SKIP() << temporary.failure().toStdString();
    versions = {{{{"d/a.txt", "1"}, {"d/e/b.txt", "1"}, {"real/r.txt", "1"}}, {{"l", "d"}}},
                {{{"real/r.txt", "2"}, {"real/e/b.txt", "2"}}, {{"d", "real"}, {"l", "d/e"}}}};
    publish(version(0));
    ASSERT_EQ(zentor(elsewhere + QStringList{"install", "p"}).exitCode, 0);
    publish(version(1));

    const RunResult killed = zentor(elsewhere + QStringList{"upgrade"}, "json", stoppingAt(GetParam()));
    ASSERT_TRUE(killed.crashed) << GetParam() << " not reached: " << killed.standardOutput.toStdString();

    const RunResult check = zentor(elsewhere + QStringList{"check"}, "plain");
    EXPECT_TRUE(check.standardOutput.endsWith("RepairMode: None\n")) << check.standardOutput.toStdString();
    const QStringList now = installed();
    ASSERT_TRUE(now.size() == 2 && now.first() == "lib 1.0.0 ManualInstallation") << now.join(", ").toStdString();
    expectOnDisk(now.last().startsWith("p 2.0.0") ? 1 : 0);

    const RunResult again = zentor(elsewhere + QStringList{"upgrade"});
    ASSERT_EQ(again.exitCode, 0) << again.standardOutput.toStdString();
    expectOnDisk(1);
    EXPECT_EQ(zentor(elsewhere + QStringList{"check"}, "plain").standardOutput, "RepairMode: None\n");
}

INSTANTIATE_TEST_SUITE_P(Places, KilledShapeChange,
                         ::testing::Values("journal-written", "file-moved", "file-moved:3", "journal-written:2",
                                           "file-moved:4", "file-moved:5", "before-commit",
                                           "change-committed", "temporary-removed"),
                         [](const ::testing::TestParamInfo<const char*>& place) {
                             std::string name;
                             for (const char* letter = place.param; *letter != '\0'; ++letter)
                                 name += std::isalnum(static_cast<unsigned char>(*letter)) ? *letter : '_';
                             return name;
                         });

} // namespace
} // namespace zentor::support
