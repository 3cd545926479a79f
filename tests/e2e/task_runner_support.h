#pragma once

#include "runner/zentor_runner.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Passes of the real task runner over the runs' system root, at moments
// that only tests give it.
namespace zentor::support {

// The moment a pass of the runner takes as now: the options that only tests give.
QStringList momentOptions(const QDateTime& now, const QString& bootId = {}, const QDateTime& bootTime = {});

// A minute into the next system start.
QStringList nextBoot();

// One pass of the real task runner over the runs' system root, as systemd or
// a person starts it.
RunResult runTaskRunner(const ZentorRunner& runner, const QStringList& moment);

// The task records in the runs' system root.
QList<QJsonObject> taskRecords(const ZentorRunner& runner);

QDateTime endBoundary(const QJsonObject& record);

} // namespace zentor::support
