#include "step/locked_files_workaround_step.h"

#include "util/locked_files_detector.h"

#include <QLoggingCategory>
#include <QStringList>

namespace zentor::step {

namespace {

Q_LOGGING_CATEGORY(lcTerminate, "zentor.step.terminate", QtInfoMsg)

// "[pid] name" for each holder, applications before services.
QStringList holderLines(const util::LockedFilesDetector::LockedFilesInfo& holders)
{
    QStringList lines;
    for (const QVector<util::ProcessInfo>* list : {&holders.processes, &holders.services}) {
        for (const util::ProcessInfo& holder : *list)
            lines.append(QStringLiteral("[%1] %2").arg(holder.pid).arg(holder.name));
    }
    return lines;
}

} // namespace

LockedFilesWorkaroundStep::LockedFilesWorkaroundStep(util::LockedFilesDetector* detector,
                                                     LockedFilesWorkaroundChooser* chooser)
    : detector(detector)
    , chooser(chooser)
{
}

void LockedFilesWorkaroundStep::setPresetChoice(Choice choice)
{
    presetChoice = choice;
}

QString LockedFilesWorkaroundStep::answersTaken() const
{
    return askedWithRestart ? QStringLiteral("retry, abort, ignore or postpone (r, a, i, p)")
                            : QStringLiteral("terminate, retry, abort, ignore or postpone (t, r, a, i, p)");
}

void LockedFilesWorkaroundStep::abort()
{
    qCDebug(lcTerminate) << "Abort is not supported.";
}

bool LockedFilesWorkaroundStep::isWorking() const
{
    return false;
}

void LockedFilesWorkaroundStep::process()
{
    // The holders may have changed since they were found, or since the last pass.
    const std::optional<util::LockedFilesDetector::LockedFilesInfo> holders = detector->getList();
    if (!holders) {
        emit processed();
        return;
    }
    if (presetChoice) {
        onChoice(presetChoice);
        return;
    }
    // Asked even when nobody holds a file any more: only the user ends the
    // question. The answer is acted on from the event loop, after what came
    // before it: a stop that the front end sent first drops it, also when the
    // answer was in before this call returned.
    askedWithRestart = holders->restartRequired;
    chooser->choose(holderLines(*holders), holders->restartRequired)->then(this, [this](std::optional<Choice> choice) {
        QMetaObject::invokeMethod(this, [this, choice] { onChoice(choice); }, Qt::QueuedConnection);
    });
}

void LockedFilesWorkaroundStep::dropAnswer()
{
    answerDropped = true;
}

void LockedFilesWorkaroundStep::onChoice(std::optional<Choice> choice)
{
    if (answerDropped) {
        qCDebug(lcTerminate) << "Dropping the answer: the run was stopped.";
        return;
    }
    if (!choice) {
        emit error(QStringLiteral("Failed to read the choice for locked files workaround."));
        return;
    }
    qCDebug(lcTerminate) << "Received the following choice:" << int(*choice);
    switch (*choice) {
    case Choice::Terminate:
        // A failure is the detector's to log; what could end has ended.
        detector->shutdown();
        emit processed();
        return;
    case Choice::Abort:
        emit aborted();
        return;
    case Choice::Ignore:
        emit processed();
        return;
    case Choice::Postpone:
        emit postponed();
        return;
    case Choice::Retry:
        break;
    }
    // Retry, and any number outside the choices: another pass, once this one has returned.
    QMetaObject::invokeMethod(this, [this] { process(); }, Qt::QueuedConnection);
}

} // namespace zentor::step
