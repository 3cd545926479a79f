/*
 * Tests the verifier as a whole rather than one check's rules: which checks start enabled, how
 * issues are named and printed, the metadata check run on properties built directly, the order in
 * which checks report, the checks on a package reached through a link, and equal results when many
 * verifiers run on separate threads. Packages go through the fixture's PackageFolder and are
 * signed with its test key; the failing payload defined below serves both the order test and the
 * threaded test.
 */
#include "package/libcrypto_threads.h"
#include "verify/checks.h"

#include "verify_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace verifytest;

namespace {

// The one data file these payloads carry; the failing payload also puts a link on this path so
// that the symlink check finds a clash with it.
const QString toolPath = QStringLiteral("data/InstallDirectory/bin/tool.exe");

// A signed package that fails every check but the signature once or twice.
PayloadBuilder payloadFailingEveryCheck()
{
    // Each piece targets one check: no meta/sha2sums, version "1.0" that is no semantic version,
    // an installed size of 7 against two bytes of data, a dependency on its own name "sample", a
    // file under docs/ outside the allowed folders, and a link on the path of an existing file.
    return PayloadBuilder()
        .withoutSha2sums()
        .metaPackage(MetaPackage{.version = "1.0", .installedSize = 7, .extraLines = {"Depends: sample"}})
        .add(toolPath, "MZ")
        .add("docs/readme.txt", "x")
        .symlinks(QMap<QString, QString>{{toolPath, "x"}});
}

// Keeps only the check number of each issue, in the order the verifier returned them; std::get
// throws if the result holds an Error, so callers assert the Issues alternative first.
QList<int> checkOrder(const VerifyTool::Result& result)
{
    QList<int> order;
    for (const VerifyTool::Issue& issue : std::get<VerifyTool::Issues>(result))
        order << issue.check;
    return order;
}

} // namespace

TEST(VerifyTool, StartsWithEveryCheckButTheManagerRequirements)
{
    VerifyTool tool;
    // Numbers 0 to 8 are on from the start; ManagerRequirements is the one exception.
    for (int check = 0; check < 9; ++check)
        EXPECT_TRUE(tool.isCheckEnabled(check)) << check;
    EXPECT_TRUE(tool.isCheckDisabled(VerifyTool::ManagerRequirements));
    // A number with no named check, such as 40, still answers as enabled.
    EXPECT_TRUE(tool.isCheckEnabled(40));

    tool.setCheckEnabled(12, false);
    EXPECT_TRUE(tool.isCheckDisabled(12));
    EXPECT_TRUE(tool.isCheckEnabled(11));

    // disableAllChecks turns 0 and 40 off but 64 still reads as enabled, so it covers a bounded
    // range of numbers; enableAllChecks afterwards turns ManagerRequirements on as well.
    tool.disableAllChecks();
    EXPECT_FALSE(tool.isCheckEnabled(0));
    EXPECT_FALSE(tool.isCheckEnabled(40));
    EXPECT_TRUE(tool.isCheckEnabled(64));

    tool.enableAllChecks();
    EXPECT_TRUE(tool.isCheckEnabled(VerifyTool::ManagerRequirements));
    EXPECT_TRUE(tool.isCheckEnabled(40));
}

TEST(VerifyTool, DescribesIssuesByCheckName)
{
    // checkName gives an empty string for numbers outside the named checks, both above (10) and
    // below (-1).
    EXPECT_EQ(VerifyTool::checkName(VerifyTool::ManagerRequirements), "ZenTor requirements");
    EXPECT_EQ(VerifyTool::checkName(VerifyTool::PackageChecksum), "Package checksum");
    EXPECT_EQ(VerifyTool::checkName(10), "");
    EXPECT_EQ(VerifyTool::checkName(-1), "");

    // describeIssues writes each issue as four spaces, the check name, a colon and a space, then
    // its messages joined by newlines, ending in a newline: {PackageSize, first, second} gives "
    // Package size: first\nsecond\n", with the second message not indented. No issues give an
    // empty string.
    const VerifyTool::Issues issues{{VerifyTool::PackageSize, {"first", "second"}},
                                    {VerifyTool::FilesList, {"third"}}};
    EXPECT_EQ(VerifyTool::describeIssues(issues), "    Package size: first\nsecond\n    Files list: third\n");
    EXPECT_EQ(VerifyTool::describeIssues({}), "");
}

// Texts the meta/package parser never lets through reach the check only
// from other sources of properties; the check still judges them.
TEST(VerifyTool, JudgesPropertiesTheParserWouldRefuse)
{
    // checkMetadata runs directly on a properties object, without the package parser; only the
    // first issue's messages are kept, as every case below expects at most one issue.
    const auto messagesFor = [](const zentor::types::PackageProperties& properties) {
        const VerifyTool::Issues issues = pkgverify::checkMetadata(properties);
        return issues.isEmpty() ? QStringList() : issues.front().messages;
    };
    zentor::types::PackageProperties properties;
    properties.name = "sample";
    properties.version = "1.0.0";
    properties.architecture = "any";
    properties.titles = {{"en", "Sample"}};
    // Zero counts as a present installed size: the baseline passes with it, while clearing
    // everything draws "Package installed size is missing".
    properties.installedSize = 0;
    properties.maintainers = QStringList{"A Person <a@example.com>"};
    // The baseline has to pass, otherwise every case below would see its own messages mixed with
    // the baseline's.
    ASSERT_EQ(messagesFor(properties), QStringList());

    // Each case changes one field of a copy of the baseline. For maintainers only the offending
    // entry is named and a valid second entry draws nothing; clearing everything yields six
    // messages in a fixed order: name, title, version, architecture, installed size, maintainers.
    const struct {
        const char* what;
        std::function<void(zentor::types::PackageProperties&)> change;
        QStringList messages;
    } cases[] = {
        {.what = "capital letter in the name", .change = [](auto& p) { p.name = "Sound"; },
         .messages = {"Invalid format of name field"}},
        {.what = "blank in the name", .change = [](auto& p) { p.name = "sound card"; },
         .messages = {"Invalid format of name field"}},
        {.what = "invalid provides", .change = [](auto& p) { p.provides = "Other"; },
         .messages = {"Invalid format of provides field"}},
        {.what = "empty architecture", .change = [](auto& p) { p.architecture = ""; },
         .messages = {"Invalid format of architecture field"}},
        {.what = "maintainer without @",
         .change = [](auto& p) { p.maintainers = QStringList{"A Person <a.example.com>"}; },
         .messages = {"Invalid format of maintainer field: A Person <a.example.com>"}},
        {.what = "maintainer without a name",
         .change = [](auto& p) { p.maintainers = QStringList{"<a@example.com>"}; },
         .messages = {"Invalid format of maintainer field: <a@example.com>"}},
        {.what = "name with an angle bracket",
         .change = [](auto& p) { p.maintainers = QStringList{"A<B <a@example.com>", "Ok <b@example.com>"}; },
         .messages = {"Invalid format of maintainer field: A<B <a@example.com>"}},
        {.what = "everything missing",
         .change = [](auto& p) { p = {}; },
         .messages = {"Name is missing", "Package title is missing", "Package version is missing",
                      "Package architecture is missing", "Package installed size is missing",
                      "Package maintainers is missing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case keeps one case's change from leaking into the next.
        zentor::types::PackageProperties changed = properties;
        c.change(changed);
        EXPECT_EQ(messagesFor(changed), c.messages);
    }
}

TEST(VerifyTool, RunsTheChecksInTheirOrder)
{
    PackageFolder folder;
    const QString path = folder.write(signedPackage(payloadFailingEveryCheck()));
    // Verifying through a link named Sample.zentor adds the name check's link-name issues to the
    // run.
    ASSERT_TRUE(QFile::link(path, folder.path("Sample.zentor")));

    VerifyTool tool = defaultVerifier();
    // ManagerRequirements starts disabled, so it is switched on to let every check take part.
    tool.setCheckEnabled(VerifyTool::ManagerRequirements, true);
    const VerifyTool::Result result = tool.verify(folder.path("Sample.zentor"));
    ASSERT_TRUE(std::holds_alternative<VerifyTool::Issues>(result));
    // Issues are not grouped by check: 0 appears twice in a row and 4 both before and after 9, so
    // the expected order follows the verifier's steps, not the check numbers.
    EXPECT_EQ(checkOrder(result), (QList<int>{0, 0, 1, 3, 5, 2, 4, 8, 9, 4}));
}

TEST(VerifyTool, ChecksTheNameOfALinkToThePackage)
{
    const VerifyTool::Issue noConvention{VerifyTool::PackageName, {"Invalid package file name format"}};
    const struct {
        const char* linkName;
        VerifyTool::Issues expected;
    } cases[] = {
        {.linkName = "sample.zentor", .expected = {noConvention}},
        {.linkName = "other.zentor",
         .expected = {noConvention, {VerifyTool::PackageName, {"Package name not the same as symlink name"}}}},
        {.linkName = "Sample.zentor",
         .expected = {noConvention, {VerifyTool::PackageName, {"Invalid package symlink name"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linkName);
        // A folder per case keeps the link names apart; the convention issue comes first, and the
        // link-specific message follows as a separate Issue of the same check.
        PackageFolder folder;
        const QString path = folder.write(signedPackage(validPayload()));
        ASSERT_TRUE(QFile::link(path, folder.path(c.linkName)));
        EXPECT_EQ(verifierWithOnly({VerifyTool::PackageName}).verify(folder.path(c.linkName)),
                  VerifyTool::Result(c.expected));
    }
}

// The validate step runs one verifier per package on threads of its pool,
// several at once; each must come to the same result as alone.
TEST(VerifyTool, VerifiesSeveralPackagesAtOnce)
{
    PackageFolder folder;
    const QStringList paths{
        folder.write(signedPackage(validPayload())),
        folder.write(signedPackage(payloadFailingEveryCheck()), "failing_1.0.0_any.zentor"),
        folder.write(PackageBuilder().payload(validPayload()), "unsigned_1.0.0_any.zentor"),
        folder.write(signedPackage(validPayload().add("docs/x", "x").add("meta/y", "y")), "extra_1.0.0_any.zentor"),
        folder.write(signedPackage(PayloadBuilder()
                                       .metaPackage(MetaPackage{.maintainers = "Someone <someone@example.com>"})
                                       .add(toolPath, QByteArray(300 * 1024, 'z'))),
                     "big_1.0.0_any.zentor"),
    };
    // Each package verified alone, by a fresh verifier per path, gives the reference the threads
    // must reproduce.
    QHash<QString, VerifyTool::Result> expected;
    for (const QString& path : paths)
        expected.insert(path, defaultVerifier().verify(path));
    // Guards the reference: were the valid package already failing here, equal results from the
    // threads would show little.
    ASSERT_EQ(expected.value(paths[0]), VerifyTool::Result(VerifyTool::Issues{}));

    QStringList jobs;
    // Eight rounds of the five paths make forty jobs for eight threads, so each thread verifies
    // several packages and each file is read by several threads.
    for (int round = 0; round < 8; ++round)
        jobs += paths;
    // Plain threads, whose start and join a thread checker sees: a result
    // handed back through Qt's pool and future is ordered by Qt's own locks
    // alone, which it cannot see.
    std::vector<std::optional<VerifyTool::Result>> results(jobs.size());
    // results is sized before the threads start, so each thread writes only its own slots; each
    // post-increment hands out one index once across all threads, and a thread stops when its
    // index passes the last job.
    std::atomic<qsizetype> nextJob{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([&] {
            // Held for the thread's whole loop, around every verification it runs.
            const zentor::LibcryptoJobScope libcrypto;
            for (qsizetype job = nextJob++; job < jobs.size(); job = nextJob++)
                results[job] = defaultVerifier().verify(jobs[job]);
        });
    // Joining every thread before reading results is what makes their writes visible to this
    // thread.
    for (std::thread& thread : threads)
        thread.join();
    // Comparing by job index ties each result to its path, whichever thread produced it.
    for (qsizetype i = 0; i < jobs.size(); ++i)
        EXPECT_EQ(results[i], expected.value(jobs[i])) << jobs[i].toStdString();
}
