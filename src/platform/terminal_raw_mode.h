#pragma once

namespace zentor::platform {

// While alive, a terminal on standard input delivers each key at once, echoes
// nothing and hands Ctrl-C over as the byte 3 instead of raising SIGINT. The
// previous mode comes back on destruction, at exit should the process end
// while the guard is alive, and before a signal that would end the process
// (a SIGTERM, SIGHUP, SIGQUIT, SIGINT or another whose default is to end
// it, neither ignored nor handled) ends it. A SIGTSTP gives the previous
// mode back while the process is stopped; once it is continued, after any
// stop, the terminal delivers keys without echo again, whatever whoever had
// it meanwhile set. Changes nothing while another process group has the
// terminal. Does nothing when standard input is no terminal.
class TerminalRawMode {
public:
    TerminalRawMode();
    ~TerminalRawMode();
    TerminalRawMode(const TerminalRawMode&) = delete;
    TerminalRawMode& operator=(const TerminalRawMode&) = delete;

private:
    bool active = false;
};

} // namespace zentor::platform
