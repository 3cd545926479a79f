/*
 * Takes one JSON document from the front of a buffer and tells apart three cases: a finished
 * document, one cut short at the buffer's end, and bytes that can never parse.
 */
#include "io/json_document_parser.h"

#include <QJsonParseError>

namespace zentor::io {
namespace {

// Errors that a document cut short at the end of the buffer produces.
bool canBeUnfinished(QJsonParseError::ParseError error)
{
    switch (error) {
    case QJsonParseError::UnterminatedObject:
    case QJsonParseError::UnterminatedArray:
    case QJsonParseError::IllegalValue:
    case QJsonParseError::TerminationByNumber:
    case QJsonParseError::UnterminatedString:
        return true;
    default:
        return false;
    }
}

} // namespace

ParsedDocument parseDocument(const QByteArray& buffer)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(buffer, &error);
    if (error.error == QJsonParseError::NoError)
        return {ParsedDocument::Status::Complete, document, buffer.size(), {}};
    // When something follows a document, only the bytes before the error offset are parsed again.
    // The first document is then returned, with consumed equal to that prefix's length.
    if (error.error == QJsonParseError::GarbageAtEnd && error.offset > 0) {
        ParsedDocument front = parseDocument(buffer.left(error.offset));
        if (front.status == ParsedDocument::Status::Complete)
            return front;
    }
    // Only an error at the very end may mean that the rest of the document is still to come.
    if (canBeUnfinished(error.error) && error.offset >= buffer.size())
        return {ParsedDocument::Status::Incomplete, {}, 0, {}};
    return {ParsedDocument::Status::Malformed, {}, 0,
            QStringLiteral("%1 at %2").arg(error.errorString()).arg(error.offset)};
}

} // namespace zentor::io
