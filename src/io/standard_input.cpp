/*
 * Keeps one byte buffer in front of standard input. fill adds to it in chunks; line reads and byte
 * reads take from its front. readMutex lets one reader at a time wait on the descriptor, while
 * mutex guards only the buffer. That way hasBufferedInput, close and skipBufferedLineFeed can run
 * while a reader waits in fill. takeLine and dropFront run under mutex and use start and scanned,
 * so used bytes and bytes already searched are not looked at again.
 */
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
    // End, or any status other than Line, gives no value.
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
            // Before the end of input a line needs its line feed; after it, the rest of the buffer
            // counts as a last line.
            if (auto line = takeLine(ended))
                return {LineStatus::Line, *line};
            if (ended)
                return {LineStatus::End, {}};
        }
        // mutex is released during the wait, so close and hasBufferedInput do not block on it.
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
            if (available() > 0) {
                // Through unsigned char, so bytes above 0x7f come out as 128..255 rather than
                // negative values that could be mistaken for -1.
                const auto byte = static_cast<unsigned char>(buffer.at(start));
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
    if (available() > 0 && buffer.at(start) == '\n')
        dropFront(1);
}

bool StandardInput::hasBufferedInput() const
{
    std::lock_guard lock(mutex);
    return ended || available() > 0;
}

void StandardInput::close()
{
    std::lock_guard lock(mutex);
    ended = true;
    // Buffered bytes are dropped too, so reads find nothing and report the end at once.
    dropFront(available());
}

// Called with mutex held.
std::optional<QString> StandardInput::takeLine(bool takeRest)
{
    // The search resumes where the last one stopped, so a long line arriving over several reads is
    // searched only once.
    qsizetype end = buffer.indexOf('\n', std::max(start, scanned));
    qsizetype next = end + 1;
    if (end < 0) {
        scanned = buffer.size();
        if (!takeRest || available() == 0)
            return std::nullopt;
        end = next = buffer.size();
    }
    qsizetype length = end - start;
    // A carriage return before the line feed is cut off: "ab\r\n" gives "ab".
    if (length > 0 && buffer.at(end - 1) == '\r')
        --length;
    const QString line = QString::fromUtf8(buffer.constData() + start, static_cast<int>(length));
    // Drops the line together with its line feed.
    dropFront(next - start);
    return line;
}

// Called with mutex held.
void StandardInput::dropFront(qsizetype count)
{
    start += count;
    if (start == buffer.size()) {
        buffer.clear();
        start = scanned = 0;
    } else if (start > buffer.size() / 2) {
        buffer.remove(0, start);
        scanned = std::max<qsizetype>(0, scanned - start);
        start = 0;
    }
}

// Reads once from the descriptor without holding mutex, so that the notifier
// can still look at the buffer while a reader blocks here.
void StandardInput::fill()
{
    char chunk[chunkSize];
    const std::size_t count = zentor::platform::readStandardInput(chunk, sizeof chunk);
    std::lock_guard lock(mutex);
    // Bytes read after close are thrown away.
    if (ended)
        return;
    // A read of zero bytes is taken as the end of input.
    if (count == 0) {
        ended = true;
        return;
    }
    buffer.append(chunk, static_cast<qsizetype>(count));
    const QByteArray unread = QByteArray::fromRawData(buffer.constData() + start, available());
    // The decision waits until the unread bytes are as long as the mark or can no longer begin it;
    // a first read that brings only the mark's first byte leaves it to the next read.
    if (!startSeen && (unread.size() >= utf8ByteOrderMark.size() || !utf8ByteOrderMark.startsWith(unread))) {
        startSeen = true;
        if (unread.startsWith(utf8ByteOrderMark))
            dropFront(utf8ByteOrderMark.size());
    }
}

} // namespace io
