/*
 * Runs CalculateOperation on a scratch registry that the CalculationTest fixture fills with
 * installed and offered packages, and checks what it prints through the fake input/output. Each
 * result is a printCommentPair row holding a category and either a comma-joined list or a size.
 * Rows keep one fixed order: install rows, then sizes, then remove rows. Empty rows are left out
 * unless withEmpty is set. A failed calculation prints a warning and no rows, and the run reports
 * failure.
 */
#include "op/calculate_operation.h"

#include "calculation_fixture.h"
#include "fake_input_output.h"
#include "operation_run.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using zentor::op::CalculateOperation;
using zentor::test::FakeInputOutput;
using zentor::testing::packageNames;
using zentor::testing::runOperation;

namespace {

using Pair = QStringList;

class CalculateOperationTest : public zentor::testing::CalculationTest {
protected:
    // io is declared above operation so that it is initialized first: members are built in
    // declaration order, and the operation is handed io in its constructor.
    CalculateOperationTest() : operation(scratch.directory(), io) { operation.setRegistry(&registry); }

    // argumentsOf gives the argument lists of the fake's calls of one name, so rows, comments and
    // warnings are checked apart from one another.
    QVector<Pair> pairs() const { return io->argumentsOf("printCommentPair"); }
    QVector<QStringList> comments() const { return io->argumentsOf("printComment"); }
    QVector<QStringList> warnings() const { return io->argumentsOf("printWarning"); }

    std::shared_ptr<FakeInputOutput> io = std::make_shared<FakeInputOutput>();
    CalculateOperation operation;
};

} // namespace

// Not opened, the registry that lies there is told as one that cannot be read.
TEST_F(CalculateOperationTest, WithoutARegistryItWarnsAndFails)
{
    operation.setRegistry(nullptr);
    EXPECT_EQ(runOperation(operation), false);
    EXPECT_EQ(io->operations(), (QStringList{"printWarning", "printWarning"}));
    EXPECT_EQ(warnings(),
              (QVector<QStringList>{{"Registry is not available."},
                                    {"\"" + scratch.directory() + "\" holds a registry that cannot be read."}}));
}

TEST_F(CalculateOperationTest, AnUnknownNameIsListedThenNothingToReport)
{
    operation.setPackagesToInstall(packageNames({"ghost"}));
    EXPECT_EQ(runOperation(operation), true);
    EXPECT_EQ(pairs(), (QVector<Pair>{{"Unknown packages", "ghost"}}));
    // Only the unknown name was found, so the comment follows that row; in the later tests, which
    // have other rows, no comment appears.
    EXPECT_EQ(comments(), QVector<QStringList>{{"Nothing to report."}});
    EXPECT_EQ(io->operations(), QStringList({"printCommentPair", "printComment"}));
}

TEST_F(CalculateOperationTest, RemovingALonePackagePrintsOnlyWhatCanBeRemoved)
{
    install("alone");
    operation.setPackagesToRemove(packageNames({"alone"}));
    EXPECT_EQ(runOperation(operation), true);
    // Removal alone prints no size rows and no comment.
    EXPECT_EQ(io->operations(), QStringList{"printCommentPair"});
    EXPECT_EQ(pairs(), (QVector<Pair>{{"Can remove packages", "alone"}}));
}

TEST_F(CalculateOperationTest, AnInstallPrintsItsCategoriesSortedAndItsSizes)
{
    install("zlib", "1.0.0", {}, 300);
    install("app", "1.0.0", {"zlib"}, 4000);
    // viewer needs ghost, which is neither installed nor offered, so viewer cannot be installed;
    // its other needs are still listed.
    offer("viewer", "1.0.0", {"zlib", "codec-b", "Codec-a", "ghost"}, {.download = 10, .install = 100});
    offer("editor", "1.0.0", {"codec-b"}, {.download = 20, .install = 200});
    offer("codec-b", "1.0.0", {}, {.download = 1, .install = 2});
    offer("Codec-a", "1.0.0", {}, {.download = 3, .install = 4});
    operation.setPackagesToInstall(packageNames({"viewer", "editor", "app", "nobody"}));

    EXPECT_EQ(runOperation(operation), true);
    // Download 24 is editor 20 + Codec-a 3 + codec-b 1, and install 206 is 200 + 4 + 2, leaving
    // out viewer's own 10 and 100. Installed size 4300 is app 4000 + zlib 300. codec-b, wanted by
    // both viewer and editor, is listed once.
    EXPECT_EQ(pairs(), (QVector<Pair>{
                           {"Unknown packages", "nobody"},
                           {"Can install packages", "editor"},
                           {"Cannot, with unknown dependencies", "viewer"},
                           {"Already installed", "app"},
                           {"Already installed dependencies", "zlib"},
                           {"Need to install dependencies", "Codec-a, codec-b"},
                           {"Unknown dependencies", "ghost"},
                           {"Download size", "24"},
                           {"Install size", "206"},
                           {"Installed size", "4300"},
                       }));
    EXPECT_TRUE(comments().isEmpty());
}

TEST_F(CalculateOperationTest, WithEmptyPrintsAllThirteenRowsAndNeverNothingToReport)
{
    operation.setWithEmpty(true);
    operation.setPackagesToInstall(packageNames({"ghost"}));
    EXPECT_EQ(runOperation(operation), true);
    // Empty lists print as "<null>" and sizes as 0; this full list shows the fixed order that the
    // rows of every other test follow.
    EXPECT_EQ(pairs(), (QVector<Pair>{
                           {"Unknown packages", "ghost"},
                           {"Can install packages", "<null>"},
                           {"Cannot, with unknown dependencies", "<null>"},
                           {"Already installed", "<null>"},
                           {"Already installed dependencies", "<null>"},
                           {"Need to install dependencies", "<null>"},
                           {"Unknown dependencies", "<null>"},
                           {"Download size", "0"},
                           {"Install size", "0"},
                           {"Installed size", "0"},
                           {"Can remove packages", "<null>"},
                           {"Need to remove dependent", "<null>"},
                           {"Not installed", "<null>"},
                       }));
    EXPECT_TRUE(comments().isEmpty());
}

TEST_F(CalculateOperationTest, ANameUnknownToBothPartsIsListedOnce)
{
    install("base");
    install("user", "1.0.0", {"base"});
    offer("offered");
    operation.setPackagesToInstall(packageNames({"ghost", "phantom"}));
    operation.setPackagesToRemove(packageNames({"ghost", "base", "offered"}));
    EXPECT_EQ(runOperation(operation), true);
    // ghost, asked both to install and to remove, is listed once next to phantom. Removing base
    // needs user removed too, and offered is not installed.
    EXPECT_EQ(pairs(), (QVector<Pair>{
                           {"Unknown packages", "ghost, phantom"},
                           {"Can remove packages", "base"},
                           {"Need to remove dependent", "user"},
                           {"Not installed", "offered"},
                       }));
}

TEST_F(CalculateOperationTest, AnUpgradeToASmallerVersionPrintsANegativeInstallSize)
{
    install("app", "1.0.0", {}, 5000);
    offer("app", "2.0.0", {}, {.download = 10, .install = 1000});
    operation.setUpgrade(true);
    EXPECT_EQ(runOperation(operation), true);
    // The install size is the offered 1000 minus the installed 5000, and the installed 1.0.0 is
    // listed for removal.
    EXPECT_EQ(pairs(), (QVector<Pair>{
                           {"Can install packages", "app"},
                           {"Download size", "10"},
                           {"Install size", "-4000"},
                           {"Can remove packages", "app"},
                       }));
}

TEST_F(CalculateOperationTest, ACalculationErrorIsPrintedByItsKeyAndFails)
{
    install("twice", "1.0.0");
    install("twice", "2.0.0");
    // Two installed rows named twice make the first calculation fail; strict, offered with a
    // dependency that uses the Less operator, makes the second one fail.
    offerConstrained("strict", zentor::types::DependencyOperator::Less);

    operation.setPackagesToRemove(packageNames({"twice"}));
    EXPECT_EQ(runOperation(operation), false);

    // The second operation shares the same io, so both warnings arrive in one list in run order.
    CalculateOperation constrained(scratch.directory(), io);
    constrained.setRegistry(&registry);
    constrained.setPackagesToInstall(packageNames({"strict"}));
    EXPECT_EQ(runOperation(constrained), false);

    EXPECT_EQ(warnings(), (QVector<QStringList>{{"Failed to calculate: CurruptedDatabase"},
                                                {"Failed to calculate: UnsupportedFeatures: an offered package that "
                                                 "the plan needs depends on a range of versions of another (as "
                                                 "\"lib >= 2.0\"), which cannot be installed."}}));
    // A failed calculation prints no rows.
    EXPECT_TRUE(pairs().isEmpty());
}
