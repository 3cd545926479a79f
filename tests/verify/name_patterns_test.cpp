#include "verify/name_patterns.h"
#include "verify/path_rules.h"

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
        {"sound_card-tools_2.0.1_win32-release-amd64.zentor", "sound_card-tools", "2.0.1", "win32-release-amd64"},
        {"a_1_2_any.zentor", "a_1", "2", "any"},
        {"x_1.0.0-rc.1_linux-debug-x86.zentor", "x", "1.0.0-rc.1", "linux-debug-x86"},
        {"x_1.0_win32-release-arm64.zentor", {}, {}, {}},
        {"X_1.0_any.zentor", {}, {}, {}},
        {"x_1.0_any.zip", {}, {}, {}},
        {"x.zentor", {}, {}, {}},
        {"x_1.0_any.zentor.part", {}, {}, {}},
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
    EXPECT_TRUE(isValidVersion(QStringLiteral("1.0.0-rc.1")));
    EXPECT_FALSE(isValidVersion(QStringLiteral("1.0")));
    EXPECT_FALSE(isValidVersion(QStringLiteral("1.0.0-01")));
}

TEST(NamePatterns, ComparesVersionTexts)
{
    const struct {
        const char* lhs;
        DependencyOperator op;
        const char* rhs;
        std::optional<bool> expected;
    } cases[] = {
        {"1.0.0", DependencyOperator::Any, "2.0.0", true},
        {"1.0.0+a", DependencyOperator::Equal, "1.0.0+b", true},
        {"1.0.0", DependencyOperator::NotEqual, "1.0.1", true},
        {"1.0.0", DependencyOperator::Greater, "1.0.0-rc.1", true},
        {"1.0.0", DependencyOperator::GreaterOrEqual, "1.0.0", true},
        {"1.0.0-beta.11", DependencyOperator::Less, "1.0.0-beta.2", false},
        {"1.0.0", DependencyOperator::LessOrEqual, "1.0.0", true},
        {"1.0", DependencyOperator::Any, "1.0.0", std::nullopt},
        {"1.0.0", DependencyOperator::Equal, "x", std::nullopt},
        {"1.0.0", DependencyOperator(42), "1.0.0", std::nullopt},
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
        {"data/InstallDirectory/bin/tool.exe", true},
        {"meta/package", true},
        {"", false},
        {"/data/x", false},
        {"data//x", false},
        {"data/./x", false},
        {"data/../../x", false},
        {"data/x/..", false},
        {"data\\x", false},
        {"data/C:x", false},
        {"data/x/", false},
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
        {"bin/tool", "../lib/tool.exe", true},
        {"bin/tool", "tool.exe", true},
        {"bin/tool", "./a/../b", true},
        {"tool", "sub/x", true},
        {"tool", "../x", false},
        {"bin/tool", "../../x", false},
        {"bin/tool", "a/../../../x", false},
        {"bin/tool", "..\\..\\x", false},
        {"bin/tool", "/etc/passwd", false},
        {"bin/tool", "\\Windows\\x", false},
        {"bin/tool", "C:\\Windows\\x", false},
        {"bin/tool", "C:x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
        EXPECT_EQ(targetStaysInTree(QString::fromLatin1(c.link), QString::fromLatin1(c.target)), c.stays);
    }
}

// Once every link of a package exists, the file system resolves a target
// through the others; so must the judgement of where it leads.
TEST(PathRules, FollowsThePackagesOwnLinks)
{
    const TreeLinks links{
        {"d1/d2/up", ".."},  {"d1/d2/top", "../.."}, {"lib/current", "v2"},         {"abs", "/etc"},
        {"loop/a", "b/x"},   {"loop/b", "a/x"},      {"deep", "d1/d2/top/sub"},
    };
    const struct {
        const char* link;
        const char* target;
        bool stays;
    } cases[] = {
        {"out", "d1/d2/up/../../x", false},
        {"out", "d1/d2/up/../x", true},
        {"d1/out", "d2/up/up/x", true},
        {"out", "d1/d2/top/../x", false},
        {"bin/tool", "../lib/current/tool.exe", true},
        {"bin/tool", "../lib/current/../../../x", false},
        {"x", "abs/passwd", false},
        // A link as the last component is judged by its own target.
        {"x", "abs", true},
        {"x", "loop/a/y", false},
        {"x", "deep/y", true},
        {"x", "deep/../../y", false},
        // Letter case names no other folder where packages are installed.
        {"out", "D1/d2/UP/../../x", false},
        {"x", "Deep/../../y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
        EXPECT_EQ(targetStaysInTree(QString::fromLatin1(c.link), QString::fromLatin1(c.target), links), c.stays);
    }
}

TEST(PathRules, FindsLinksAboveALinkPath)
{
    const TreeLinks links{{"sub", "elsewhere"}, {"a/b", "c"}};
    EXPECT_TRUE(passesThroughLink("sub/x", links));
    EXPECT_TRUE(passesThroughLink("a/b/c/d", links));
    EXPECT_TRUE(passesThroughLink("SUB/x", links));
    EXPECT_TRUE(passesThroughLink("a/B/c", links));
    EXPECT_FALSE(passesThroughLink("sub", links));
    EXPECT_FALSE(passesThroughLink("a/bc/d", links));
    EXPECT_FALSE(passesThroughLink("subx/y", links));
}
