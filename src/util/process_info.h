#pragma once

#include <QString>
#include <QtGlobal>

namespace zentor::util {

// A running process as the locked-files detection reports it.
struct ProcessInfo {
    QString name; // file name of the executable
    quint32 pid = 0;
};

} // namespace zentor::util
