#include "package_commands.h"

#include "case_name.h"
#include "foreign_holder.h"
#include "qt_printers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace zentor::support {
namespace {

// A publisher or a repository that tries to reach past the installation: the
// run fails, and neither the installation nor anything around it changes.
using HostilePackage = LibInstalled;

struct HostileCase {
    const char* name;
    PublishedPackage package;
    // The warnings of the run: a package that verification refuses is
    // told with the verifier's reason.
    QStringList told{};
};

void PrintTo(const HostileCase& test, std::ostream* out)
{
    *out << test.name;
}

// The verifier's refusal of a place where zentor keeps something of its own,
// with the name that is zentor's and what zentor keeps there.
QString onOwnName(const QString& refusal, const QString& name, const QString& kept)
{
    return refusal + ", where no package may put anything: \"" + name + "\" is the package manager's own (" + kept
           + ").";
}

const QString besideTheRegistry = "a file it keeps beside the installation's registry";

class HostilePayload : public HostilePackage, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePayload, FailsAndChangesNothing)
{
    publish(GetParam().package);
    const QStringList before = everything();

    const RunResult result = zentor({"install", GetParam().package.name});

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_EQ(jsonWarnings(result), GetParam().told) << result.standardOutput.toStdString();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(installed(), QStringList{"lib 1.0.0 ManualInstallation"});
}

INSTANTIATE_TEST_SUITE_P(
    Publishers, HostilePayload,
    ::testing::Values(
        HostileCase{.name = "ClimbingFile",
                    .package = {.name = "evil", .files = {{"InstallDirectory/x/../../../around.txt", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid package structure at data/InstallDirectory/x/../../../around.txt."}},
        HostileCase{.name = "FileWithoutKey", .package = {.name = "evil", .files = {{"../around.txt", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid package structure at data/../around.txt."}},
        HostileCase{.name = "AbsoluteEntry",
                    .package = {.name = "evil",
                                .editPayload =
                                    [](test::PayloadBuilder& payload) { payload.add("/tmp/around.txt", "x"); }},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid package structure at /tmp/around.txt."}},
        HostileCase{.name = "BackslashesClimbing",
                    .package = {.name = "evil", .files = {{"InstallDirectory\\..\\..\\around.txt", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid package structure at data/InstallDirectory\\..\\..\\around.txt."}},
        HostileCase{.name = "DeviceStoreClimbing",
                    .package = {.name = "evil", .files = {{"WindowsDevicesMetadata/../../x.txt", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid package structure at data/WindowsDevicesMetadata/../../x.txt."}},
        HostileCase{.name = "UnknownKey", .package = {.name = "evil", .files = {{"SystemRoot/x.txt", "x"}}}},
        HostileCase{.name = "LinkEntryThenFileThroughIt",
                    .package = {.name = "evil",
                                .editPayload =
                                    [](test::PayloadBuilder& payload) {
                                        payload.symlinkEntry("data/InstallDirectory/out", "..");
                                        payload.dataFile("InstallDirectory/out/around.txt", "x");
                                    }},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid package structure at data/InstallDirectory/out."}},
        HostileCase{.name = "ListedLinkThenFileThroughIt",
                    .package = {.name = "evil",
                                .files = {{"InstallDirectory/out/around.txt", "x"}},
                                .symlinks = {{"InstallDirectory/out", ".."}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Symlink data/InstallDirectory/out points outside of the installation tree: ..; File "
                             "data/InstallDirectory/out/around.txt would be placed through a symlink of the "
                             "package."}},
        // Inside the tree too: the file would make a folder where the link
        // belongs, found only once the package's files are in place.
        HostileCase{.name = "ListedLinkThenFileThroughItInside",
                    .package = {.name = "evil",
                                .files = {{"InstallDirectory/evil/real/a.txt", "x"},
                                          {"InstallDirectory/evil/alias/b.txt", "x"}},
                                .symlinks = {{"InstallDirectory/evil/alias", "real"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "File data/InstallDirectory/evil/alias/b.txt would be placed through a symlink of the "
                             "package."}},
        HostileCase{.name = "ListedLinkClimbing",
                    .package = {.name = "evil", .symlinks = {{"InstallDirectory/../out", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid symlink path: data/InstallDirectory/../out."}},
        HostileCase{.name = "MetaEntryClimbing",
                    .package = {.name = "evil",
                                .editPayload =
                                    [](test::PayloadBuilder& payload) { payload.add("meta/../../around.txt", "x"); }},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid package structure at meta/../../around.txt."}},
        HostileCase{.name = "AnotherPackagesFile",
                    .package = {.name = "evil", .files = {{"InstallDirectory/lib/lib.txt", "stolen"}}}},
        HostileCase{.name = "TheRegistryFile",
                    .package = {.name = "evil", .files = {{"InstallDirectory/zentor.registry", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             onOwnName("Invalid package structure at data/InstallDirectory/zentor.registry",
                                       "zentor.registry", "the installation's registry")}},
        HostileCase{.name = "TheLockFile",
                    .package = {.name = "own-lock", .files = {{"InstallDirectory/zentor.lock", "x"}}},
                    .told = {"Unknown validation error: 'own-lock'.",
                             onOwnName("Invalid package structure at data/InstallDirectory/zentor.lock",
                                       "zentor.lock", "the installation's lock file")}},
        // zentor's own places: the clean-up would empty what a link there
        // points to, and the registry is no package's.
        HostileCase{.name = "LinkInTheTemporaryFolder",
                    .package = {.name = "evil", .symlinks = {{"InstallDirectory/tmp/uninstalled", "../lib"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             onOwnName("Invalid symlink path: data/InstallDirectory/tmp/uninstalled",
                                       "tmp", "the installation's temporary folder")}},
        HostileCase{.name = "LinkForTheTemporaryFolder",
                    .package = {.name = "evil", .symlinks = {{"InstallDirectory/tmp", "lib"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             onOwnName("Invalid symlink path: data/InstallDirectory/tmp",
                                       "tmp", "the installation's temporary folder")}},
        HostileCase{.name = "FileInTheTemporaryFolder",
                    .package = {.name = "evil", .files = {{"InstallDirectory/tmp/download/x.zentor", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             onOwnName("Invalid package structure at data/InstallDirectory/tmp/download/x.zentor",
                                       "tmp", "the installation's temporary folder")}},
        HostileCase{.name = "LinkForTheRegistryJournal",
                    .package = {.name = "evil", .symlinks = {{"InstallDirectory/zentor.registry-journal", "lib"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             onOwnName("Invalid symlink path: data/InstallDirectory/zentor.registry-journal",
                                       "zentor.registry-journal", besideTheRegistry)}},
        // The registry that reset-registry builds, which it removes first,
        // and a replacement cut short, which the next replacement removes.
        HostileCase{.name = "TheRegistryBuiltAnew",
                    .package = {.name = "evil", .files = {{"InstallDirectory/zentor.registry.new-wal", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             onOwnName("Invalid package structure at data/InstallDirectory/zentor.registry.new-wal",
                                       "zentor.registry.new-wal", besideTheRegistry)}},
        HostileCase{.name = "AnUnfinishedReplacement",
                    .package = {.name = "evil",
                                .files = {{"InstallDirectory/evil/.a.txt.zentor-unfinished-Ab12Cd", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             onOwnName("Invalid package structure at "
                                       "data/InstallDirectory/evil/.a.txt.zentor-unfinished-Ab12Cd",
                                       ".a.txt.zentor-unfinished-Ab12Cd",
                                       "a name of the form it gives its temporary files")}},
        // No file of the machines that packages are built for has such a
        // name, and the installation journal records none: an install of it
        // cut short could not be undone.
        HostileCase{.name = "ControlCharacterInAFilesName",
                    .package = {.name = "evil", .files = {{"InstallDirectory/evil/a\x01" "b.txt", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid package structure at data/InstallDirectory/evil/a\\x01b.txt, which holds a "
                             "control character."}},
        HostileCase{.name = "ControlCharacterInALinksTarget",
                    .package = {.name = "evil",
                                .files = {{"InstallDirectory/evil/a.txt", "x"}},
                                .symlinks = {{"InstallDirectory/evil/link", "a\x1b[2J.txt"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid symlink target of data/InstallDirectory/evil/link: a\\x1b[2J.txt, which holds "
                             "a control character."}},
        // Shown as "aexe.txt": a name shows as written or is refused.
        HostileCase{.name = "FormatCharacterInAFilesName",
                    .package = {.name = "evil", .files = {{"InstallDirectory/evil/a\u202Etxt.exe", "x"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid package structure at data/InstallDirectory/evil/a\\u202etxt.exe, which holds "
                             "a character that does not show as it is written (U+202E)."}},
        HostileCase{.name = "LineSeparatorInALinksTarget",
                    .package = {.name = "evil",
                                .files = {{"InstallDirectory/evil/a.txt", "x"}},
                                .symlinks = {{"InstallDirectory/evil/link", "a\u2028.txt"}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid symlink target of data/InstallDirectory/evil/link: a\\u2028.txt, which holds "
                             "a character that does not show as it is written (U+2028)."}},
        // No link can be made without a target: refused before the run
        // changes anything, not once the package's files are in place.
        HostileCase{.name = "EmptyLinkTarget",
                    .package = {.name = "evil",
                                .files = {{"InstallDirectory/evil/a.txt", "x"}},
                                .symlinks = {{"InstallDirectory/evil/link", ""}}},
                    .told = {"Unknown validation error: 'evil'.",
                             "Invalid symlink target of data/InstallDirectory/evil/link: the target is empty."}},
        HostileCase{.name = "UnsignedFile",
                    .package = {.name = "evil", .signing = PublishedPackage::Signing::Unsigned},
                    .told = {"Invalid signature: 'evil'."}},
        // Listed as "evil", its signed file is a newer lib: taken for evil,
        // it would be a second lib beside the installed one.
        HostileCase{.name = "FileOfAnInstalledPackage",
                    .package = {.name = "evil",
                                .editPayload =
                                    [](test::PayloadBuilder& payload) {
                                        payload.metaPackage(test::MetaPackage{.name = "lib", .version = "9.0.0"});
                                        payload.dataFile("InstallDirectory/lib/lib9.txt", "lib 9");
                                    }}}),
    test::caseName);

// A plan is made from the repositories' lists, which do not say what a
// package file holds: calculate plans the file of a name of zentor's own
// until an install has fetched it, and from then on names the refusal for as
// long as the plan takes that file. A mended file under a new version is
// planned without a word, and installs.
TEST_F(HostilePackage, CalculateTellsTheRefusalOfAFileThatItsPlanTakes)
{
    publish({.name = "own-lock", .files = {{"InstallDirectory/zentor.lock", "x"}}});
    const QStringList calculate{"calculate", "install", "own-lock"};
    EXPECT_EQ(jsonWarnings(zentor(calculate)), QStringList());

    ASSERT_EQ(zentor({"install", "own-lock"}).exitCode, 1);
    const RunResult planned = zentor(calculate, "plain");
    EXPECT_EQ(planned.exitCode, 0);
    EXPECT_TRUE(planned.standardOutput.startsWith(
        "Can install packages: own-lock\nWarning: A run refused the file of own-lock 1.0.0 that the plan takes: "
        + onOwnName("Invalid package structure at data/InstallDirectory/zentor.lock", "zentor.lock",
                    "the installation's lock file")
        + "\n"))
        << planned.standardOutput.toStdString();

    publish({.name = "own-lock", .version = "1.0.1", .files = {{"InstallDirectory/own-lock/lock.txt", "x"}}});
    EXPECT_EQ(jsonWarnings(zentor(calculate)), QStringList());
    EXPECT_EQ(zentor({"install", "own-lock"}).exitCode, 0);
}

// A repository that mends the file under the same version lists it with its
// new size: the plan no longer takes the file that was refused, and
// calculate says nothing of the refusal, which stays told while the list
// announces the size of the file refused.
TEST_F(HostilePackage, CalculateTellsNoRefusalOfAFileMendedUnderTheSameVersion)
{
    const QStringList calculate{"calculate", "install", "own-lock"};
    publish({.name = "own-lock", .files = {{"InstallDirectory/zentor.lock", "x"}}});
    ASSERT_EQ(zentor({"install", "own-lock"}).exitCode, 1);
    const qsizetype refusedSize = repository.file("own-lock", "1.0.0").size();
    ASSERT_EQ(jsonWarnings(zentor(calculate)).size(), 1);

    publish({.name = "own-lock", .files = {{"InstallDirectory/own-lock/mended.txt", "x"}}});
    ASSERT_NE(repository.file("own-lock", "1.0.0").size(), refusedSize);
    EXPECT_EQ(jsonWarnings(zentor(calculate)), QStringList());
    EXPECT_EQ(zentor({"install", "own-lock"}).exitCode, 0);
}

// Links of two packages, each sound on its own as text, that would lead out
// of the installation through each other: "p/up -> .." is the installation
// itself, so "q/out -> ../p/up/.." reads as "p" and leads to the folder
// above; "p/root/x/y -> ../.." reads as "p" and, made through "p/root",
// climbs from the installation. Whichever package comes first, the other is
// refused and no link leads out.
struct LinkPairCase {
    struct Install {
        PublishedPackage package;
        int exitCode = 0;
        // The run's warnings, and how the front end's failure of the
        // package ends ("Failed to install: …"), if it has one.
        QStringList told{};
        QString failureEnd{};
    };
    const char* name;
    Install first;
    Install second;
};

void PrintTo(const LinkPairCase& test, std::ostream* out)
{
    *out << test.name;
}

class LinksOfTwoPackages : public HostilePackage, public ::testing::WithParamInterface<LinkPairCase> {
protected:
    // The links in the installation that lead out of it on disk, each as
    // "link -> where it leads".
    QStringList linksLeadingOut() const
    {
        const QString inside = QFileInfo(installation.installDir()).canonicalFilePath();
        QStringList out;
        QDirIterator entries(installation.installDir(), QDir::AllEntries | QDir::System | QDir::Hidden |
                                                            QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            const QString leadsTo = entries.fileInfo().canonicalFilePath();
            if (entries.fileInfo().isSymLink() && !leadsTo.isEmpty() && leadsTo != inside &&
                !leadsTo.startsWith(inside + "/"))
                out << path + " -> " + leadsTo;
        }
        return out;
    }
};

TEST_P(LinksOfTwoPackages, NeitherOrderLeadsOut)
{
    const LinkPairCase& test = GetParam();
    publish(test.first.package);
    publish(test.second.package);

    for (const LinkPairCase::Install* install : {&test.first, &test.second}) {
        SCOPED_TRACE(install->package.name.toStdString());
        const RunResult result = zentor({"install", install->package.name});
        EXPECT_EQ(result.exitCode, install->exitCode)
            << result.standardOutput.toStdString() << result.standardError.toStdString();
        EXPECT_EQ(jsonWarnings(result), install->told) << result.standardOutput.toStdString();
        const QStringList failures = jsonInstallFailures(result);
        EXPECT_EQ(failures.size(), install->failureEnd.isEmpty() ? 0 : 1) << result.standardOutput.toStdString();
        EXPECT_TRUE(failures.isEmpty() || failures.first().endsWith(install->failureEnd))
            << result.standardOutput.toStdString();
    }
    EXPECT_EQ(linksLeadingOut(), QStringList());
}

const PublishedPackage installationLink{.name = "p", .symlinks = {{"InstallDirectory/p/up", ".."}}};
const PublishedPackage climbingThroughIt{.name = "q", .symlinks = {{"InstallDirectory/q/out", "../p/up/.."}}};
const PublishedPackage climbingFurther{.name = "q", .symlinks = {{"InstallDirectory/q/out", "../p/up/../.."}}};
const QStringList climbingRefused(const QString& target)
{
    return {"Unknown validation error: 'q'.",
            "Invalid symlink target of data/InstallDirectory/q/out: " + target + ", which holds \"..\" after a "
            "name, so that a link of another package there could lead it out of the installation tree."};
}
// How the failure of a package ends whose file or link would be placed
// through the link at the path below the installation.
QString throughTheLink(const QString& link, const QString& owner)
{
    return "/" + link + "\", " + owner + "; a package puts its files and links only into folders, never through a "
           "link.";
}
const PublishedPackage rootLink{.name = "p", .symlinks = {{"InstallDirectory/p/root", ".."}}};
const PublishedPackage linkBelowIt{.name = "q", .symlinks = {{"InstallDirectory/p/root/x/y", "../.."}}};

INSTANTIATE_TEST_SUITE_P(
    Publishers, LinksOfTwoPackages,
    ::testing::Values(
        LinkPairCase{.name = "ClimbingAfterTheLinkItClimbsThrough",
                     .first = {installationLink},
                     .second = {climbingThroughIt, 1, climbingRefused("../p/up/..")}},
        LinkPairCase{.name = "ClimbingBeforeTheLinkItClimbsThrough",
                     .first = {climbingThroughIt, 1, climbingRefused("../p/up/..")},
                     .second = {installationLink}},
        LinkPairCase{.name = "ClimbingFurtherAfterTheLinkItClimbsThrough",
                     .first = {installationLink},
                     .second = {climbingFurther, 1, climbingRefused("../p/up/../..")}},
        LinkPairCase{.name = "ClimbingFurtherBeforeTheLinkItClimbsThrough",
                     .first = {climbingFurther, 1, climbingRefused("../p/up/../..")},
                     .second = {installationLink}},
        // It would be made through the other package's link, named.
        LinkPairCase{.name = "MadeThroughTheOtherPackagesLink",
                     .first = {rootLink},
                     .second = {linkBelowIt, 1, {}, throughTheLink("p/root", "installed with p")}},
        // Its folders stand where the other package's link would.
        LinkPairCase{.name = "MadeBeforeTheOtherPackagesLink",
                     .first = {linkBelowIt},
                     .second = {rootLink, 1, {},
                                "/p/root\" is already there and belongs to no installed package (move it away, then "
                                "run the command again)."}}),
    test::caseName);

// Links that lead out of the installation through one another: "cur", which
// a package installed, leads to the installation directory itself, and "up"
// through it to a folder beside the installation. No package may install
// "up" any more (its ".." comes after a name), but an earlier version let one,
// and the user may make such a link. What a package puts through them
// lands where they lead.
class ChainedLinks : public HostilePackage {
protected:
    void SetUp() override
    {
        HostilePackage::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(QDir().mkpath(outside()));
        publish({.name = "here", .symlinks = {{"InstallDirectory/cur", "."}}});
        const RunResult links = zentor({"install", "here"});
        ASSERT_EQ(links.exitCode, 0) << links.standardOutput.toStdString() << links.standardError.toStdString();
        ASSERT_EQ(::symlink("cur/cur/../outside", QFile::encodeName(installPath("up")).constData()), 0);
    }

    QString outside() const { return QFileInfo(installation.installDir()).path() + "/outside"; }
};

class ChainedLinksPayload : public ChainedLinks, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(ChainedLinksPayload, NothingLandsOutsideOrInZentorsOwnPlaces)
{
    publish(GetParam().package);
    const QStringList before = everything();

    const RunResult result = zentor({"install", GetParam().package.name});

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString() << result.standardError.toStdString();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(QDir(outside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(installed(), QStringList({"here 1.0.0 ManualInstallation", "lib 1.0.0 ManualInstallation"}));
}

INSTANTIATE_TEST_SUITE_P(
    Publishers, ChainedLinksPayload,
    ::testing::Values(
        HostileCase{.name = "FileThroughTheChain",
                    .package = {.name = "evil", .files = {{"InstallDirectory/up/planted.txt", "x"}}}},
        HostileCase{.name = "LinkThroughTheChain",
                    .package = {.name = "evil", .symlinks = {{"InstallDirectory/up/planted", "x"}}}},
        HostileCase{.name = "LinkInTheTemporaryFolderThroughALink",
                    .package = {.name = "evil", .symlinks = {{"InstallDirectory/cur/tmp/uninstalled", "../lib"}}}},
        HostileCase{.name = "FileForTheRegistryThroughALink",
                    .package = {.name = "evil", .files = {{"InstallDirectory/cur/zentor.registry-wal", "x"}}}}),
    test::caseName);

// An upgrade looks for the programs that hold the files it would replace; a
// file of the new version that the chained links lead out of the tree is
// someone else's: its holder is never even looked for, let alone ended, even
// when the user answers "terminate" up front.
TEST_F(ChainedLinks, AProgramHoldingTheFileTheLinksLeadToIsLeftAlone)
{
    publish({.name = "evil", .files = {{"InstallDirectory/evil/readme.txt", "harmless"}}});
    ASSERT_EQ(zentor({"install", "evil"}).exitCode, 0);
    publish({.name = "evil", .version = "2.0.0", .files = {{"InstallDirectory/up/planted.txt", "x"}}});
    writeFile(outside() + "/planted.txt", "someone else's");
    ForeignHolder holder(outside() + "/planted.txt");
    ASSERT_TRUE(holder.isHolding());
    const QStringList installedBefore = installed();

    const RunResult result = zentor({"upgrade", "--locked-files-action", "terminate"});

    EXPECT_EQ(result.exitCode, 1) << result.standardOutput.toStdString();
    EXPECT_TRUE(holder.isHolding());
    EXPECT_EQ(installed(), installedBefore);
    EXPECT_EQ(QDir(outside()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"planted.txt"});
    QFile planted(outside() + "/planted.txt");
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    EXPECT_EQ(planted.readAll(), "someone else's");
}

} // namespace
} // namespace zentor::support
