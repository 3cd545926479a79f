/*
 * Checks how the planned-package helpers judge a package file left from an earlier run.
 * heldProperties reads what a file holds or returns an error, and plannedPackageMismatch compares
 * what was read with the plan; the loop treats a read error as a mismatch, so one message check
 * covers files of the wrong version, files that are not packages and missing files.
 */
#include "verify/planned_package.h"

#include "verify_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace verifytest;

namespace {

// A package file kept from an earlier run is read again for what it holds;
// one that cannot be read that far is not the planned package either.
TEST(PlannedPackage, AKeptFileIsReadForWhatItHolds)
{
    PackageFolder folder;
    const QString sample = folder.write(signedPackage(validPayload()));
    const QString older =
        folder.write(signedPackage(PayloadBuilder().metaPackage(MetaPackage{.version = "0.1.0"})), "older.zentor");
    const QString text = folder.path("text.zentor");
    QFile file(text);
    // Ten bytes of plain text give a file that exists but is not a package, unlike the missing
    // gone.zentor below.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("plain text") == 10);
    file.close();

    const pkgverify::PlannedPackage plan{.version = "1.0.0", .architecture = "any"};
    const struct {
        const char* what;
        QString path;
        std::optional<QString> mismatch;
    } cases[] = {
        {.what = "the planned package", .path = sample, .mismatch = std::nullopt},
        {.what = "another version",
         .path = older,
         .mismatch = "The package file older.zentor holds sample 0.1.0 (any), not the planned sample 1.0.0 (any)."},
        {.what = "no package file", .path = text, .mismatch = "The package file text.zentor cannot be read: "},
        {.what = "no file", .path = folder.path("gone.zentor"), .mismatch = "The package file gone.zentor cannot be read: "},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const auto held = pkgverify::heldProperties(each.path);
        // When reading fails there is nothing to compare, so the read error itself stands as the
        // mismatch message.
        const std::optional<QString> mismatch =
            held ? pkgverify::plannedPackageMismatch(each.path, "sample", plan, *held) : held.error();
        ASSERT_EQ(mismatch.has_value(), each.mismatch.has_value()) << mismatch.value_or("").toStdString();
        if (mismatch) {
            // Only a prefix is compared, since a read failure's message goes on with a reason this
            // test does not fix.
            EXPECT_TRUE(mismatch->startsWith(*each.mismatch)) << mismatch->toStdString();
        }
    }
}

} // namespace
