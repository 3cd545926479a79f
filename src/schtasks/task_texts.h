#pragma once

#include <QString>

// The texts that a scheduled task is made of.
namespace common::schtasks {

// "Varo<tag>_StartupTask_<uuid>" for a trigger kind other than 0, else
// "Varo<tag>_DelayedTask_<uuid>"; a new UUID as 32 lower-case hex digits.
QString taskName(const QString& tag, int triggerKind);
// What every such name begins with: all of it but the UUID.
QString taskNamePrefix(const QString& tag, int triggerKind);

// An ISO 8601 duration: "PT<seconds>S".
QString durationText(qint64 seconds);

// The text in double quotes; quotes inside are left as they are.
QString quoted(const QString& text);

// "0x" and the 32-bit value in lower-case hex without leading zeros.
QString hresultText(qint32 hresult);

} // namespace common::schtasks
