#pragma once

#include <QString>

namespace zentor::io {
class InputOutput;
}

namespace zentor::op {

// Tells the user of a run that failed when the disk holding the installation
// (or else its temporary directory) is full: the cause of whatever write
// failed there, the registry's included. Says nothing otherwise. A run is
// one process, and its full disk one cause however many of its writes it
// failed: told once, beside the first failure that finds it. True when the
// disk is full (told now or before).
bool reportFullDisk(io::InputOutput& io, const QString& installDir, const QString& tempDir = {});

// Tells a failure that the full disk holding the folder caused, with its
// cause in the same line: "<failure>: No space left on device in "<folder>"
// (12.00 KiB free).". For what fails around a run rather than in it (the
// registry's opening, its readable copy), where no text of the run says
// what failed. Says nothing when the disk has room; true when it told, and
// the run's full disk is then told (reportFullDisk says it no more).
bool reportFailureOnFullDisk(io::InputOutput& io, const QString& failure, const QString& folder);

// A failure's whole text with the full disk holding the folder after it, as
// its cause: "Failed to run creation queries. No space left on device in
// "<folder>" (12.00 KiB free).". The text alone when the disk has room.
QString withFullDiskCause(const QString& failure, const QString& folder);

} // namespace zentor::op
