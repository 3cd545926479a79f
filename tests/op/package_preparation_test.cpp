/*
 * Tests the prepare stage over packages served by the test repository. The prepare helper wires a
 * cleanup step, a progress counter and a PackagePreparation whose error callback collects
 * messages. It then sends one request per name and waits for the single finished signal. It checks
 * that every prepared package left a file and an unpacked data entry, runs the cleanup and expects
 * the temp folder to be empty. offerMany registers packages p0 to pN-1, and the one named by
 * foreign is signed with a foreign key.
 */
#include "op/package_preparation.h"
#include "op/run_progress.h"
#include "pkg_operation_fixture.h"
#include "qt_printers.h"
#include "step/cleanup_step.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zentor::test {
namespace {

Q_LOGGING_CATEGORY(testLog, "zentor.test.preparation", QtInfoMsg)

// The prepare stage on its own, over the test repository's packages.
class PackagePreparationTest : public PkgOperationTest {
protected:
    // finished holds the arguments of the finished signal, prepared holds the sorted package
    // names, and errors holds the messages passed to the error callback.
    struct Outcome {
        QVariantList finished;
        QStringList prepared;
        QStringList errors;
    };

    // Prepares the packages (their offered version 1.0.0), each from its
    // served file, or from nowhere when the name is in `unplaced`.
    Outcome prepare(const QStringList& names, const QStringList& unplaced = {}, bool abortFirst = false)
    {
        step::CleanupStep cleanup(&registry);
        cleanup.scheduleRemoveDir(QDir(tempPath() + "/download"));
        op::RunProgress progress(*io, testLog());
        // Three units per package: the first test expects three printProgress reports per package,
        // the last of them being 100.
        progress.setMaximum(3 * int(names.size()));
        Outcome outcome;
        op::PackagePreparation preparation(
            {.downloadDir = QDir(tempPath() + "/download"), .category = testLog()}, *io, progress, cleanup, nullptr,
            [&outcome](const QString& message) { outcome.errors.append(message); });
        QSignalSpy finished(&preparation, &op::PackagePreparation::finished);
        QVector<op::PackagePreparation::Request> requests;
        for (const QString& name : names) {
            std::optional<step::PlannedDownload> offered;
            // A name in unplaced gets no PlannedDownload, so its request carries an empty
            // optional.
            if (!unplaced.contains(name))
                offered = step::PlannedDownload{
                    .url = server.url(servedPath(name, "1.0.0")), .version = "1.0.0", .architecture = "any"};
            requests.append({PackageName(name), offered});
        }
        // When abortFirst is set, abort comes before start, so the stage must end without
        // downloading anything.
        if (abortFirst)
            preparation.abort();

        preparation.start(requests);
        EXPECT_TRUE(finished.wait(30000));
        // Once, and nothing comes after it.
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(preparation.isRunning());

        // value(0) gives an empty list when no signal came, so the comparison then fails instead
        // of crashing.
        outcome.finished = finished.value(0);
        for (const step::InstallStep::InstallRequest& request : preparation.preparedPackages()) {
            outcome.prepared.append(request.packageName);
            EXPECT_TRUE(QFileInfo(request.packageFilePath).isFile()) << request.packageFilePath.toStdString();
            EXPECT_TRUE(QFileInfo::exists(request.unpackedDir.filePath("data"))) << request.packageName.toStdString();
        }
        outcome.prepared.sort();
        // Cleanup runs only after the prepared files were checked, because it removes the download
        // folder.
        cleanup.start();
        EXPECT_EQ(tempEntries(), QStringList{});
        return outcome;
    }

    QStringList offerMany(int count, const QString& foreign = {})
    {
        QStringList names;
        for (int n = 0; n < count; ++n) {
            const QString name = QStringLiteral("p%1").arg(n);
            // Only the name equal to foreign gets a foreign signature; the default empty foreign
            // matches none of the p-names.
            offer({.name = name, .foreignSignature = name == foreign});
            names.append(name);
        }
        return names;
    }
};

// Packages move from step to step at their own pace: the stage ends only
// once the last one is unpacked, however the steps' reports interleave. Two
// packages let every step go idle while a report is still on its way to
// the next one; the rounds give that order its chances.
TEST_F(PackagePreparationTest, EndsOnceEveryPackageIsUnpacked)
{
    const QStringList names = offerMany(2);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Calls are cleared each round so that progress() counts only this round's reports.
        io->clearCalls();
        const Outcome outcome = prepare(names);
        EXPECT_EQ(outcome.finished, QVariantList{true});
        EXPECT_EQ(outcome.prepared, names);
        EXPECT_EQ(outcome.errors, QStringList{});
        EXPECT_EQ(progress().size(), 3 * names.size());
        EXPECT_EQ(progress().back(), 100);
    }
}

TEST_F(PackagePreparationTest, TheFirstFailureStopsTheRest)
{
    // Six packages, with p3 signed by the foreign key. In the first case p3 fails its check and
    // reports through the error callback. In the second, p4 has no URL, which prints "Error
    // downloading." and sends nothing to the callback.
    const QStringList names = offerMany(6, "p3");
    const struct {
        const char* name;
        QStringList unplaced;
        QStringList errors;
        bool errorDownloading;
    } cases[] = {
        {.name = "bad signature", .unplaced = {}, .errors = {"Invalid signature: 'p3'."}, .errorDownloading = false},
        {.name = "no place to download from", .unplaced = {"p4"}, .errors = {}, .errorDownloading = true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        io->clearCalls();
        const Outcome outcome = prepare(names, test.unplaced);
        EXPECT_EQ(outcome.finished, QVariantList{false});
        EXPECT_EQ(outcome.errors, test.errors);
        EXPECT_EQ(io->calls().contains(FakeInputOutput::Call{"printCommentPair", {"Error downloading.", "p4"}}),
                  test.errorDownloading);
    }
}

TEST_F(PackagePreparationTest, AnAbortBeforeTheStartDownloadsNothing)
{
    const QStringList names = offerMany(2);

    const Outcome outcome = prepare(names, {}, true);

    EXPECT_EQ(outcome.finished, QVariantList{false});
    EXPECT_EQ(outcome.prepared, QStringList{});
    // Zero requests for p0 show that the abort before start kept every download from beginning.
    EXPECT_EQ(server.requestCount(servedPath("p0", "1.0.0")), 0);
    EXPECT_FALSE(io->operations().contains("printCommentPair"));
}

} // namespace
} // namespace zentor::test
