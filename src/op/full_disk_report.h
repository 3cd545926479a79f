#pragma once

#include <QString>

namespace zentor::io {
class InputOutput;
}

namespace zentor::op {

// Tells the user of a run that failed when the disk holding the installation
// (or else its temporary directory) is full: the cause of whatever write
// failed there, the registry's included. Says nothing otherwise. True when it
// told.
bool reportFullDisk(io::InputOutput& io, const QString& installDir, const QString& tempDir = {});

} // namespace zentor::op
