#pragma once

#include "io/json_document_parser.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QVector>

namespace zentor::io {

// Turns the lines that the front end sends into JSON documents. A document
// may span lines; bytes after a complete document wait for the next one.
//
// Every byte is looked at a bounded number of times, however long a line is
// or however many lines a document spans: a light scan of the new bytes finds
// where a document may end, and the JSON parser judges it once there. A
// document that stays unfinished is parsed in full only each time the buffer
// has doubled, to find early whether it is already broken.
//
// One bad line cannot hold back later replies: when older bytes stay
// unfinished or broken, a newest line that is a document by itself wins and
// the older bytes are dropped with a warning.
class JsonReplyAssembler {
public:
    // Takes one line without its line end; returns the documents it completed, in order.
    QVector<QJsonDocument> addLine(const QByteArray& line);
    qsizetype bufferedSize() const { return buffer.size(); }

private:
    // Where the light scan stands: inside how many brackets, inside a string,
    // right after a backslash there.
    struct ScanState {
        int depth = 0;
        bool inString = false;
        bool escaped = false;
    };
    enum class ScanOutcome {
        Open,   // the buffer ends inside a document (or before one starts)
        End,    // a document may end at scanPosition
        Broken, // a byte at scanPosition can start no document
    };

    ParsedDocument judge();
    ScanOutcome scan(qsizetype& position, ScanState& state) const;
    bool newestLineIsDocument() const;
    // The bytes from..to of buffer, without a copy; valid while buffer is unchanged.
    QByteArray view(qsizetype from, qsizetype to) const;
    void consume(qsizetype count);

    // Bytes before begin are done with; they are cut off once per line, so
    // that many documents on one line do not move the rest again each time.
    QByteArray buffer;
    qsizetype begin = 0;
    qsizetype lastLineStart = 0; // where the newest line begins in buffer
    ScanState scanState;
    qsizetype scanPosition = 0; // how far the light scan has come in buffer
    qsizetype parsedSize = 0;   // how many pending bytes the last full parse saw
};

} // namespace zentor::io
