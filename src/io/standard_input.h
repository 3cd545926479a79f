#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>

namespace io {

// The one buffer in front of standard input. Line reading (prompts, JSON
// replies) and key reading (passwords) both go through it, so bytes that one
// of them read ahead are never lost to the other.
class StandardInput {
public:
    enum class LineStatus { Line, End, Interrupted };
    struct LineResult {
        LineStatus status;
        QString line;
    };

    // Blocks until a whole line is there (returned without its line end) or
    // the input ends; a last line without a line end still counts.
    std::optional<QString> readLine();
    // The same, but gives up as soon as wakeFd (unless -1) becomes readable,
    // and never blocks in a read that has nothing to deliver.
    LineResult readLine(int wakeFd);
    // The next byte (0..255), or -1 at the end of input.
    int readByte();
    // Drops a line feed when it is the next byte and is already buffered.
    void skipBufferedLineFeed();
    // Something can be read without waiting on the descriptor: buffered bytes,
    // or the end of input.
    bool hasBufferedInput() const;
    // Every later read reports the end of input.
    void close();

private:
    std::optional<QString> takeLine(bool takeRest);
    qsizetype available() const { return buffer.size() - start; }
    void dropFront(qsizetype count);
    void fill();

    // Bytes before start are used up; they are cut off only once they make
    // up half of the buffer, so that many short lines in one read do not move
    // the rest each time, and a long line is searched only once.
    mutable std::mutex mutex;
    QByteArray buffer;       // guarded by mutex
    qsizetype start = 0;     // guarded by mutex
    qsizetype scanned = 0;   // guarded by mutex; no line feed lies between start and here
    bool ended = false;      // guarded by mutex
    bool startSeen = false;  // guarded by mutex; a byte-order mark is only looked for at the start
    std::mutex readMutex;    // one reader at a time on the descriptor
};

} // namespace io
