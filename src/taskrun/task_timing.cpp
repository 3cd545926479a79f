#include "taskrun/task_timing.h"

#include <QRegularExpression>
#include <optional>

namespace zentor::taskrun {

namespace {

using winsim::ScheduledTask;
using winsim::TaskTriggerKind;

// "PT<seconds>S", the one duration form that registrations write.
std::optional<qint64> durationSeconds(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^PT([0-9]{1,9})S$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

std::optional<QDateTime> localTime(const QString& text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Whether the task was registered before the running system start: by the
// start it recorded; for a record without one, by its start boundary, the
// time of its registration.
std::expected<bool, QString> registeredBeforeThisBoot(const ScheduledTask& task, const MachineMoment& moment)
{
    if (!task.registeredBootId.isEmpty())
        return task.registeredBootId != moment.bootId;
    const std::optional<QDateTime> registered = localTime(task.startBoundary);
    if (!registered)
        return std::unexpected(QStringLiteral("neither its system start nor its start boundary can be read"));
    return *registered < moment.bootTime;
}

// Whether the task may run now, by its trigger, and when it is due.
std::expected<std::optional<QDateTime>, QString> dueTime(const ScheduledTask& task, qint64 delay,
                                                         const QDateTime& end, const MachineMoment& moment)
{
    const bool hasRun = !task.lastRunTime.isEmpty();
    switch (task.triggerKind) {
    case TaskTriggerKind::Boot: {
        const auto before = registeredBeforeThisBoot(task, moment);
        if (!before)
            return std::unexpected(before.error());
        const bool ranInThisBoot = hasRun && task.lastRunBootId == moment.bootId;
        if (!*before || ranInThisBoot || moment.bootTime > end)
            return std::nullopt;
        return moment.bootTime.addSecs(delay);
    }
    case TaskTriggerKind::Registration:
        // The end boundary is the registration time plus the delay.
        if (hasRun)
            return std::nullopt;
        return end;
    case TaskTriggerKind::None:
        break;
    }
    return std::unexpected(QStringLiteral("it has no trigger"));
}

} // namespace

std::expected<TaskTurn, QString> taskTurn(const ScheduledTask& task, const MachineMoment& moment)
{
    const std::optional<qint64> delay = durationSeconds(task.delay);
    if (!delay)
        return std::unexpected(QStringLiteral("its delay \"%1\" cannot be read").arg(task.delay));
    const std::optional<QDateTime> end = localTime(task.endBoundary);
    if (!end)
        return std::unexpected(QStringLiteral("its end boundary \"%1\" cannot be read").arg(task.endBoundary));
    // Without the setting, Windows keeps an expired task.
    std::optional<qint64> keptAfterExpiry;
    if (!task.deleteExpiredTaskAfter.isEmpty()) {
        keptAfterExpiry = durationSeconds(task.deleteExpiredTaskAfter);
        if (!keptAfterExpiry)
            return std::unexpected(QStringLiteral("its time to keep it expired \"%1\" cannot be read")
                                       .arg(task.deleteExpiredTaskAfter));
    }

    const auto due = dueTime(task, *delay, *end, moment);
    if (!due)
        return std::unexpected(due.error());
    if (*due)
        return moment.now >= **due ? TaskTurn::Run : TaskTurn::Wait;
    if (keptAfterExpiry && moment.now >= end->addSecs(*keptAfterExpiry))
        return TaskTurn::Delete;
    return TaskTurn::Wait;
}

} // namespace zentor::taskrun
