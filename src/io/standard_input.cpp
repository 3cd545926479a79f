#include "io/standard_input.h"

#include "platform/console_input.h"

#include <algorithm>

namespace io {
namespace {

constexpr std::size_t chunkSize = 65536;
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
                dropFront(1);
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
        dropFront(1);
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
    dropFront(buffer.size());
}

// Called with mutex held. Only bytes that came since the last look are
// searched, so a long line costs no more than its length.
std::optional<QString> StandardInput::takeLine(bool takeRest)
{
    qsizetype end = buffer.indexOf('\n', scanned);
    qsizetype consumed = end + 1;
    if (end < 0) {
        scanned = buffer.size();
        if (!takeRest || buffer.isEmpty())
            return std::nullopt;
        end = consumed = buffer.size();
    }
    QByteArray line = buffer.left(end);
    dropFront(consumed);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Called with mutex held.
void StandardInput::dropFront(qsizetype count)
{
    buffer.remove(0, count);
    scanned = std::max<qsizetype>(0, scanned - count);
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
            dropFront(utf8ByteOrderMark.size());
    }
}

} // namespace io
