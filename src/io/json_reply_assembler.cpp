/*
 * Turns the front end's lines into JSON documents, keeping unfinished bytes in one buffer across
 * calls. addLine appends each line and calls judge until the pending bytes are used up or must
 * wait. judge resumes the bracket scan at scanPosition with the saved scanState. It hands a range
 * to parseDocument only when the scan closes its outermost bracket, meets a byte that cannot start
 * a document, or sees the pending bytes double since the last full parse. consume moves begin
 * forward and resets the scan, and addLine cuts the used prefix once at the end, shifting the
 * offsets with it.
 */
#include "io/json_reply_assembler.h"

#include "io/io_logging.h"

namespace zentor::io {
namespace {

bool isJsonSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

} // namespace

QVector<QJsonDocument> JsonReplyAssembler::addLine(const QByteArray& line)
{
    // Taken before appending, so it marks where this line's bytes begin in buffer.
    lastLineStart = buffer.size();
    if (buffer.isEmpty())
        buffer = line; // shared, not copied
    else
        buffer.append(line);
    QVector<QJsonDocument> documents;
    while (begin < buffer.size()) {
        const ParsedDocument verdict = judge();
        if (verdict.status == ParsedDocument::Status::Complete) {
            documents.append(verdict.document);
            consume(verdict.consumed);
            continue;
        }
        // Bytes from earlier lines are still pending ahead of the newest line.
        const bool olderBytes = lastLineStart > begin;
        // Unfinished input is kept unless older bytes lie ahead of a newest line that is a whole
        // document by itself; in that case the older bytes are dropped below and the loop restarts
        // at that line.
        if (verdict.status == ParsedDocument::Status::Incomplete && (!olderBytes || !newestLineIsDocument())) {
            qCDebug(ioLog) << "The buffer contains an unfinished packet.";
            break;
        }
        qCWarning(ioLog) << "Dropping input that is no JSON reply:"
                         << (verdict.error.isEmpty() ? QStringLiteral("superseded by a complete line") : verdict.error);
        // With older bytes, only they go and the newest line is judged next: begin 0,
        // lastLineStart 40, size 60 drops 40 bytes. Without them, everything pending goes.
        consume((olderBytes ? lastLineStart : buffer.size()) - begin);
    }
    // One cut per call, so that many documents on one line do not move the tail each time.
    buffer.remove(0, begin);
    lastLineStart -= begin;
    scanPosition -= begin;
    begin = 0;
    return documents;
}

ParsedDocument JsonReplyAssembler::judge()
{
    const qsizetype pending = buffer.size() - begin;
    switch (scan(scanPosition, scanState)) {
    case ScanOutcome::End: {
        ParsedDocument parsed = parseDocument(view(begin, scanPosition));
        // The scan already closed the outermost bracket, so waiting for more bytes cannot help.
        if (parsed.status == ParsedDocument::Status::Incomplete) {
            parsed.status = ParsedDocument::Status::Malformed;
            parsed.error = QStringLiteral("brackets that do not match");
        }
        return parsed;
    }
    case ScanOutcome::Broken: {
        // The parser has the last word, and the words for what is wrong.
        ParsedDocument parsed = parseDocument(view(begin, buffer.size()));
        // After a byte that can start no document, more bytes cannot help either.
        if (parsed.status == ParsedDocument::Status::Incomplete) {
            parsed.status = ParsedDocument::Status::Malformed;
            parsed.error = QStringLiteral("no document starts at %1").arg(scanPosition - begin);
        }
        return parsed;
    }
    case ScanOutcome::Open:
        break;
    }
    // With parsedSize 0 an open document is parsed at once; after a parse at 100 pending bytes,
    // the next one comes at 200.
    if (pending < 2 * parsedSize)
        return {ParsedDocument::Status::Incomplete, {}, 0, {}};
    parsedSize = pending;
    return parseDocument(view(begin, buffer.size()));
}

// Only strings and brackets matter here; the parser checks the rest.
JsonReplyAssembler::ScanOutcome JsonReplyAssembler::scan(qsizetype& position, ScanState& state) const
{
    const char* bytes = buffer.constData();
    for (const qsizetype size = buffer.size(); position < size; ++position) {
        const char byte = bytes[position];
        if (state.inString) {
            if (state.escaped)
                state.escaped = false;
            else if (byte == '\\')
                state.escaped = true;
            else if (byte == '"')
                state.inString = false;
            continue;
        }
        if (state.depth == 0) {
            if (isJsonSpace(byte))
                continue;
            if (byte != '{' && byte != '[')
                return ScanOutcome::Broken;
            state.depth = 1;
            continue;
        }
        if (byte == '"') {
            state.inString = true;
        } else if (byte == '{' || byte == '[') {
            ++state.depth;
        } else if ((byte == '}' || byte == ']') && --state.depth == 0) {
            // Past the closing bracket, so position is the exclusive end of the document.
            ++position;
            return ScanOutcome::End;
        }
    }
    return ScanOutcome::Open;
}

bool JsonReplyAssembler::newestLineIsDocument() const
{
    // A fresh state, independent of scanState: the newest line counts only when a document starts
    // at its beginning and parses complete.
    ScanState state;
    qsizetype position = lastLineStart;
    if (scan(position, state) != ScanOutcome::End)
        return false;
    return parseDocument(view(lastLineStart, position)).status == ParsedDocument::Status::Complete;
}

QByteArray JsonReplyAssembler::view(qsizetype from, qsizetype to) const
{
    // The result points into buffer without a copy, so it is only good until buffer changes.
    return QByteArray::fromRawData(buffer.constData() + from, to - from);
}

void JsonReplyAssembler::consume(qsizetype count)
{
    begin += count;
    // Raised so that olderBytes turns false once consumption reaches the newest line.
    lastLineStart = std::max(lastLineStart, begin);
    scanState = {};
    scanPosition = begin;
    // Zero makes the next open document get a full parse at once.
    parsedSize = 0;
}

} // namespace zentor::io
