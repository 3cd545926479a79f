#pragma once

// The guard of a guarded run (guarded_run.h) as it runs: a fork of the
// starter that never execs.
namespace zentor::platform {

struct LaunchPlan;

// What the guard tells its starter, each in one write.
struct GuardMessage {
    enum Kind : int { Leading, Failed, Exited, Signalled };
    int kind = Failed;
    int value = 0; // the errno value, exit status or signal
};

// The byte that lets the guard start the program; the end of the pipe stops it.
constexpr char goAhead = 'g';

// The guard's part, laid out before fork (see launch_plan.h).
struct GuardPlan {
    const LaunchPlan& program;
    int lock;         // the open lock file whose lock the guard holds with its starter
    int control;      // read end: goAhead, or the end of the pipe
    int report;       // write end: the guard's messages
    int launchReport; // write end: the program's start failure
};

// In the new process, forked with every signal blocked, which it keeps so:
// standard streams on /dev/null, none of the starter's other descriptors but
// the lock file, whose lock it so holds for as long as it lives, a session
// of its own; tells Leading once it leads its session and group (or Failed,
// and ends). Then waits for goAhead, starts the program in its
// group, kept there with all it starts (killed should the guard end first),
// and waits until the program ends (told as Exited or Signalled) or the
// control pipe says stop or ends; then sends its whole group, itself
// included, SIGKILL.
[[noreturn]] void becomeGuard(const GuardPlan& plan);

} // namespace zentor::platform
