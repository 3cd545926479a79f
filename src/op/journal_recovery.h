#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zentor::io {
class InputOutput;
}

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// What a run found that earlier runs, cut short by a kill or a power cut,
// left behind, and what it did about it.
struct Recovery {
    // Packages whose half-done changes were undone, newest change first.
    QStringList undone{};
    // Packages whose changes were committed and whose work left for after
    // the commit is now done: a retirement, or install actions.
    QStringList finished{};
    // Per install action that failed when it ran, what the user is told.
    QStringList actionFailures{};
    // Per entry of the journal that named what the system cannot take as one
    // plain place, or a place outside the installation, what the user is
    // told: it went from the journal undone.
    QStringList forgotten{};
    // Per entry undone only as far as it went, since a folder its moves
    // reached is gone, what the user is told of the rest: it went from the
    // journal, as no run can undo more of it.
    QStringList notUndone{};
    // An install action that ran asked for a restart.
    bool rebootRequired = false;
    // History rows the runs left open, now closed as failed.
    int interruptedRuns = 0;
    // Why not everything could be undone; the journal keeps what is left.
    QString failure{};
    // What to do about the failure, when the run knows; otherwise its cause
    // is to be put right.
    QString remedy{};
    // The packages whose changes stay in the journal.
    QStringList unrecovered{};

    bool foundAnything() const { return !undone.isEmpty() || !finished.isEmpty() || interruptedRuns > 0; }
    bool succeeded() const { return failure.isEmpty(); }
    // What the user and the interrupted run's history row are told; empty
    // when it failed before it undid or finished anything.
    QString summary() const;
    // The message of a failure, with what to do about it.
    QString failureMessage() const;
};

// Puts the installation back into agreement with its registry after runs
// that were cut short, before a run that holds the installation lock does
// anything of its own: newest first, undoes every change whose entries the
// installation journal still holds (their commits never happened), finishes
// the work committed changes left for later (a retirement; then, once all is
// undone, the install actions of committed packages, and of packages whose
// uninstall actions had begun, run again from the first when some had run),
// and closes every history row left open as failed. It stops at the first
// change it cannot undo, which stays in the journal with everything older and
// every install action left, for a later run. Before all that, it ends what a
// self-upgrade killed while its new program answered --version left running
// (step/new_program_check); while that cannot be done, nothing is undone.
//
// An entry that names what the system cannot take as one plain place (a
// NUL or another control character, a part too long for a name), or a place
// outside the installation's directories and its temporary folder, is none
// that this installation's runs wrote (a damaged or edited registry holds
// it) and none to act on: it is forgotten, and the rest is undone without
// it. One that moves a file in the temporary folder of another run (a run
// given another --tempdir, or none) was written by that run: nothing of the
// journal is undone then, since what the others need cannot be told without
// it, and the remedy says which temporary folder to give. Where a folder an
// entry's moves reached is gone (a temporary folder that a reboot emptied),
// the entry is undone as far as it goes (step::undoChangeAsFarAsItGoes) and
// then forgotten too; old files that it moved out of the installation and
// that cannot go back keep it open instead, as a failure that names where
// they lie, so that no clean-up removes them.
//
// What is forgotten is told first, and then it goes: a run cut short between
// the two tells it again.
using Tell = std::function<void(const QString& text)>;
Recovery recoverInterruptedRuns(registry::PackageRegistry& registry, const QString& installDir,
                                const QString& tempDir, const Tell& tell = {});

// The same, telling the front end what was found and what could not be
// recovered, in which case the run must stop.
Recovery recoverAndReport(registry::PackageRegistry& registry, const QString& installDir, const QString& tempDir,
                          io::InputOutput& io);

} // namespace zentor::op
