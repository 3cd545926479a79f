#include "verify/name_patterns.h"
#include "verify/checks.h"
#include "verify/link_tree.h"
#include "verify/path_rules.h"

#include "package/properties_parser.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace pkgverify;
using zentor::types::DependencyOperator;

namespace {

struct FileNameParts {
    std::optional<QString> name;
    std::optional<QString> version;
    std::optional<QString> architecture;
};

FileNameParts partsOf(const QString& fileName)
{
    const QFileInfo file(QStringLiteral("/packages/") + fileName);
    return {fileNamePackageName(file), fileNameVersion(file), fileNameArchitecture(file)};
}

} // namespace

TEST(NamePatterns, SplitsFileNamesGreedily)
{
    const struct {
        const char* fileName;
        std::optional<QString> name, version, architecture;
    } cases[] = {
        {.fileName = "sound_card-tools_2.0.1_win32-release-amd64.zentor", .name = "sound_card-tools",
         .version = "2.0.1", .architecture = "win32-release-amd64"},
        {.fileName = "a_1_2_any.zentor", .name = "a_1", .version = "2", .architecture = "any"},
        {.fileName = "x_1.0.0-rc.1_linux-debug-x86.zentor", .name = "x", .version = "1.0.0-rc.1",
         .architecture = "linux-debug-x86"},
        {.fileName = "x_1.0_win32-release-arm64.zentor", .name = {}, .version = {}, .architecture = {}},
        {.fileName = "X_1.0_any.zentor", .name = {}, .version = {}, .architecture = {}},
        {.fileName = "x_1.0_any.zip", .name = {}, .version = {}, .architecture = {}},
        {.fileName = "x.zentor", .name = {}, .version = {}, .architecture = {}},
        {.fileName = "x_1.0_any.zentor.part", .name = {}, .version = {}, .architecture = {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const FileNameParts parts = partsOf(QString::fromLatin1(c.fileName));
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.version, c.version);
        EXPECT_EQ(parts.architecture, c.architecture);
        EXPECT_EQ(hasValidFileName(QStringLiteral("dir/") + c.fileName), c.name.has_value());
    }
}

TEST(NamePatterns, NamesLinksAfterThePackage)
{
    EXPECT_EQ(symlinkPackageName(QFileInfo(QStringLiteral("/p/sound_card.zentor"))), QStringLiteral("sound_card"));
    EXPECT_EQ(symlinkPackageName(QFileInfo(QStringLiteral("/p/Sound.zentor"))), std::nullopt);
    EXPECT_EQ(symlinkPackageName(QFileInfo(QStringLiteral("/p/x_1.0_any.zentor"))), std::nullopt);
}

TEST(NamePatterns, JudgesFieldValues)
{
    EXPECT_TRUE(isValidName(QStringLiteral("sound_card-2")));
    EXPECT_FALSE(isValidName(QStringLiteral("Sound")));
    EXPECT_FALSE(isValidName(QStringLiteral("sound card")));
    EXPECT_FALSE(isValidName(QString()));
    EXPECT_TRUE(isValidArchitecture(QStringLiteral("any")));
    EXPECT_TRUE(isValidArchitecture(QStringLiteral("macos-debug-x86")));
    EXPECT_FALSE(isValidArchitecture(QStringLiteral("win32-release-arm64")));
    EXPECT_FALSE(isValidArchitecture(QStringLiteral("")));
}

// The versions a package file may carry, each named by what makes it one or
// not: a list's offer and the registry's are judged by this rule too.
TEST(NamePatterns, TakesTheVersionsThatAPackageMayCarry)
{
    const struct {
        const char* version;
        bool valid;
    } cases[] = {
        {.version = "1.0.0", .valid = true},
        {.version = "10.20.30", .valid = true},
        {.version = "1.0.0-rc.1", .valid = true},
        {.version = "1.0.0-0a.b2", .valid = true},
        {.version = "1.0", .valid = false},          // two numbers: no semantic version
        {.version = "1.0.0.0", .valid = false},      // four
        {.version = "01.2.0", .valid = false},       // a leading zero
        {.version = "1.0.0-01", .valid = false},     // a zero-led numeric pre-release
        {.version = "2.0.0+build.5", .valid = false}, // build identifiers
        {.version = "1.0.0+b1", .valid = false},
        {.version = "2.0.0-rc.1+x", .valid = false},
        {.version = "1.0.0-RC.1", .valid = false},    // upper case
        {.version = "2.0.0-Alpha", .valid = false},
        {.version = "2.0.0-a-b", .valid = false},     // a "-" inside the pre-release
        {.version = "v1.0.0", .valid = false},
        {.version = " 1.0.0", .valid = false},
        {.version = "", .valid = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(isValidVersion(QString::fromLatin1(c.version)), c.valid);
    }
}

// What the rule takes is what the package check takes of a package's
// meta/package, for texts built from the pieces versions are made of:
// offers and files cannot disagree.
TEST(NamePatterns, AgreesWithThePackageCheckOnGeneratedVersions)
{
    const QStringList cores{"1", "1.0", "1.0.0", "0.0.0", "01.0.0", "1.0.00", "1.0.0.0", "1.2.3", "99.0.7"};
    const QStringList preReleases{"", "-", "-rc", "-rc.1", "-RC.1", "-Alpha", "-a-b", "-0", "-01", "-0a", "-a..b",
                                  "-x.7.z", "-é", "-rc_1", "-.a"};
    const QStringList builds{"", "+", "+build.5", "+b1", "+x", "+001", "+B-c"};
    int taken = 0;
    for (const QString& core : cores) {
        for (const QString& preRelease : preReleases) {
            for (const QString& build : builds) {
                const QString version = core + preRelease + build;
                SCOPED_TRACE(version.toStdString());
                const auto properties =
                    zentor::PropertiesParser(QStringLiteral("Version: ") + version + QLatin1Char('\n')).parse();
                bool packageCheckTakes = properties.has_value();
                for (const VerifyTool::Issue& issue : properties ? checkMetadata(*properties) : VerifyTool::Issues{})
                    packageCheckTakes = packageCheckTakes && !issue.messages.join('\n').contains(u"version");
                EXPECT_EQ(isValidVersion(version), packageCheckTakes);
                taken += packageCheckTakes ? 1 : 0;
            }
        }
    }
    // Versions of both kinds were among them.
    EXPECT_GT(taken, 10);
}

TEST(NamePatterns, ComparesVersionTexts)
{
    const struct {
        const char* lhs;
        DependencyOperator op;
        const char* rhs;
        std::optional<bool> expected;
    } cases[] = {
        {.lhs = "1.0.0", .op = DependencyOperator::Any, .rhs = "2.0.0", .expected = true},
        {.lhs = "1.0.0+a", .op = DependencyOperator::Equal, .rhs = "1.0.0+b", .expected = true},
        {.lhs = "1.0.0", .op = DependencyOperator::NotEqual, .rhs = "1.0.1", .expected = true},
        {.lhs = "1.0.0", .op = DependencyOperator::Greater, .rhs = "1.0.0-rc.1", .expected = true},
        {.lhs = "1.0.0", .op = DependencyOperator::GreaterOrEqual, .rhs = "1.0.0", .expected = true},
        {.lhs = "1.0.0-beta.11", .op = DependencyOperator::Less, .rhs = "1.0.0-beta.2", .expected = false},
        {.lhs = "1.0.0", .op = DependencyOperator::LessOrEqual, .rhs = "1.0.0", .expected = true},
        {.lhs = "1.0", .op = DependencyOperator::Any, .rhs = "1.0.0", .expected = std::nullopt},
        {.lhs = "1.0.0", .op = DependencyOperator::Equal, .rhs = "x", .expected = std::nullopt},
        {.lhs = "1.0.0", .op = DependencyOperator(42), .rhs = "1.0.0", .expected = std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lhs) + " " + std::to_string(int(c.op)) + " " + c.rhs);
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.lhs), c.op, QString::fromLatin1(c.rhs)), c.expected);
    }
}

TEST(PathRules, AcceptsOnlyPathsThatStayInTheirTree)
{
    const struct {
        const char* path;
        bool contained;
    } cases[] = {
        {.path = "data/InstallDirectory/bin/tool.exe", .contained = true},
        {.path = "meta/package", .contained = true},
        {.path = "", .contained = false},
        {.path = "/data/x", .contained = false},
        {.path = "data//x", .contained = false},
        {.path = "data/./x", .contained = false},
        {.path = "data/../../x", .contained = false},
        {.path = "data/x/..", .contained = false},
        {.path = "data\\x", .contained = false},
        {.path = "data/C:x", .contained = false},
        {.path = "data/x/", .contained = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isContainedRelativePath(QString::fromLatin1(c.path)), c.contained);
    }
}

TEST(PathRules, ResolvesLinkTargetsAgainstTheLinkFolder)
{
    const struct {
        const char* link;
        const char* target;
        bool stays;
    } cases[] = {
        {.link = "bin/tool", .target = "../lib/tool.exe", .stays = true},
        {.link = "bin/tool", .target = "tool.exe", .stays = true},
        {.link = "bin/tool", .target = "./a/../b", .stays = true},
        {.link = "tool", .target = "sub/x", .stays = true},
        {.link = "tool", .target = "../x", .stays = false},
        {.link = "bin/tool", .target = "../../x", .stays = false},
        {.link = "bin/tool", .target = "a/../../../x", .stays = false},
        {.link = "bin/tool", .target = "..\\..\\x", .stays = false},
        {.link = "bin/tool", .target = "/etc/passwd", .stays = false},
        {.link = "bin/tool", .target = "\\Windows\\x", .stays = false},
        {.link = "bin/tool", .target = "C:\\Windows\\x", .stays = false},
        {.link = "bin/tool", .target = "C:x", .stays = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
        EXPECT_EQ(LinkTree().targetStaysInTree(QString::fromLatin1(c.link), QString::fromLatin1(c.target)), c.stays);
    }
}

// Once every link of a package exists, the file system resolves a target
// through the others; so must the judgement of where it leads.
TEST(PathRules, FollowsThePackagesOwnLinks)
{
    LinkTree links(TreeLinks{
        {"d1/d2/up", ".."},  {"d1/d2/top", "../.."}, {"lib/current", "v2"},         {"abs", "/etc"},
        {"loop/a", "b/x"},   {"loop/b", "a/x"},      {"deep", "d1/d2/top/sub"},
    });
    const struct {
        const char* link;
        const char* target;
        bool stays;
    } cases[] = {
        {.link = "out", .target = "d1/d2/up/../../x", .stays = false},
        {.link = "out", .target = "d1/d2/up/../x", .stays = true},
        {.link = "d1/out", .target = "d2/up/up/x", .stays = true},
        {.link = "out", .target = "d1/d2/top/../x", .stays = false},
        {.link = "bin/tool", .target = "../lib/current/tool.exe", .stays = true},
        {.link = "bin/tool", .target = "../lib/current/../../../x", .stays = false},
        {.link = "x", .target = "abs/passwd", .stays = false},
        // A link as the last component is judged by its own target.
        {.link = "x", .target = "abs", .stays = true},
        {.link = "x", .target = "loop/a/y", .stays = false},
        {.link = "x", .target = "deep/y", .stays = true},
        {.link = "x", .target = "deep/../../y", .stays = false},
        // Letter case names no other folder where packages are installed.
        {.link = "out", .target = "D1/d2/UP/../../x", .stays = false},
        {.link = "x", .target = "Deep/../../y", .stays = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
        EXPECT_EQ(links.targetStaysInTree(QString::fromLatin1(c.link), QString::fromLatin1(c.target)), c.stays);
    }
}

TEST(PathRules, FindsLinksAboveALinkPath)
{
    const LinkTree links(TreeLinks{{"sub", "elsewhere"}, {"a/b", "c"}});
    EXPECT_TRUE(links.passesThroughLink("sub/x"));
    EXPECT_TRUE(links.passesThroughLink("a/b/c/d"));
    EXPECT_TRUE(links.passesThroughLink("SUB/x"));
    EXPECT_TRUE(links.passesThroughLink("a/B/c"));
    EXPECT_FALSE(links.passesThroughLink("sub"));
    EXPECT_FALSE(links.passesThroughLink("a/bc/d"));
    EXPECT_FALSE(links.passesThroughLink("subx/y"));
}

// A walk keeps the folder it reached as it goes down and up: paths
// thousands of folders deep are judged as short ones are, in whatever
// letter case they spell a link.
TEST(PathRules, JudgesPathsThousandsOfFoldersDeep)
{
    const QString deep = QString("d/").repeated(3000);
    LinkTree links(TreeLinks{{deep + "up", QString("../").repeated(3000) + "top"}, {"top", "."}});
    const struct {
        QString link;
        QString target;
        bool stays;
    } cases[] = {
        {.link = "x", .target = deep + "up/y", .stays = true},
        {.link = "x", .target = deep.toUpper() + "UP/y", .stays = true},
        {.link = "x", .target = deep + "up/../y", .stays = false},
        {.link = deep + "x", .target = QString("../").repeated(3000) + "y", .stays = true},
        {.link = deep + "x", .target = QString("../").repeated(3001) + "y", .stays = false},
        {.link = deep + "x", .target = "up/y", .stays = true},
        {.link = deep + "x", .target = "up/../y", .stays = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.right(40).toStdString());
        EXPECT_EQ(links.targetStaysInTree(c.link, c.target), c.stays);
    }
    EXPECT_TRUE(links.passesThroughLink(deep + "up/x"));
    EXPECT_TRUE(links.passesThroughLink(deep.toUpper() + "UP/x"));
    EXPECT_FALSE(links.passesThroughLink(deep + "upx/x"));
    EXPECT_FALSE(links.passesThroughLink(deep + "up"));
}

// Short paths that each lead through long targets would have every check
// walk those targets again: the walks of one tree together follow targets
// of about as many characters as their allowance, and fail after that.
TEST(PathRules, StopsFollowingLinksOnceTheTreesAllowanceIsSpent)
{
    const QString roundabout = QString("./").repeated(2000);
    LinkTree links(TreeLinks{{"f", roundabout}});
    int followed = 0;
    while (followed < 1000 && links.targetStaysInTree("x", "f/y"))
        ++followed;
    EXPECT_GE(qint64(followed + 1) * roundabout.size(), LinkTree::minimumFollowAllowance);
    EXPECT_LE(qint64(followed) * roundabout.size(), LinkTree::minimumFollowAllowance + 1 + roundabout.size());
    EXPECT_FALSE(links.targetStaysInTree("x", "f/y"));
    // Neither a walk that follows nothing nor a fresh tree is held to it.
    EXPECT_TRUE(links.targetStaysInTree("x", "f"));
    EXPECT_TRUE(LinkTree(TreeLinks{{"f", roundabout}}).targetStaysInTree("x", "f/y"));
}
