#include "file_holder.h"

namespace zentor::test {

namespace {

// Generous: a wait this long means a hung process, not a busy machine.
constexpr int waitLimitMs = 60'000;

} // namespace

FileHolder::FileHolder(const QString& path, const QString& restartMark, const QString& shell)
{
    // The shell opens the file before it answers, then waits, with no child
    // of its own, for the end of its input, which stays open while it runs
    // here.
    process.start(shell,
                  {QStringLiteral("-c"),
                   QStringLiteral("[ -e \"$0\" ] || { [ -z \"$1\" ] || touch \"$1\"; exit 0; }\n"
                                  "exec 3<\"$0\"\n"
                                  "echo held\n"
                                  "read line\n"),
                   path, restartMark});
    held = process.waitForReadyRead(waitLimitMs) && process.readAll().startsWith("held");
}

FileHolder::~FileHolder()
{
    release();
}

// Asks the system, not only what the event loop has told QProcess so far:
// a holder that someone ended a moment ago no longer counts.
bool FileHolder::isHolding() const
{
    return held && process.state() == QProcess::Running && !process.waitForFinished(0);
}

qint64 FileHolder::processId() const
{
    return process.processId();
}

bool FileHolder::waitForEnd()
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(waitLimitMs);
}

void FileHolder::release()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(waitLimitMs);
}

} // namespace zentor::test
