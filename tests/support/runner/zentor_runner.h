#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace zentor::support {

class InteractiveRun;

// Members have default initializers so that a caller can name only the ones it
// needs: run(arguments, {.stdinData = ...}).
struct RunOptions {
    // Written to the program's stdin, which is then closed.
    QByteArray stdinData{};
    // Set after the isolated environment is built; they win over it.
    QMap<QString, QString> environment{};
    // Empty: the runner's own working directory.
    QString workingDirectory{};
    // The binary to run; empty: the one just built (programPath). A copy
    // elsewhere behaves as an installed program does: it finds its own
    // directory, and no stand-in tool lies beside it.
    QString program{};
    // A command that runs the program: its words, then the program and its
    // arguments (an unshare that gives the run namespaces of its own, say);
    // empty: the program runs by itself.
    QStringList wrapper{};
    // Limits set (by prlimit) before the program starts; 0 sets none. The
    // address space in bytes, which a sanitizer build cannot keep to (see
    // limitsAddressSpace), the processor time in seconds, after which the
    // program is killed, the number of files it may hold open, and the size
    // in bytes of a file it may write.
    qint64 addressSpaceLimit = 0;
    int processorSecondsLimit = 0;
    int openFilesLimit = 0;
    qint64 fileSizeLimit = 0;
    // In a session, and so a process group, of its own (setsid): a signal to
    // the group, as a terminal sends Ctrl-C, reaches it and not the test.
    bool processGroupOfItsOwn = false;
};

struct RunResult {
    int exitCode = -1;
    // Ended by a signal (an abort included) or killed after the time limit.
    bool crashed = false;
    bool timedOut = false;
    QString standardOutput;
    QString standardError;
};

// Runs the real zentor binary in an environment of its own: HOME, the XDG
// data and configuration locations and the simulated system root all lie in
// a temporary directory that goes with the runner, and no QT_* or ZENTOR_*
// variable of the calling environment leaks in.
class ZentorRunner {
public:
    ZentorRunner();

    // Runs the program to its end; stdin gets options.stdinData and is closed.
    RunResult run(const QStringList& arguments, const RunOptions& options = {}) const;
    // Starts the program and hands it over while it runs: the test reads its
    // output as it comes, answers it and interrupts it (options.stdinData is
    // written first; stdin stays open).
    std::unique_ptr<InteractiveRun> start(const QStringList& arguments, const RunOptions& options = {}) const;

    // The program path as it is passed to the program (its argv[0]).
    static QString programPath();
    // Whether RunOptions::addressSpaceLimit is kept: not in a sanitizer
    // build, whose shadow memory alone is larger than any such limit.
    static bool limitsAddressSpace();
    // Whether the program can run where /proc is not mounted: not in a
    // sanitizer build, whose runtime reads its options, and at the end the
    // process's threads for its leak check, from /proc, and fails the run
    // without them.
    static bool runsWithoutProc();

    QString homeDirectory() const;
    QString dataHome() const;
    QString configHome() const;
    // The machine-wide data directory (XDG_DATA_DIRS).
    QString systemDataDirectory() const;
    QString systemRoot() const;
    QString workingDirectory() const;

    // The environment every run starts from; in a sanitizer build it sends
    // the sanitizers' reports to files (SanitizerReports).
    QProcessEnvironment environment() const;
    // That environment with the options' variables added.
    QProcessEnvironment environment(const RunOptions& options) const;

private:
    QString path(const QString& name) const;

    QTemporaryDir root;
};

} // namespace zentor::support
