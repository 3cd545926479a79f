#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace zentor::util {

// A running process as the locked-files detection reports it.
struct ProcessInfo {
    QString name; // file name of the executable
    quint32 pid = 0;

    bool operator==(const ProcessInfo&) const = default;
};

// Registers ProcessInfo and QVector<util::ProcessInfo> (the spelling of the
// signals that carry lists of it across queued connections).
void registerProcessInfoMetaTypes();

} // namespace zentor::util

Q_DECLARE_METATYPE(zentor::util::ProcessInfo)
