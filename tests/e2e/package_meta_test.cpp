#include "package_commands.h"

#include "case_name.h"
#include "registry/package_registry.h"
#include "qt_printers.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace zentor::support {
namespace {

// The meta files of packages as a careless or hostile publisher writes them.
using MetaFiles = PackageCommands;

// Each meta file twice: the earlier copies, from the published fields, are
// decoys; the later ones are what verification compares with meta/sha2sums
// and judges, and what the installation must register.
TEST_F(MetaFiles, WhatIsRegisteredIsTheCopyThatWasVerified)
{
    publish({.name = "twice",
             .files = {{"InstallDirectory/twice/file.txt", "x"}},
             .symlinks = {{"InstallDirectory/twice/decoy-link", "file.txt"}},
             .actionsJson = R"([{"action": "debug-message", "text": "DECOY action"}])",
             .editPayload = [](test::PayloadBuilder& payload) {
                 const QByteArray device = R"({"device-type": "d", "display-name": "%1", "ids": [{"a": 1}]})";
                 payload.add("meta/auxiliary.json", QByteArray(device).replace("%1", "DECOY device"));
                 payload.add("meta/package", "Name: twice\nVersion: 1.0.0\nArchitecture: any\n"
                                             "Title[en]: Verified title\n"
                                             "Maintainers: Verified Maintainer <verified@example.com>\n"
                                             "Installed-Size: 1\n");
                 payload.add("meta/symlinks", "data/InstallDirectory/twice/link: file.txt\n");
                 payload.add("meta/actions.json", R"([{"action": "debug-message", "text": "verified action"}])");
                 payload.add("meta/auxiliary.json", QByteArray(device).replace("%1", "verified device"));
                 const QString sums = payload.computedSha2sums();
                 // Lists the same data files, so that nothing but the copy
                 // taken tells the two apart.
                 payload.add("meta/sha2sums", "data/InstallDirectory/twice/file.txt: DEC0Y\n");
                 payload.add("meta/sha2sums", sums.toUtf8());
             }});

    const RunResult result = zentor({"install", "twice"});

    ASSERT_EQ(result.exitCode, 0) << result.standardOutput.toStdString() << result.standardError.toStdString();
    auto registry = registry::PackageRegistry::open(installation.installDir() + "/zentor.registry");
    ASSERT_TRUE(registry);
    std::optional<registry::InstalledPackage> twice;
    for (const int id : registry->allPackageIds()) {
        if (!twice)
            twice = registry->loadInstalledPackage(id);
    }
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->properties.titles.keys(), QStringList{"en"});
    EXPECT_EQ(twice->properties.titles.value("en").toStdString(), "Verified title");
    EXPECT_TRUE(QFileInfo(installPath("twice/link")).isSymLink());
    EXPECT_FALSE(QFileInfo(installPath("twice/decoy-link")).isSymLink());
    const QStringList state = snapshot().lines();
    EXPECT_EQ(state.filter("DECOY", Qt::CaseInsensitive).join('\n').toStdString(), "");
    EXPECT_EQ(state.filter("verified action").size(), 1) << state.join('\n').toStdString();
    EXPECT_TRUE(waitForLog("install-action 'debug-message': \"verified action\""));
}

// Values whose checks once took time in proportion to the square of their
// length, or links that make every check follow long targets again and
// again: each package is refused at once, with its reason told and in the
// log at its default level.
struct CostlyCase {
    const char* name;
    PublishedPackage package;
    QStringList options{};
    // What the user is told, and the reason the log gives.
    QString warning;
    QString reason;
};

void PrintTo(const CostlyCase& test, std::ostream* out)
{
    *out << test.name;
}

class CostlyMetaFiles : public MetaFiles, public ::testing::WithParamInterface<CostlyCase> {};

// A run that ends at all does so in a second or two of processor time; the
// checks that these packages once held for minutes are caught by the limit.
constexpr int processorSecondsLimit = 20;

TEST_P(CostlyMetaFiles, AreRefusedAtOnce)
{
    publish(GetParam().package);
    const QStringList before = everything();

    const RunResult result = zentor(QStringList{"install"} + GetParam().options + QStringList{GetParam().package.name},
                                    "json", {.processorSecondsLimit = processorSecondsLimit});

    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString() << result.standardError.toStdString();
    const QStringList warnings = jsonWarnings(result);
    const qsizetype told = warnings.indexOf(GetParam().warning);
    EXPECT_GE(told, 0) << result.standardOutput.toStdString();
    EXPECT_TRUE(warnings.value(told + 1).contains(GetParam().reason)) << result.standardOutput.toStdString();
    EXPECT_TRUE(waitForLog(GetParam().reason)) << GetParam().reason.toStdString();
    EXPECT_EQ(everything(), before);
}

// A meta/package whose maintainer's address is "@" over and over.
PublishedPackage withMaintainers(const QString& maintainers, PublishedPackage::Signing signing)
{
    return {.name = "costly", .editPayload = [maintainers](test::PayloadBuilder& payload) {
                payload.metaPackage(test::MetaPackage{.name = "costly", .maintainers = maintainers});
            },
            .signing = signing};
}

// Links each of whose targets leads through forty links that lead back to
// where they lie by a long way ("./././..."): every check of such a link
// walks forty long targets.
PublishedPackage withLinksThroughLongTargets()
{
    QString roundabout = ".";
    while (roundabout.size() < 4090)
        roundabout += "/.";
    QMap<QString, QString> links;
    QString throughAll;
    for (int link = 0; link < 40; ++link) {
        links.insert(QString("InstallDirectory/f%1").arg(link), roundabout);
        throughAll += QString("f%1/").arg(link);
    }
    for (int link = 0; link < 2000; ++link)
        links.insert(QString("InstallDirectory/x%1").arg(link), throughAll + "y");
    return {.name = "costly", .symlinks = links};
}

const QString invalid = "Invalid or malformed package: 'costly'.";

INSTANTIATE_TEST_SUITE_P(
    Publishers, CostlyMetaFiles,
    ::testing::Values(
        CostlyCase{.name = "MaintainerAddressOfAtSigns",
                   .package = withMaintainers("a <" + QString(200000, '@'), PublishedPackage::Signing::DevelopmentKey),
                   .warning = invalid,
                   .reason = "Value of Maintainers is longer than 65536 characters at line 5"},
        CostlyCase{.name = "UnsignedMaintainerAddressWithoutTheSignatureCheck",
                   .package = withMaintainers("a <" + QString(200000, '@'), PublishedPackage::Signing::Unsigned),
                   .options = {"--no-signature-check"},
                   .warning = invalid,
                   .reason = "Value of Maintainers is longer than 65536 characters at line 5"},
        CostlyCase{.name = "LinkTargetOf40000Components",
                   .package = {.name = "costly",
                               .symlinks = {{"InstallDirectory/l", QString("a/").repeated(40000) + "x"}}},
                   .warning = invalid,
                   .reason = "Target of symlink data/InstallDirectory/l is longer than 4096 characters"},
        CostlyCase{.name = "SymlinksFileOfBackslashes",
                   .package = {.name = "costly",
                               .editPayload = [](test::PayloadBuilder& payload) {
                                   payload.symlinks(QString(17392, '\\'));
                               }},
                   .warning = invalid,
                   .reason = "Symlink path is longer than 4096 characters in symlinks file"},
        CostlyCase{.name = "LinksThroughLongTargetsAgainAndAgain",
                   .package = withLinksThroughLongTargets(),
                   .warning = "Unknown validation error: 'costly'.",
                   .reason = "points outside of the installation tree: f0/f1/f2"}),
    test::caseName);

} // namespace
} // namespace zentor::support
