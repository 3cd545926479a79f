#include "io/standard_input.h"

#include "platform/console_input.h"

namespace io {
namespace {

constexpr std::size_t chunkSize = 4096;
const QByteArray utf8ByteOrderMark("\xEF\xBB\xBF");

} // namespace

std::optional<QString> StandardInput::readLine()
{
    LineResult read = readLine(-1);
    if (read.status != LineStatus::Line)
        return std::nullopt;
    return read.line;
}

StandardInput::LineResult StandardInput::readLine(int wakeFd)
{
    std::lock_guard reading(readMutex);
    while (true) {
        {
            std::lock_guard lock(mutex);
            if (auto line = takeLine(ended))
                return {LineStatus::Line, *line};
            if (ended)
                return {LineStatus::End, {}};
        }
        if (zentor::platform::waitForStandardInput(wakeFd, -1) == zentor::platform::InputWait::Woken)
            return {LineStatus::Interrupted, {}};
        fill();
    }
}

int StandardInput::readByte()
{
    std::lock_guard reading(readMutex);
    while (true) {
        {
            std::lock_guard lock(mutex);
            if (!buffer.isEmpty()) {
                const auto byte = static_cast<unsigned char>(buffer.front());
                buffer.remove(0, 1);
                return byte;
            }
            if (ended)
                return -1;
        }
        fill();
    }
}

void StandardInput::skipBufferedLineFeed()
{
    std::lock_guard lock(mutex);
    if (buffer.startsWith('\n'))
        buffer.remove(0, 1);
}

bool StandardInput::hasBufferedInput() const
{
    std::lock_guard lock(mutex);
    return ended || !buffer.isEmpty();
}

void StandardInput::close()
{
    std::lock_guard lock(mutex);
    ended = true;
    buffer.clear();
}

// Called with mutex held.
std::optional<QString> StandardInput::takeLine(bool takeRest)
{
    qsizetype end = buffer.indexOf('\n');
    qsizetype consumed = end + 1;
    if (end < 0) {
        if (!takeRest || buffer.isEmpty())
            return std::nullopt;
        end = consumed = buffer.size();
    }
    QByteArray line = buffer.left(end);
    buffer.remove(0, consumed);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Reads once from the descriptor without holding mutex, so that the notifier
// can still look at the buffer while a reader blocks here.
void StandardInput::fill()
{
    char chunk[chunkSize];
    const std::size_t count = zentor::platform::readStandardInput(chunk, sizeof chunk);
    std::lock_guard lock(mutex);
    if (ended)
        return;
    if (count == 0) {
        ended = true;
        return;
    }
    buffer.append(chunk, static_cast<qsizetype>(count));
    if (!startSeen && (buffer.size() >= utf8ByteOrderMark.size() || !utf8ByteOrderMark.startsWith(buffer))) {
        startSeen = true;
        if (buffer.startsWith(utf8ByteOrderMark))
            buffer.remove(0, utf8ByteOrderMark.size());
    }
}

} // namespace io
