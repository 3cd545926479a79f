#pragma once

#include "runner/zentor_runner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zentor::bench {

// A stage of a run, as the run's log marks it: it ends at the first line
// after the previous stage's end that holds endMarker ("category: message").
struct Stage {
    QString name;
    QString endMarker;
};

// The seconds of each stage, from the time stamps of the log's lines, the
// first stage counted from the first line that holds startMarker; nothing
// when a marker is missing.
std::optional<QList<double>> stageSeconds(const QString& logText, const QString& startMarker,
                                          const QList<Stage>& stages);

// The log files the runner's program has written so far.
QStringList logFiles(const support::ZentorRunner& runner);

// The text of the log file that appeared since `before` was listed; empty when
// there is not exactly one.
QString newLogText(const support::ZentorRunner& runner, const QStringList& before);

} // namespace zentor::bench
