/*
 * Builds the options for one pass of the task runner program at a moment the test chooses, runs
 * it, and reads back the task records. momentOptions turns a time and an optional start into
 * --now, --boot-id and --boot-time; runTaskRunner adds --system-root and --once; taskRecords
 * parses each scheduled task text as a JSON object.
 */
#include "task_runner_support.h"

#include "e2e_support.h"

#include <QJsonDocument>

namespace zentor::support {

QStringList momentOptions(const QDateTime& now, const QString& bootId, const QDateTime& bootTime)
{
    QStringList options{"--now", now.toString(Qt::ISODate)};
    // Without a boot id, no start is given at all, and the runner is told only the time.
    if (!bootId.isEmpty())
        options << "--boot-id" << bootId << "--boot-time" << bootTime.toString(Qt::ISODate);
    return options;
}

QStringList nextBoot()
{
    const QDateTime boot = QDateTime::currentDateTime().addSecs(60);
    // The start is 60 s from the current time and now is 60 s after that, so now lies 120 s ahead,
    // a minute into the new start.
    return momentOptions(boot.addSecs(60), "e2e-next-boot", boot);
}

RunResult runTaskRunner(const ZentorRunner& runner, const QStringList& moment)
{
    return runner.run(QStringList{"--system-root", runner.systemRoot(), "--once"} + moment,
                      {.program = QStringLiteral(ZENTOR_TASK_RUNNER)});
}

QList<QJsonObject> taskRecords(const ZentorRunner& runner)
{
    QList<QJsonObject> records;
    for (const QString& text : scheduledTasks(runner))
        records << QJsonDocument::fromJson(text.toUtf8()).object();
    return records;
}

QDateTime endBoundary(const QJsonObject& record)
{
    // A missing or malformed "endBoundary" gives an invalid QDateTime.
    return QDateTime::fromString(record["endBoundary"].toString(), Qt::ISODate);
}

} // namespace zentor::support
