#include "taskrun/task_timing.h"

#include <functional>
#include <gtest/gtest.h>

using namespace zentor::taskrun;
using zentor::winsim::ScheduledTask;
using zentor::winsim::TaskTriggerKind;

namespace {

const QDateTime registered = QDateTime::fromString("2026-11-01T10:00:00", Qt::ISODate);
constexpr qint64 threeDays = 3 * 24 * 3600;

QString iso(const QDateTime& time)
{
    return time.toString(Qt::ISODate);
}

// A continued run as the postponement registers it, during boot-1.
ScheduledTask atStart()
{
    ScheduledTask task;
    task.triggerKind = TaskTriggerKind::Boot;
    task.delay = "PT10S";
    task.deleteExpiredTaskAfter = "PT10S";
    task.startBoundary = iso(registered);
    task.endBoundary = iso(registered.addSecs(threeDays));
    task.registeredBootId = "boot-1";
    return task;
}

// A folder removal as a self-upgrade registers it.
ScheduledTask atRegistration()
{
    ScheduledTask task;
    task.triggerKind = TaskTriggerKind::Registration;
    task.delay = "PT10S";
    task.deleteExpiredTaskAfter = "PT10S";
    task.endBoundary = iso(registered.addSecs(10));
    task.registeredBootId = "boot-1";
    return task;
}

ScheduledTask ran(ScheduledTask task, const QString& bootId)
{
    task.lastRunTime = iso(registered);
    task.lastRunBootId = bootId;
    task.lastRunResult = 1;
    return task;
}

// The machine started `bootAfter` seconds after the registration, `age` seconds ago.
MachineMoment moment(const QString& bootId, qint64 bootAfter, qint64 age)
{
    const QDateTime boot = registered.addSecs(bootAfter);
    return {bootId, boot, boot.addSecs(age)};
}

} // namespace

TEST(TaskTiming, ATaskRunsOnceWhenItsTriggerHasFiredAndGoesAfterItExpires)
{
    const struct {
        const char* name;
        ScheduledTask task;
        MachineMoment moment;
        TaskTurn turn;
    } cases[] = {
        {"at start, the boot it was registered in", atStart(), moment("boot-1", -60, 3600), TaskTurn::Wait},
        {"at start, the next boot before its delay", atStart(), moment("boot-2", 3600, 9), TaskTurn::Wait},
        {"at start, the next boot after its delay", atStart(), moment("boot-2", 3600, 10), TaskTurn::Run},
        {"at start, run in this boot already", ran(atStart(), "boot-2"), moment("boot-2", 3600, 600), TaskTurn::Wait},
        {"at start, failed in an earlier boot", ran(atStart(), "boot-2"), moment("boot-3", 7200, 60), TaskTurn::Run},
        {"at start, a boot after its end boundary", atStart(), moment("boot-2", threeDays + 1, 60), TaskTurn::Delete},
        {"at start, a boot before its end boundary, found late", atStart(), moment("boot-2", threeDays - 5, 600),
         TaskTurn::Run},
        {"at start, failed, until its end boundary", ran(atStart(), "boot-2"), moment("boot-2", 3600, threeDays - 3600),
         TaskTurn::Wait},
        {"at start, failed, kept 10 s after its end boundary", ran(atStart(), "boot-2"),
         moment("boot-2", 3600, threeDays - 3600 + 9), TaskTurn::Wait},
        {"at start, failed, then expired", ran(atStart(), "boot-2"), moment("boot-2", 3600, threeDays - 3600 + 10),
         TaskTurn::Delete},
        {"at start, never booted again until it expired", atStart(), moment("boot-1", -60, threeDays + 70),
         TaskTurn::Delete},
        {"at registration, before its delay", atRegistration(), moment("boot-1", -60, 69), TaskTurn::Wait},
        {"at registration, after its delay", atRegistration(), moment("boot-1", -60, 70), TaskTurn::Run},
        {"at registration, found late", atRegistration(), moment("boot-2", 3600, 60), TaskTurn::Run},
        {"at registration, run, kept 10 s", ran(atRegistration(), "boot-1"), moment("boot-1", -60, 79),
         TaskTurn::Wait},
        {"at registration, run and expired", ran(atRegistration(), "boot-1"), moment("boot-1", -60, 80),
         TaskTurn::Delete},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto turn = taskTurn(test.task, test.moment);
        ASSERT_TRUE(turn.has_value()) << turn.error().toStdString();
        EXPECT_EQ(*turn, test.turn);
    }
}

// A record written before boots were recorded: its start boundary is the time
// of its registration.
TEST(TaskTiming, AnOlderRecordIsJudgedByItsRegistrationTime)
{
    ScheduledTask task = atStart();
    task.registeredBootId.clear();
    EXPECT_EQ(taskTurn(task, moment("boot-1", -60, 3600)), TaskTurn::Wait);
    EXPECT_EQ(taskTurn(task, moment("boot-2", 60, 10)), TaskTurn::Run);
}

TEST(TaskTiming, AnExpiredTaskStaysWithoutTheTimeToDeleteIt)
{
    ScheduledTask task = ran(atRegistration(), "boot-1");
    task.deleteExpiredTaskAfter.clear();
    EXPECT_EQ(taskTurn(task, moment("boot-1", -60, 3600)), TaskTurn::Wait);
}

TEST(TaskTiming, ATriggerThatCannotBeReadIsNeverGuessed)
{
    const struct {
        const char* name;
        std::function<void(ScheduledTask&)> spoil;
    } cases[] = {
        {"no trigger", [](ScheduledTask& task) { task.triggerKind = TaskTriggerKind::None; }},
        {"a delay in other words", [](ScheduledTask& task) { task.delay = "10 seconds"; }},
        {"a delay in minutes", [](ScheduledTask& task) { task.delay = "PT1M"; }},
        {"no end boundary", [](ScheduledTask& task) { task.endBoundary.clear(); }},
        {"an end boundary of no date", [](ScheduledTask& task) { task.endBoundary = "soon"; }},
        {"a time to keep it in other words", [](ScheduledTask& task) { task.deleteExpiredTaskAfter = "P1D"; }},
        {"neither boot nor start boundary",
         [](ScheduledTask& task) {
             task.registeredBootId.clear();
             task.startBoundary.clear();
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScheduledTask task = atStart();
        test.spoil(task);
        const auto turn = taskTurn(task, moment("boot-2", 3600, 600));
        ASSERT_FALSE(turn.has_value());
        EXPECT_FALSE(turn.error().isEmpty());
    }
}
