#include "io/standard_streams.h"

#include "platform/console_input.h"

#include <QFile>

#include <cstdio>

namespace io {
namespace {

struct StandardStream {
    QFile file;
    QTextStream stream;

    StandardStream(FILE* handle, QIODevice::OpenMode mode, const char* failure)
    {
        // The C stream stays open when the file object goes: other code
        // (and the C runtime at exit) still writes through it.
        if (!file.open(handle, mode | QIODevice::Text, QFileDevice::DontCloseHandle))
            qFatal("%s", failure);
        stream.setDevice(&file);
        stream.setCodec("UTF-8");
    }
};

// Intentionally leaked: the streams must outlive every static destructor that
// might still log or print during process exit.
StandardStream& makeStream(FILE* handle, QIODevice::OpenMode mode, const char* failure)
{
    return *new StandardStream(handle, mode, failure);
}

} // namespace

StandardInput& stdIn()
{
    static StandardInput& in = *new StandardInput;
    return in;
}

QTextStream& stdOut()
{
    static StandardStream& out = makeStream(stdout, QIODevice::WriteOnly, "Failed to open stdout");
    return out.stream;
}

QTextStream& stdErr()
{
    static StandardStream& err = makeStream(stderr, QIODevice::WriteOnly, "Failed to open stderr");
    return err.stream;
}

bool isStdoutTerminal()
{
    return zentor::platform::isStdoutTerminal();
}

QTextStream& printLine(const QString& text)
{
    return stdOut() << text << Qt::endl;
}

QTextStream& printErrorLine(const QString& text)
{
    return stdErr() << text << Qt::endl;
}

QString promptLine(const QString& prompt, bool* ok)
{
    stdOut() << prompt << Qt::flush;
    const std::optional<QString> line = stdIn().readLine();
    if (ok)
        *ok = line.has_value();
    return line.value_or(QString());
}

} // namespace io
