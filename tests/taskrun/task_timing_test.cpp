/*
 * Checks taskRun's taskTurn, which judges a ScheduledTask record at a MachineMoment and returns
 * Wait, Run or Delete, or an error text when the record cannot be read. The helpers build two
 * kinds of record, both tied to the fixed instant `registered`, and can mark a record as run in a
 * given boot. A moment is given as a boot id, a boot time and a current time, all offset from
 * `registered`. The cases cover a boot trigger, which waits for a later boot, and a registration
 * trigger, which fires in the boot it was registered in.
 */
#include "taskrun/task_timing.h"

#include <functional>
#include <gtest/gtest.h>

using namespace zentor::taskrun;
using zentor::winsim::ScheduledTask;
using zentor::winsim::TaskTriggerKind;

namespace {

// The one instant every boundary, boot time and current time is offset from, so each case's
// numbers read as seconds after registration.
const QDateTime registered = QDateTime::fromString("2026-11-01T10:00:00", Qt::ISODate);
// 259200 seconds, the span from registration to the end boundary of a task registered at start.
constexpr qint64 threeDays = 3 * 24 * 3600;

// ScheduledTask keeps its times as ISO strings, so each boundary goes through this conversion.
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
    // Registration plus three days; a boot after this instant finds the task expired.
    task.endBoundary = iso(registered.addSecs(threeDays));
    // The boot id lets taskTurn tell the boot the task was registered in from a later one; in
    // boot-1 the task only waits.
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
    // No start boundary here; the end comes 10 s after registration, so with the 10 s delay the
    // end boundary is reached just as the task may run.
    task.endBoundary = iso(registered.addSecs(10));
    task.registeredBootId = "boot-1";
    return task;
}

// Records a run at the registration instant in `bootId`. Result 1 is not 0, and the case names
// call such a run failed: a later boot runs it again, the same boot waits.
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
    // For example, moment("boot-2", 3600, 10) boots at 11:00:00 and stands at 11:00:10, exactly
    // the 10 s delay after the boot, which gives Run; an age of 9 gives Wait.
    return {bootId, boot, boot.addSecs(age)};
}

} // namespace

// Worked ends: a failed start task in boot-2 booted 3600 s late stands at the end boundary after
// threeDays-3600 s, still waits 9 s past it and is deleted at 10 s, the kept time. A registration
// task booted 60 s early first runs at age 70, registration plus 10 s, and once run is deleted at
// age 80, end boundary plus 10 s.
TEST(TaskTiming, ATaskRunsOnceWhenItsTriggerHasFiredAndGoesAfterItExpires)
{
    const struct {
        const char* name;
        ScheduledTask task;
        MachineMoment moment;
        TaskTurn turn;
    } cases[] = {
        {.name = "at start, the boot it was registered in", .task = atStart(), .moment = moment("boot-1", -60, 3600),
         .turn = TaskTurn::Wait},
        {.name = "at start, the next boot before its delay", .task = atStart(), .moment = moment("boot-2", 3600, 9),
         .turn = TaskTurn::Wait},
        {.name = "at start, the next boot after its delay", .task = atStart(), .moment = moment("boot-2", 3600, 10),
         .turn = TaskTurn::Run},
        {.name = "at start, run in this boot already", .task = ran(atStart(), "boot-2"),
         .moment = moment("boot-2", 3600, 600), .turn = TaskTurn::Wait},
        {.name = "at start, failed in an earlier boot", .task = ran(atStart(), "boot-2"),
         .moment = moment("boot-3", 7200, 60), .turn = TaskTurn::Run},
        {.name = "at start, a boot after its end boundary", .task = atStart(),
         .moment = moment("boot-2", threeDays + 1, 60), .turn = TaskTurn::Delete},
        {.name = "at start, a boot before its end boundary, found late", .task = atStart(),
         .moment = moment("boot-2", threeDays - 5, 600), .turn = TaskTurn::Run},
        {.name = "at start, failed, until its end boundary", .task = ran(atStart(), "boot-2"),
         .moment = moment("boot-2", 3600, threeDays - 3600), .turn = TaskTurn::Wait},
        {.name = "at start, failed, kept 10 s after its end boundary", .task = ran(atStart(), "boot-2"),
         .moment = moment("boot-2", 3600, threeDays - 3600 + 9), .turn = TaskTurn::Wait},
        {.name = "at start, failed, then expired", .task = ran(atStart(), "boot-2"),
         .moment = moment("boot-2", 3600, threeDays - 3600 + 10), .turn = TaskTurn::Delete},
        {.name = "at start, never booted again until it expired", .task = atStart(),
         .moment = moment("boot-1", -60, threeDays + 70), .turn = TaskTurn::Delete},
        {.name = "at registration, before its delay", .task = atRegistration(), .moment = moment("boot-1", -60, 69),
         .turn = TaskTurn::Wait},
        {.name = "at registration, after its delay", .task = atRegistration(), .moment = moment("boot-1", -60, 70),
         .turn = TaskTurn::Run},
        {.name = "at registration, found late", .task = atRegistration(), .moment = moment("boot-2", 3600, 60),
         .turn = TaskTurn::Run},
        {.name = "at registration, run, kept 10 s", .task = ran(atRegistration(), "boot-1"),
         .moment = moment("boot-1", -60, 79), .turn = TaskTurn::Wait},
        {.name = "at registration, run and expired", .task = ran(atRegistration(), "boot-1"),
         .moment = moment("boot-1", -60, 80), .turn = TaskTurn::Delete},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto turn = taskTurn(test.task, test.moment);
        // A record that cannot be read yields an error instead of a turn; its text is shown before
        // the case stops.
        ASSERT_TRUE(turn.has_value()) << turn.error().toStdString();
        EXPECT_EQ(*turn, test.turn);
    }
}

// A record written before boots were recorded: its start boundary is the time
// of its registration.
TEST(TaskTiming, AnOlderRecordIsJudgedByItsRegistrationTime)
{
    ScheduledTask task = atStart();
    // Without a boot id, the boot is judged against the start boundary: boot-1 booted 60 s before
    // registration and only waits, boot-2 booted 60 s after and runs once its 10 s delay has
    // passed.
    task.registeredBootId.clear();
    EXPECT_EQ(taskTurn(task, moment("boot-1", -60, 3600)), TaskTurn::Wait);
    EXPECT_EQ(taskTurn(task, moment("boot-2", 60, 10)), TaskTurn::Run);
}

TEST(TaskTiming, AnExpiredTaskStaysWithoutTheTimeToDeleteIt)
{
    ScheduledTask task = ran(atRegistration(), "boot-1");
    // With no time to keep it, the run task still only waits an hour past its end boundary rather
    // than being deleted.
    task.deleteExpiredTaskAfter.clear();
    EXPECT_EQ(taskTurn(task, moment("boot-1", -60, 3600)), TaskTurn::Wait);
}

TEST(TaskTiming, ATriggerThatCannotBeReadIsNeverGuessed)
{
    const struct {
        const char* name;
        std::function<void(ScheduledTask&)> spoil;
    } cases[] = {
        {.name = "no trigger", .spoil = [](ScheduledTask& task) { task.triggerKind = TaskTriggerKind::None; }},
        {.name = "a delay in other words", .spoil = [](ScheduledTask& task) { task.delay = "10 seconds"; }},
        {.name = "a delay in minutes", .spoil = [](ScheduledTask& task) { task.delay = "PT1M"; }},
        {.name = "no end boundary", .spoil = [](ScheduledTask& task) { task.endBoundary.clear(); }},
        {.name = "an end boundary of no date", .spoil = [](ScheduledTask& task) { task.endBoundary = "soon"; }},
        {.name = "a time to keep it in other words",
         .spoil = [](ScheduledTask& task) { task.deleteExpiredTaskAfter = "P1D"; }},
        {.name = "neither boot nor start boundary",
         .spoil =
             [](ScheduledTask& task) {
                 task.registeredBootId.clear();
                 task.startBoundary.clear();
             }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Unspoiled, this record at this moment would run, as the "next boot after its delay" case
        // shows, so each error comes from the one spoiled field.
        ScheduledTask task = atStart();
        test.spoil(task);
        const auto turn = taskTurn(task, moment("boot-2", 3600, 600));
        ASSERT_FALSE(turn.has_value());
        EXPECT_FALSE(turn.error().isEmpty());
    }
}
