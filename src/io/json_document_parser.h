#pragma once

#include <QByteArray>
#include <QJsonDocument>

namespace zentor::io {

// One attempt to take a JSON document from the front of the reply buffer.
struct ParsedDocument {
    enum class Status {
        Complete,   // document holds it; consumed bytes are done with
        Incomplete, // the buffer ends inside a document that the next line may finish
        Malformed,  // the bytes can never become a document
    };
    Status status = Status::Malformed;
    QJsonDocument document;
    qsizetype consumed = 0;
    QString error; // what was wrong, for a malformed buffer
};

// Only a buffer that stops in the middle of a document counts as unfinished;
// an error anywhere before its end makes it malformed, so that one bad line
// cannot hold back every later reply. Bytes after a complete document are
// left for the next call.
ParsedDocument parseDocument(const QByteArray& buffer);

} // namespace zentor::io
