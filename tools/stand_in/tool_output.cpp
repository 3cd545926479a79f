/*
 * Writes each line as UTF-8 plus a newline, flushing stdout after every call; crash aborts the
 * process.
 */
#include "tool_output.h"

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace zentor::tools {

void printLines(const QStringList& lines)
{
    for (const QString& line : lines) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    }
    std::fflush(stdout);
}

void crash()
{
    // A zero core limit stops abort from leaving a core file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::abort();
}

} // namespace zentor::tools
