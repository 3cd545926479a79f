/*
 * Builds the task names, durations, quoting and error texts that the registration and the lookups
 * share.
 */
#include "schtasks/task_texts.h"

#include <QUuid>

namespace common::schtasks {

QString taskName(const QString& tag, int triggerKind)
{
    // Id128 gives the UUID's 32 hex digits with no braces or dashes.
    return taskNamePrefix(tag, triggerKind) + QString::fromLatin1(QUuid::createUuid().toByteArray(QUuid::Id128));
}

QString taskNamePrefix(const QString& tag, int triggerKind)
{
    // Any kind other than 0 names a Startup task.
    const QString kind = triggerKind != 0 ? QStringLiteral("Startup") : QStringLiteral("Delayed");
    return QStringLiteral("Varo%1_%2Task_").arg(tag, kind);
}

QString durationText(qint64 seconds)
{
    // 90 gives PT90S; the seconds are not split into minutes.
    return QStringLiteral("PT%1S").arg(seconds);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString hresultText(qint32 hresult)
{
    // The cast shows negative codes as their unsigned bits: -1 gives 0xffffffff.
    return QStringLiteral("0x") + QString::number(quint32(hresult), 16);
}

} // namespace common::schtasks
