/*
 * Tests ValidateStep end to end: real package files are built with PackageBuilder, written to a
 * temporary folder and queued with validate(), and every validated() and finished() signal the
 * step emits is recorded and compared. Each test fixes a signing key and sets options such as a
 * plan, signature checking or package-manager checks. It then expects one result per package,
 * followed by a single finished(), and a failureReason text for each refused file. BlockedPool
 * holds the step's thread pool so that jobs stay queued, which lets abort, duplicate scheduling
 * and destruction be tested before any job runs. The race fixture repeats whole passes on a
 * four-thread pool.
 */
#include "event_wait.h"
#include "step_printers.h"

#include "message_capture.h"
#include "packages/package_builder.h"
#include "packages/rsa_keys.h"

#include "step/validate_step.h"

#include <QFile>
#include <QMap>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>

// The resource's own clean-up function is declared at global scope.
static void removeEmbeddedKey()
{
    // Unregisters the compiled-in resource named keys, so the public key can no longer be read
    // from it in this process; Qt requires this macro outside any namespace.
    Q_CLEANUP_RESOURCE(keys);
}

namespace zentor::test {
namespace {

using step::ValidateStep;
using Result = ValidateStep::Result;

// A key pair other than the development signing key, generated on first use and then shared for
// the rest of the process, so packages signed with it fail signature verification.
const RsaKeyPair& foreignKeys()
{
    static const RsaKeyPair keys = generateRsaKeyPair();
    return keys;
}

// The data file holds two bytes, so a package that declares installedSize 99 (or 1, in the race
// fixture) has a size that does not match.
PayloadBuilder validPayload(const MetaPackage& meta = {})
{
    return PayloadBuilder().metaPackage(meta).dataFile(QStringLiteral("InstallDirectory/bin/tool.exe"), "MZ");
}

// meta/sha2sums with one digest wrong.
PayloadBuilder withWrongDigest(PayloadBuilder payload)
{
    // The digest starts two characters after the first ": ", so the sums text is assumed to hold
    // "name: digest" lines.
    QString sums = payload.computedSha2sums();
    const int digest = sums.indexOf(QStringLiteral(": ")) + 2;
    // Swapping '0' and '1', and writing '0' over anything else, always changes that character, so
    // the digest differs whatever its old value.
    sums[digest] = sums[digest] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    return payload.sha2sums(sums);
}

// Signed with the development key, which the step accepts whenever that key is embedded.
QByteArray signedPackage(const PayloadBuilder& payload)
{
    return PackageBuilder().payload(payload).signature(developmentSigningKey()).build();
}

// Has no signature at all, so it is a BadSignature whenever signatures are checked.
QByteArray unsignedPackage(const PayloadBuilder& payload)
{
    return PackageBuilder().payload(payload).build();
}

// Everything the step says, in order: "a Ok", "b Aborted", "finished".
class StepEvents : public QObject {
public:
    // The lambdas use this object as their context, so they stop being called once the recorder is
    // destroyed, even if the step lives longer.
    explicit StepEvents(ValidateStep& step)
    {
        connect(&step, &ValidateStep::validated, this, [this](const PackageName& name, Result result) {
            // Events read as "name Key", where Key is the enumerator name of Result; a result
            // reported twice shows up twice.
            events << QStringLiteral("%1 %2").arg(name, QMetaEnum::fromType<Result>().valueToKey(int(result)));
            results[name].append(result);
        });
        connect(&step, &ValidateStep::finished, this, [this] { events << QStringLiteral("finished"); });
    }

    // Returns waitUntil's verdict; it is true once "finished" has been recorded.
    bool waitForFinished() { return waitUntil([this] { return events.contains(QStringLiteral("finished")); }); }

    QStringList events;
    QMap<QString, QList<Result>> results;
};

// A pool of one thread, held by a job until release(): whatever is validated
// meanwhile stays queued.
class BlockedPool {
public:
    BlockedPool()
    {
        pool.setMaxThreadCount(1);
        // The semaphore starts with no permits, so this job holds the only thread until release();
        // every job queued after it waits.
        pool.start([this] { gate.acquire(); });
    }
    ~BlockedPool()
    {
        // Releasing before waitForDone() keeps the destructor from waiting forever on the blocking
        // job.
        release();
        pool.waitForDone();
    }
    void release()
    {
        // The flag makes sure only one permit is ever given, however often release() is called.
        if (!released)
            gate.release();
        released = true;
    }

    QSemaphore gate;
    QThreadPool pool;

private:
    bool released = false;
};

struct Package {
    QString name;
    // Empty bytes leave no file at the path, which is how the missing-file case is built.
    QByteArray bytes; // not written when empty
    Result expected;
    // Without a plan, no name, version or architecture check is expected.
    std::optional<pkgverify::PlannedPackage> planned{};
    // What failureReason says of a refused package.
    QString reason{};
};

class ValidateStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every signedPackage() needs the development private key; without it the expected results
        // cannot hold.
        if (developmentSigningKey().isEmpty())
            GTEST_SKIP() << "a release key is embedded; its private half is not here";
    }

    QString write(const QString& fileName, const QByteArray& bytes) const
    {
        const QString path = folder.filePath(fileName);
        QFile file(path);
        // Opening is only attempted for non-empty bytes; for empty bytes the path is still
        // returned, pointing at nothing.
        if (!bytes.isEmpty() && (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()))
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    // Validates every package in one pass and compares each result.
    void expectResults(ValidateStep& step, const std::vector<Package>& packages) const
    {
        // Connected before the first validate() call, so no early result can be missed.
        StepEvents recorded(step);
        for (const Package& package : packages)
            step.validate(PackageName(package.name), write(package.name + ".zentor", package.bytes), package.planned);
        // The step counts as working as soon as something is queued, before the event loop has
        // run.
        EXPECT_TRUE(step.isWorking());
        ASSERT_TRUE(recorded.waitForFinished());
        EXPECT_FALSE(step.isWorking());
        // One event per package plus "finished"; a lost or doubled result changes this count.
        EXPECT_EQ(recorded.events.size(), int(packages.size()) + 1);
        EXPECT_EQ(recorded.events.last(), "finished");
        for (const Package& package : packages) {
            // Each name must have exactly one result, the expected one.
            EXPECT_EQ(recorded.results.value(package.name), QList<Result>{package.expected}) << package.name.toStdString();
            // For accepted packages the reason must be the empty default.
            EXPECT_EQ(step.failureReason(PackageName(package.name)), package.reason) << package.name.toStdString();
        }
    }

    QTemporaryDir folder;
};

// The signature is judged first and alone; then the content checks, of which
// only size, metadata and dependencies make a package GenericInvalid. A
// refused package has its reason in the verifier's words, a few of them when
// there are many.
TEST_F(ValidateStepTest, ResultFollowsTheFailedChecks)
{
    // Collects log messages from the moment it is created, so the step's constructor message is
    // captured too.
    MessageCapture messages;
    ValidateStep step;
    // A step made without a pool logs this and uses the global pool.
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Using global thread-pool."));
    const PayloadBuilder valid = validPayload();
    const PayloadBuilder wrongSize = validPayload(MetaPackage{.installedSize = 99});
    const QString structure = "Invalid package structure at data/InstallDirectory/";
    // Each name is both the PackageName and the base of the file name. In
    // foreign-signature-and-faults the size and meta faults never show up, because a bad signature
    // is the whole verdict. In names-differing-in-case the four names give three listed clashes
    // and then "and 1 more". The missing package gets no file.
    expectResults(step, {
        {"valid", signedPackage(valid), Result::Ok},
        {"Not_A_Package_File_Name", signedPackage(valid), Result::Ok}, // the file-name check is off
        {"foreign-signature-and-faults",
         PackageBuilder().payload(validPayload(MetaPackage{.installedSize = 99}).add("meta/extra", "x"))
             .signature(foreignKeys().privatePem).build(),
         Result::BadSignature, std::nullopt, "Invalid package signature"},
        {"unsigned", unsignedPackage(valid), Result::BadSignature, std::nullopt, "Invalid package signature"},
        {"wrong-size", signedPackage(wrongSize), Result::GenericInvalid, std::nullopt,
         "Actual size of package - 2 bytes - differs from specified in package metadata"},
        {"bad-version", signedPackage(validPayload(MetaPackage{.version = "one"})), Result::GenericInvalid,
         std::nullopt, "Invalid package version"},
        {"self-dependency", signedPackage(validPayload(MetaPackage{.extraLines = {"Depends: sample"}})),
         Result::GenericInvalid, std::nullopt, "Package can't depend on itself"},
        {"unknown-meta-file", signedPackage(validPayload().add("meta/extra", "x")), Result::Unknown, std::nullopt,
         "Wrong file for meta folder: extra"},
        {"wrong-digest", signedPackage(withWrongDigest(validPayload())), Result::Unknown, std::nullopt,
         "Checksum for file data/InstallDirectory/bin/tool.exe differs from expected in meta/sha2sums"},
        {"link-over-a-file",
         signedPackage(validPayload().symlinks(QMap<QString, QString>{{"data/InstallDirectory/bin/tool.exe", "x"}})),
         Result::Unknown, std::nullopt,
         "File data/InstallDirectory/bin/tool.exe already exist in package. Symlink can't be created"},
        {"names-differing-in-case",
         signedPackage(validPayload()
                           .dataFile("InstallDirectory/A", "1")
                           .dataFile("InstallDirectory/a", "2")
                           .dataFile("InstallDirectory/B", "3")
                           .dataFile("InstallDirectory/b", "4")),
         Result::Unknown, std::nullopt,
         structure + "A; " + structure + "B; " + structure + "a; and 1 more"},
        {"payload-not-a-zip", PackageBuilder().payload(QByteArray("not a zip")).signature(developmentSigningKey()).build(),
         Result::GenericInvalid, std::nullopt, "Can't open zip archive"},
        {"size-past-64-bits", signedPackage(validPayload().folder("data/huge/").declaredSizes(0, quint64(1) << 63)),
         Result::GenericInvalid, std::nullopt, "Invalid package structure at data/huge/"},
        {"not-a-package", "plain text", Result::Unknown, std::nullopt, "Invalid format tag"},
        {"missing", {}, Result::Unknown, std::nullopt, "Can't open device"},
    });
    // A refusal is logged at info level with the package name in front of the reason.
    EXPECT_TRUE(messages.contains(QtInfoMsg, "Package link-over-a-file is refused: File data/InstallDirectory/bin/"
                                             "tool.exe already exist in package. Symlink can't be created"));
}

// With a plan, a file that passes every check must also hold the planned
// name, version and architecture; a version of equal precedence is the
// same. What fails a check is judged on that alone.
TEST_F(ValidateStepTest, APlannedPackageMustHoldThePlan)
{
    MessageCapture messages;
    ValidateStep step;
    // Only version and architecture are set here; the planned name comes from the name the package
    // is validated under.
    const pkgverify::PlannedPackage plan{.version = "2.0.0", .architecture = "any"};
    // The package's own metadata names it; it can differ from the name it is validated under,
    // which is how renamed is built.
    const auto held = [](const QString& name, const QString& version, const QString& architecture = "any") {
        return signedPackage(validPayload(MetaPackage{.name = name, .version = version, .architecture = architecture}));
    };
    // In build, the plan 2.0.0+build.7 and the file's 2.0.0 have equal precedence, so the result
    // is Ok. In unsigned, the plan is never compared because the signature fails first. In
    // unplanned, no plan is given, so a package named another at 1.0.0 passes.
    expectResults(step, {
        {"planned", held("planned", "2.0.0"), Result::Ok, plan},
        {"build", held("build", "2.0.0"), Result::Ok, pkgverify::PlannedPackage{"2.0.0+build.7", "any"}},
        {"older", held("older", "1.0.0"), Result::NotPlanned, plan,
         "The package file older.zentor holds older 1.0.0 (any), not the planned older 2.0.0 (any)."},
        {"newer", held("newer", "3.0.0"), Result::NotPlanned, plan,
         "The package file newer.zentor holds newer 3.0.0 (any), not the planned newer 2.0.0 (any)."},
        {"machine", held("machine", "2.0.0", "win32-release-x86"), Result::NotPlanned, plan,
         "The package file machine.zentor holds machine 2.0.0 (win32-release-x86), "
         "not the planned machine 2.0.0 (any)."},
        {"renamed", held("another", "2.0.0"), Result::NotPlanned, plan,
         "The package file renamed.zentor holds another 2.0.0 (any), not the planned renamed 2.0.0 (any)."},
        {"unsigned", unsignedPackage(validPayload(MetaPackage{.name = "unsigned"})), Result::BadSignature, plan,
         "Invalid package signature"},
        {"unplanned", held("another", "1.0.0"), Result::Ok},
    });
    // At the info level: the failure tells it to the user.
    EXPECT_TRUE(messages.contains(
        QtInfoMsg, "The package file older.zentor holds older 1.0.0 (any), not the planned older 2.0.0 (any)."));
    // The renamed case shows that the message names the file, the name found inside it and the
    // planned name separately.
    EXPECT_TRUE(messages.contains(
        QtInfoMsg, "The package file renamed.zentor holds another 2.0.0 (any), not the planned renamed 2.0.0 (any)."));
}

TEST_F(ValidateStepTest, WithoutSignatureCheckOnlyTheContentsCount)
{
    ValidateStep step;
    // With the check off, unsigned and foreign-signed packages both pass; content faults still
    // count, as unsigned-wrong-size shows.
    step.setSignatureCheckEnabled(false);
    expectResults(step, {
        {"unsigned", unsignedPackage(validPayload()), Result::Ok},
        {"foreign-signature", PackageBuilder().payload(validPayload()).signature(foreignKeys().privatePem).build(),
         Result::Ok},
        {"unsigned-wrong-size", unsignedPackage(validPayload(MetaPackage{.installedSize = 99})),
         Result::GenericInvalid, std::nullopt,
         "Actual size of package - 2 bytes - differs from specified in package metadata"},
    });
}

TEST_F(ValidateStepTest, OwnPackageMayNeitherDependNorAct)
{
    // All three packages are named zentor, so the package-manager checks apply to them when those
    // checks are on.
    const QByteArray dependent = signedPackage(validPayload(MetaPackage{.name = "zentor", .extraLines = {"Depends: other"}}));
    const QByteArray acting =
        signedPackage(validPayload(MetaPackage{.name = "zentor"}).actionsJson(R"([{"action": "debug-message", "text": "x"}])"));
    const QByteArray plain = signedPackage(validPayload(MetaPackage{.name = "zentor"}));
    {
        SCOPED_TRACE("package manager checks on");
        ValidateStep step;
        // With these checks on, a zentor package with a Depends line or an actions list is refused
        // as Unknown, while the plain one passes.
        step.enablePackageManagerChecks();
        expectResults(step, {{"dependent", dependent, Result::Unknown, std::nullopt,
                              "Package manager can't depend on other packages"},
                             {"acting", acting, Result::Unknown, std::nullopt, "Package manager can't have actions"},
                             {"plain", plain, Result::Ok}});
    }
    {
        SCOPED_TRACE("package manager checks off");
        ValidateStep step;
        // The same bytes all pass when the checks are off, so those refusals come only from these
        // checks.
        expectResults(step, {{"dependent", dependent, Result::Ok},
                             {"acting", acting, Result::Ok},
                             {"plain", plain, Result::Ok}});
    }
}

// Runs in a process of its own, where nothing has read the key yet.
TEST_F(ValidateStepTest, WithoutTheKeyEveryPackageHasABadSignature)
{
    // Written in the parent before the death test, so the child process sees the same file.
    const QString path = write("valid.zentor", signedPackage(validPayload()));
    // Each call uses a new step, so nothing read by an earlier step carries over.
    const auto resultOf = [&path](bool signatureCheck) {
        ValidateStep step;
        step.setSignatureCheckEnabled(signatureCheck);
        StepEvents recorded(step);
        step.validate(PackageName("valid"), path);
        // An empty list stands for "never finished", which fails the comparison.
        return recorded.waitForFinished() ? recorded.results.value("valid") : QList<Result>();
    };
    // The statement runs in a separate child process, so removing the resource there leaves the
    // parent's key in place. The child exits with 0 only when the key is gone, a checked package
    // is a BadSignature and an unchecked one is Ok.
    EXPECT_EXIT(
        {
            removeEmbeddedKey();
            const bool failsWithCheck = resultOf(true) == QList<Result>{Result::BadSignature};
            const bool passesWithoutCheck = resultOf(false) == QList<Result>{Result::Ok};
            std::exit(!ValidateStep::isPublicKeyEmbedded() && ValidateStep::readPublicKey().isEmpty() &&
                              failsWithCheck && passesWithoutCheck
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Back in the parent, the key is still embedded and the same file is Ok.
    EXPECT_TRUE(ValidateStep::isPublicKeyEmbedded());
    EXPECT_EQ(resultOf(true), QList<Result>{Result::Ok});
}

TEST_F(ValidateStepTest, AbortReportsQueuedPackagesInOrderThenSkipsLaterOnes)
{
    MessageCapture messages;
    BlockedPool blocked;
    // Given its own pool, the step does not log the global-pool message.
    ValidateStep step(&blocked.pool);
    StepEvents recorded(step);
    // Aborting an idle step emits nothing; the empty events list at the next check shows this.
    step.abort(); // idle: nothing happens
    EXPECT_FALSE(messages.contains(QtDebugMsg, "Using global thread-pool."));

    // Both jobs wait behind the blocking job, so no result can arrive before abort().
    step.validate(PackageName("b"), write("b.zentor", signedPackage(validPayload())));
    step.validate(PackageName("a"), write("a.zentor", signedPackage(validPayload())));
    EXPECT_TRUE(recorded.events.isEmpty());
    // abort() reports the queued packages at once, in the order they were queued, then finished(),
    // and the step is no longer working.
    step.abort();
    EXPECT_FALSE(step.isWorking());
    EXPECT_EQ(recorded.events, QStringList({"b Aborted", "a Aborted", "finished"}));

    // After an abort, a new validate() is only logged as skipped; it adds no events.
    step.validate(PackageName("c"), write("c.zentor", signedPackage(validPayload())));
    step.abort();
    // Letting the pool run and then processing events would surface any cancelled job that still
    // ran or any signal still queued.
    blocked.release();
    blocked.pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorded.events, QStringList({"b Aborted", "a Aborted", "finished"}));
    EXPECT_FALSE(step.isWorking());
    EXPECT_TRUE(messages.contains(QtDebugMsg, "Validate step is already aborted. Skipping \"c\""));
    EXPECT_FALSE(messages.contains(QtDebugMsg, "Starting validation of")); // cancelled before they ran
}

// A pending package is not validated twice: the same file is ignored, another
// file under the name is refused rather than passed on the first one's result.
TEST_F(ValidateStepTest, APendingPackageIsNotScheduledAgain)
{
    BlockedPool blocked;
    ValidateStep step(&blocked.pool);
    StepEvents recorded(step);
    const QString path = write("a.zentor", signedPackage(validPayload()));
    const QString other = write("other.zentor", unsignedPackage(validPayload()));

    // The same name with the same path twice: the second call is ignored and nothing is emitted,
    // as the processEvents() and empty check confirm.
    step.validate(PackageName("a"), path);
    step.validate(PackageName("a"), path);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorded.events.isEmpty());
    // The same name with another file is refused as Unknown at once, while the first job still
    // waits, so the step stays working.
    step.validate(PackageName("a"), other);
    ASSERT_TRUE(waitUntil([&] { return !recorded.events.isEmpty(); }));
    EXPECT_EQ(recorded.events, QStringList({"a Unknown"}));
    EXPECT_TRUE(step.isWorking());

    // Once released, the first job reports its own result, and only then finished().
    blocked.release();
    ASSERT_TRUE(recorded.waitForFinished());
    EXPECT_EQ(recorded.events, QStringList({"a Unknown", "a Ok", "finished"}));
}

// The destructor must neither hang on jobs queued behind a busy pool nor let
// them run afterwards.
TEST_F(ValidateStepTest, DestroyingTheStepDropsQueuedJobs)
{
    MessageCapture messages;
    BlockedPool blocked;
    {
        // Destroyed while both jobs are still queued behind the blocking job; leaving this block
        // must not wait for the pool.
        ValidateStep step(&blocked.pool);
        step.validate(PackageName("a"), write("a.zentor", signedPackage(validPayload())));
        step.validate(PackageName("b"), write("b.zentor", signedPackage(validPayload())));
    }
    // After release, a job that had stayed queued would log its start; none may.
    blocked.release();
    blocked.pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(messages.contains(QtDebugMsg, "Starting validation of"));
}

class ValidateStepRaceTest : public ValidateStepTest {
protected:
    void SetUp() override
    {
        ValidateStepTest::SetUp();
        // GTEST_SKIP inside the base SetUp only returns from that function, so the skip is checked
        // again here before any signedPackage() call.
        if (IsSkipped())
            return;
        // Four threads let jobs finish in any order, which is the point of these tests.
        pool.setMaxThreadCount(4);
        // c declares 1 byte against the 2 it holds, so it is a GenericInvalid.
        packages = {
            {"a", signedPackage(validPayload()), Result::Ok},
            {"b", signedPackage(validPayload(MetaPackage{.name = "b"})), Result::Ok},
            {"c", signedPackage(validPayload(MetaPackage{.installedSize = 1})), Result::GenericInvalid},
            {"d", unsignedPackage(validPayload()), Result::BadSignature},
            {"e", "not a package", Result::Unknown},
            {"f", signedPackage(validPayload().add("meta/extra", "x")), Result::Unknown},
        };
        // The files are written once and shared by every round.
        for (const Package& package : packages)
            paths.append(write(package.name + ".zentor", package.bytes));
    }

    QThreadPool pool;
    std::vector<Package> packages;
    QStringList paths;
};

// Results cross threads; repeating a pass shows lost, doubled or misordered ones.
TEST_F(ValidateStepRaceTest, EveryPassReportsEachPackageOnce)
{
    // Each round uses a new step on the same pool, so the timing differs from one pass to the
    // next.
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        ValidateStep step(&pool);
        StepEvents recorded(step);
        for (std::size_t i = 0; i < packages.size(); ++i)
            step.validate(PackageName(packages[i].name), paths[int(i)]);
        ASSERT_TRUE(recorded.waitForFinished());
        ASSERT_EQ(recorded.events.size(), int(packages.size()) + 1);
        EXPECT_EQ(recorded.events.last(), "finished");
        for (const Package& package : packages)
            EXPECT_EQ(recorded.results.value(package.name), QList<Result>{package.expected}) << package.name.toStdString();
    }
}

// Abort at every point of a pass, from inside the validated handler as the
// operation does: each package still reports once, nothing after finished().
TEST_F(ValidateStepRaceTest, AbortAtAnyPointReportsEachPackageOnce)
{
    // The 28 rounds run each value of abortAfter from 0 to 6 four times.
    for (int round = 0; round < 28; ++round) {
        SCOPED_TRACE(round);
        const int abortAfter = round % 7;
        {
            ValidateStep step(&pool);
            StepEvents recorded(step);
            int reported = 0;
            // Connected after the recorder, so the result that triggers abort() is already
            // recorded. The counter also counts Aborted reports, but it only matches abortAfter
            // once.
            QObject::connect(&step, &ValidateStep::validated, &step, [&] {
                if (++reported == abortAfter)
                    step.abort();
            });
            for (std::size_t i = 0; i < packages.size(); ++i)
                step.validate(PackageName(packages[i].name), paths[int(i)]);
            // abortAfter 0 never matches a count of 1 or more, so the abort happens here, before
            // any result arrives.
            if (abortAfter == 0)
                step.abort();
            ASSERT_TRUE(recorded.waitForFinished());
            // Waiting for the pool and then processing events lets any late signal arrive before
            // the counts are checked.
            pool.waitForDone();
            QCoreApplication::processEvents();

            EXPECT_FALSE(step.isWorking());
            ASSERT_EQ(recorded.events.size(), int(packages.size()) + 1);
            EXPECT_EQ(recorded.events.last(), "finished");
            for (const Package& package : packages) {
                const QList<Result> results = recorded.results.value(package.name);
                // Each package has exactly one result, whether it is Aborted or real.
                ASSERT_EQ(results.size(), 1) << package.name.toStdString();
                if (results.first() != Result::Aborted) {
                    EXPECT_EQ(results.first(), package.expected) << package.name.toStdString();
                }
            }
            const qsizetype aborted = std::count_if(recorded.events.begin(), recorded.events.end(),
                                                    [](const QString& event) { return event.endsWith(" Aborted"); });
            // After abortAfter results, the rest are aborted: in round 9, abortAfter is 2, so 6 -
            // 2 = 4 are Aborted. With abortAfter 6 the abort comes on the last result, so none
            // are.
            EXPECT_EQ(aborted, abortAfter >= 6 ? 0 : qsizetype(packages.size()) - abortAfter);
        }
    }
}

} // namespace
} // namespace zentor::test
