// The guard of a self-upgrade's check of its new program, as a killed run
// leaves it written down in the registry, when its id has since gone to
// another user's process: the next runs never signal what they cannot prove
// to be the guard, and no change waits for it.
#include "foreign_holder.h"
#include "foreign_locks.h"
#include "package_commands.h"
#include "private_mounts.h"

#include "platform/process_status.h"
#include "registry/package_registry.h"
#include "registry/registry_helpers.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace zentor::support {
namespace {

// The registry's record of the guard, as it stands.
void writeDownRecord(const QString& installDir, const QString& record)
{
    auto registry = registry::PackageRegistry::open(installDir + "/zentor.registry");
    ASSERT_TRUE(registry);
    ASSERT_EQ(registry->registryMetaTable().insert({{registry::meta::programCheckGuardKey, record}}).size(), 1U);
}

// What the registry holds of the guard: its start time as the run read it,
// or none where it could not (or an earlier version did not write it).
void writeDownGuard(const QString& installDir, pid_t pid, std::optional<quint64> startTime, const QString& folder)
{
    QJsonObject guard{{"pid", qint64(pid)}, {"folder", folder}};
    if (startTime) {
        guard["startTime"] = QString::number(*startTime);
        guard["bootId"] = platform::bootId().value_or("no boot");
    }
    writeDownRecord(installDir, QString::fromUtf8(QJsonDocument(guard).toJson(QJsonDocument::Compact)));
}

struct LeftGuard {
    const char* name;
    bool startWrittenDown;
    bool withProc;
    // What keeps it from being proven the guard's, as told; empty: nothing is told.
    QString why;
};

void PrintTo(const LeftGuard& left, std::ostream* out)
{
    *out << left.name;
}

// lib installed, app offered; a folder of the installation, as the new
// version's is, that the other user may open.
class RecordedGuard : public PackageCommands, public ::testing::WithParamInterface<LeftGuard> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user's process takes root to start";
        if (!GetParam().withProc) {
            if (!ZentorRunner::runsWithoutProc())
                GTEST_SKIP() << "a sanitizer build cannot run where /proc is not mounted";
            if (const QString why = PrivateMounts::unavailable(); !why.isEmpty())
                GTEST_SKIP() << why.toStdString();
        }
        PackageCommands::SetUp();
        if (IsSkipped())
            return;
        publish({.name = "lib", .files = {{"InstallDirectory/lib/lib.txt", "lib 1"}}});
        publish({.name = "app", .files = {{"InstallDirectory/app/app.txt", "app 1"}}});
        ASSERT_EQ(zentor({"install", "lib"}).exitCode, 0);
        ASSERT_TRUE(QDir().mkpath(programFolder()));
        openWayFor(programFolder());
    }

    QString programFolder() const { return installPath("zentor-2.0.0"); }

    RunResult run(const QStringList& arguments) const
    {
        return zentor(arguments, "plain", GetParam().withProc ? RunOptions{} : PrivateMounts().withoutProc().options());
    }
};

// Whether or not its start time was written down, with /proc or without,
// while the other user holds the recorded folder (a shared lock, which
// anyone who may open it can take): the other user's group lives on, the
// check answers at once, the install goes ahead, and where something may be
// left the user is told which group and how to look at it.
TEST_P(RecordedGuard, AnotherUsersGroupIsLeftAloneAndNoChangeWaits)
{
    const LeftGuard& left = GetParam();
    ForeignHolder other(programFolder(), ForeignHolder::Group::OwnLed);
    ASSERT_TRUE(other.isHolding());
    const ForeignLocks folderLock({.folders = {programFolder()}}, ForeignLock::Shared);
    ASSERT_TRUE(folderLock.isHolding());
    ASSERT_EQ(folderLock.held(), QStringList{programFolder()});
    const std::optional<quint64> otherStart = platform::processStartTime(quint32(other.processId())).value();
    writeDownGuard(installation.installDir(), other.processId(),
                   left.startWrittenDown ? std::optional(*otherStart + 1) : std::nullopt, programFolder());

    const RunResult check = run({"check"});

    const QString group = QString::number(other.processId());
    const QString told = left.why.isEmpty()
                             ? QString()
                             : "Warning: Process group " + group + " may still run what the new program in \""
                                   + programFolder() + "\" started when an interrupted self-upgrade checked it; it "
                                   "was left alone, since " + QString(left.why).replace("%1", group)
                                   + ". Look at it with \"ps -o pid,user,lstart,args --sid " + group + "\".\n";
    EXPECT_EQ(check.exitCode, 0) << check.standardError.toStdString();
    EXPECT_EQ(check.standardOutput, told + "RepairMode: None\n");
    EXPECT_TRUE(other.isHolding());

    const RunResult install = run({"install", "app"});
    EXPECT_EQ(install.exitCode, 0) << install.standardOutput.toStdString();
    EXPECT_EQ(installed(), (QStringList{"app 1.0.0 ManualInstallation", "lib 1.0.0 ManualInstallation"}));
    EXPECT_TRUE(other.isHolding());
    // Told once: the guard is forgotten.
    EXPECT_EQ(run({"check"}).standardOutput, "RepairMode: None\n");
}

INSTANTIATE_TEST_SUITE_P(
    SelfUpgrade, RecordedGuard,
    ::testing::Values(
        LeftGuard{.name = "StartWrittenDownWithProc", .startWrittenDown = true, .withProc = true, .why = {}},
        LeftGuard{.name = "StartWrittenDownWithoutProc",
                  .startWrittenDown = true,
                  .withProc = false,
                  .why = "whether a process of its group still runs cannot be read from /proc (No such file or "
                         "directory)"},
        LeftGuard{.name = "NoStartWithProc",
                  .startWrittenDown = false,
                  .withProc = true,
                  .why = "its start time and boot were not written down, so nothing proves that process %1 is its "
                         "guard"},
        LeftGuard{.name = "NoStartWithoutProc",
                  .startWrittenDown = false,
                  .withProc = false,
                  .why = "its start time and boot were not written down, so nothing proves that process %1 is its "
                         "guard"}),
    [](const ::testing::TestParamInfo<LeftGuard>& info) { return std::string(info.param.name); });

// A record of the guard that an earlier run damaged, or someone wrote by
// hand, is read as it stands: an id that no process can have, and one
// written otherwise than as a whole number, names no process, not the one
// that the number's remainder or whole part would name (here another
// user's group leader, which runs from a folder of its own); a start time
// that is no number is not taken for one that was not written down. The
// check says so, goes on, and forgets the record.
TEST_F(PackageCommands, ADamagedRecordOfTheGuardIsToldAsItStands)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process takes root to start";
    const QString folder = installPath("zentor-2.0.0");
    ASSERT_TRUE(QDir().mkpath(folder));
    ForeignHolder other(folder, ForeignHolder::Group::OwnLed);
    ASSERT_TRUE(other.isHolding());
    const QString pid = QString::number(other.processId());
    const QString started = QString::number(platform::processStartTime(quint32(other.processId())).value());
    const QString boot = platform::bootId().value();
    const QString proof = ",\"startTime\":\"" + started + "\",\"bootId\":\"" + boot + "\",\"folder\":\"" + folder + "\"}";
    const QString namesNone = "Warning: What the new program in \"" + folder
                              + "\" started when an interrupted self-upgrade checked it may still run; it was left "
                                "alone, since the record of its guard names no process (%1). Look for it with \"ps -eo "
                                "pid,user,lstart,args\".\n";
    const struct {
        const char* name;
        QString record;
        QString told;
    } cases[] = {
        {.name = "an id beyond every process's",
         .record = "{\"pid\":" + QString::number(0x100000000LL + other.processId()) + proof,
         .told = namesNone.arg("its process id is " + QString::number(0x100000000LL + other.processId()))},
        {.name = "an id with a fraction",
         .record = "{\"pid\":" + pid + ".5" + proof,
         .told = namesNone.arg("its process id is " + pid + ".5")},
        {.name = "an id written as a text",
         .record = "{\"pid\":\"" + pid + "\"" + proof,
         .told = namesNone.arg("its process id is \"" + pid + "\"")},
        {.name = "no id", .record = "{" + proof.mid(1), .told = namesNone.arg("it holds no process id")},
        {.name = "no JSON object",
         .record = "guard " + pid,
         .told = "Warning: What the new program started when an interrupted self-upgrade checked it may still run; "
                 "it was left alone, since the record of its guard names no process (it is no JSON object). Look "
                 "for it with \"ps -eo pid,user,lstart,args\".\n"},
        {.name = "a start time that is no number",
         .record = "{\"pid\":" + pid + ",\"startTime\":\"soon\",\"bootId\":\"" + boot + "\",\"folder\":\"" + folder
                   + "\"}",
         .told = "Warning: Process group " + pid + " may still run what the new program in \"" + folder
                 + "\" started when an interrupted self-upgrade checked it; it was left alone, since its start time "
                   "as written down, \"soon\", cannot be read. Look at it with \"ps -o pid,user,lstart,args --sid "
                 + pid + "\".\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        writeDownRecord(installation.installDir(), each.record);

        const RunResult check = zentor({"check"}, "plain");

        EXPECT_EQ(check.exitCode, 0) << check.standardError.toStdString();
        EXPECT_EQ(check.standardOutput, each.told + "RepairMode: None\n");
        EXPECT_TRUE(other.isHolding());
        EXPECT_EQ(zentor({"check"}, "plain").standardOutput, "RepairMode: None\n");
    }
}

} // namespace
} // namespace zentor::support
