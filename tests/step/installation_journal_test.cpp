#include "step/installation_journal.h"

#include "qt_printers.h"
#include "registry_fill.h"
#include "step/install_step.h"
#include "step_fixture.h"

#include <QSqlQuery>

namespace zentor::step {
namespace {

using test::TestPackage;

class InstallationJournalTest : public test::StepTest {
protected:
    // Every entry: its package, and its content read back.
    QStringList entries() const
    {
        QStringList texts;
        const std::vector<registry::JournalEntry> all = registry.journalEntries().value();
        for (const registry::JournalEntry& entry : all) {
            const std::optional<ChangeRecord> change = changeOf(entry);
            EXPECT_TRUE(change);
            if (!change)
                continue;
            EXPECT_EQ(entry.format, formatOf(*change));
            texts << entry.package_name + (change->retirement ? " retirement" : "") +
                         (change->installActions ? " actions" : "");
        }
        return texts;
    }

    InstallationJournal journal{registry, installPath()};
};

TEST_F(InstallationJournalTest, ARegistryWithoutEntriesHasNoTableUntilTheFirst)
{
    EXPECT_EQ(registry.journalEntries().value().size(), 0u);
    EXPECT_EQ(db.scalar("select count(*) from sqlite_master where name = 'installation_journal'")->toInt(), 0);
    ASSERT_TRUE(journal.record("app", {}));
    EXPECT_EQ(entries(), QStringList{"app"});
    // The schema's version is the numbered scripts' alone.
    EXPECT_EQ(db.scalar("select meta_value from registry_meta where meta_key = 'version'")->toString(), "16");
}

// The commit's work and the end of the change's entries happen together or not at all.
TEST_F(InstallationJournalTest, ACommitIsTheWorkAndTheEndOfTheEntriesInOneTransaction)
{
    ASSERT_TRUE(journal.record("app", {}));
    ASSERT_TRUE(journal.record("app", {}));
    ASSERT_TRUE(journal.record("lib", {}));
    const auto registerSample = [&](const dovrel4::util::TransactionGuard& transaction) -> std::expected<void, QString> {
        if (!registry.registerInstalledPackage(zentor::testing::sampleInstalledPackage("app"), transaction))
            return std::unexpected(QStringLiteral("not registered"));
        return {};
    };

    // A commit that fails says why: here, in the work's words.
    const std::expected<void, QString> refused =
        journal.commit("app", [&](const dovrel4::util::TransactionGuard& transaction) -> std::expected<void, QString> {
            EXPECT_TRUE(registerSample(transaction));
            return std::unexpected(QStringLiteral("refused"));
        });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "refused");
    EXPECT_EQ(entries(), (QStringList{"app", "app", "lib"}));
    EXPECT_TRUE(registry.findPackageIds("app", registry::PackageFilter::Any).empty());
    EXPECT_TRUE(journal.isOpen("app"));

    EXPECT_TRUE(journal.commit("app", registerSample));
    EXPECT_EQ(entries(), QStringList{"lib"});
    EXPECT_EQ(registry.findPackageIds("app", registry::PackageFilter::Installed).size(), 1u);
    EXPECT_FALSE(journal.isOpen("app"));
}

TEST_F(InstallationJournalTest, AnUndoneStepDropsItsOwnEntryOnly)
{
    const std::expected<int, QString> first = journal.record("app", {});
    const std::expected<int, QString> second = journal.record("app", {});
    journal.setReplacedPackage("app", 7);
    journal.drop("app", *second);
    EXPECT_EQ(entries(), QStringList{"app"});
    EXPECT_EQ(journal.replacedPackage("app"), 7);
    journal.drop("app", *first);
    EXPECT_EQ(entries(), QStringList());
    EXPECT_FALSE(journal.isOpen("app"));
}

// What a commit leaves for later stays in the journal until it is done.
TEST_F(InstallationJournalTest, WorkLeftForAfterTheCommitIsWrittenByIt)
{
    ASSERT_TRUE(journal.record("zentor", {}));
    journal.setRetirement("zentor", {"1.0.0", installPath("zentor-1.0.0")});
    EXPECT_TRUE(journal.commit("zentor", [](const dovrel4::util::TransactionGuard&) { return std::expected<void, QString>(); }));
    EXPECT_EQ(entries(), QStringList{"zentor retirement"});
    journal.finishRetirement("zentor");
    EXPECT_EQ(entries(), QStringList());
}

// A committed package's install actions stay in the journal until the run
// has run them, or until a later commit of the package in the run undoes it.
TEST_F(InstallationJournalTest, InstallActionsLeftByACommitGoWhenRunOrWhenThePackageIsUndone)
{
    const auto nothing = [](const dovrel4::util::TransactionGuard&) { return std::expected<void, QString>(); };
    for (const char* package : {"lib", "app"}) {
        ASSERT_TRUE(journal.record(package, {}));
        journal.setPendingInstallActions(package, {.skip = util::parseActionSpec({"debug-message"})});
        EXPECT_TRUE(journal.commit(package, nothing));
    }
    EXPECT_EQ(entries(), (QStringList{"lib actions", "app actions"}));
    EXPECT_EQ(changeOf(registry.journalEntries().value().at(0))->installActions,
              PendingInstallActions{.skip = util::parseActionSpec({"debug-message"})});

    // Taken out again: its undoing's commit ends its actions too.
    ASSERT_TRUE(journal.record("app", {}));
    EXPECT_TRUE(journal.commit("app", nothing));
    EXPECT_EQ(entries(), QStringList{"lib actions"});

    journal.finishInstallActions();
    EXPECT_EQ(entries(), QStringList());
}

// From before a package's uninstall actions run until a commit takes the
// package away or replaces it, its install actions are to run again.
TEST_F(InstallationJournalTest, UninstallActionsLeaveInstallActionsUntilThePackagesCommit)
{
    const PendingInstallActions filters{.skip = util::parseActionSpec({"debug-message"})};
    ASSERT_TRUE(journal.recordUninstallActions({PackageName("lib"), PackageName("app")}, filters));
    EXPECT_EQ(entries(), (QStringList{"lib actions", "app actions"}));
    EXPECT_EQ(changeOf(registry.journalEntries().value().at(0))->installActions, filters);

    ASSERT_TRUE(journal.record("app", {}));
    EXPECT_TRUE(journal.commit("app", [](const dovrel4::util::TransactionGuard&) { return std::expected<void, QString>(); }));
    EXPECT_EQ(entries(), QStringList{"lib actions"});
    // Put back later in the run, it has them to run again, with the filters.
    EXPECT_EQ(journal.uninstallActionsRun("app"), filters);
    EXPECT_EQ(journal.uninstallActionsRun("other"), std::nullopt);

    EXPECT_TRUE(journal.finishInstallActions());
    EXPECT_EQ(entries(), QStringList());
}

// The plan is on disk before the first file moves; a package that is in
// place, or that was undone, leaves none of it behind.
TEST_F(InstallationJournalTest, TheInstallStepLeavesNoEntryOfWhatItFinishedOrUndid)
{
    InstallStep step(installPath(), &registry);
    step.setJournal(&journal);
    int failed = 0;
    bool finished = false;
    QObject::connect(&step, &InstallStep::error, [&] { ++failed; });
    QObject::connect(&step, &InstallStep::finished, [&] { finished = true; });
    test::writeFile(installPath("b/taken.txt"), "theirs");
    step.install({prepare(TestPackage{.name = "a", .dataFiles = {{"InstallDirectory/a/a.txt", "a"}}}),
                  prepare(TestPackage{.name = "b", .dataFiles = {{"InstallDirectory/b/taken.txt", "b"}}})},
                 {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return failed == 1; }));
    EXPECT_FALSE(finished);
    EXPECT_EQ(entries(), QStringList());
    EXPECT_TRUE(capture.contains(QtDebugMsg, "written for \"b\""));
    EXPECT_EQ(step.failureReason(),
              "\"" + installPath("b/taken.txt") +
                  "\" is already there and belongs to no installed package (move it away, then run the command "
                  "again)");
    step.abort();
    EXPECT_EQ(entries(), QStringList());
}

} // namespace
} // namespace zentor::step
