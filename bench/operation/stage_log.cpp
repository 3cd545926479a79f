/*
 * Turns the text of one zentor log into per-stage durations, and finds which log file a run wrote.
 * stageSeconds walks the lines with a single forward cursor, so the start marker and every end
 * marker must appear in the stages' order. Callers list the files with logFiles before a run and
 * pass that list to newLogText afterwards.
 */
#include "stage_log.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>

#include <algorithm>

namespace zentor::bench {

namespace {

// "2024-05-01 12:00:00.123 D zentor.pkg: message": the time stamp has a fixed width.
constexpr int timeStampLength = 23;

// Only the fixed-width prefix is parsed. A line without a valid stamp gives nothing, so
// stageSeconds fails even when the line holds the marker.
std::optional<QDateTime> timeOf(const QString& line)
{
    const QDateTime time = QDateTime::fromString(line.left(timeStampLength), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return time.isValid() ? std::optional(time) : std::nullopt;
}

} // namespace

std::optional<QList<double>> stageSeconds(const QString& logText, const QString& startMarker,
                                          const QList<Stage>& stages)
{
    const QStringList lines = logText.split(QLatin1Char('\n'));
    auto line = lines.cbegin();
    const auto timeOfNext = [&](const QString& marker) -> std::optional<QDateTime> {
        // The cursor stays on the matched line, so two consecutive markers found in the same line
        // both match it and the stage between them gets 0 seconds.
        line = std::find_if(line, lines.cend(), [&](const QString& text) { return text.contains(marker); });
        return line == lines.cend() ? std::nullopt : timeOf(*line);
    };
    std::optional<QDateTime> previous = timeOfNext(startMarker);
    if (!previous)
        return std::nullopt;
    QList<double> seconds;
    for (const Stage& stage : stages) {
        const std::optional<QDateTime> end = timeOfNext(stage.endMarker);
        if (!end)
            return std::nullopt;
        // For example, 12:00:00.123 to 12:00:01.623 is 1500 ms, which gives 1.5 seconds.
        seconds << static_cast<double>(previous->msecsTo(*end)) / 1000.0;
        previous = end;
    }
    return seconds;
}

QStringList logFiles(const support::ZentorRunner& runner)
{
    QStringList files;
    for (const QString& root : {runner.dataHome(), runner.systemDataDirectory()}) {
        QDirIterator found(root, {QStringLiteral("zentor-*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext())
            files << found.next();
    }
    return files;
}

QString newLogText(const support::ZentorRunner& runner, const QStringList& before)
{
    QStringList added = logFiles(runner);
    // Only files absent from `before` remain. A run that appended to an existing log instead of
    // creating a new one leaves nothing here.
    added.erase(std::remove_if(added.begin(), added.end(), [&](const QString& file) { return before.contains(file); }),
                added.end());
    // With zero or several new files the text is empty, and stageSeconds then finds no start
    // marker and returns nothing.
    if (added.size() != 1)
        return {};
    QFile file(added.constFirst());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace zentor::bench
