/*
 * Serves one accepted socket, plain or TLS, by parsing HTTP/1.1 requests from a growing buffer and
 * writing the answer the responder returns for each. onReadyRead loops over whole requests and
 * passes each answer to answer(), which sends it in one of several ways: all at once, cut short,
 * trickled by a timer, streamed from a file, or as filler without end. The answering flag stops
 * that loop while a slow or stalled answer is out. sendNextPiece and sendFilePieces set it back
 * and call onReadyRead again, so requests already buffered are answered in order.
 */
#include "http_connection.h"

namespace zentor::test {
namespace {

const QByteArray lineEnd = "\r\n";
// A file answer is read in pieces of this size, and only while fewer bytes
// than queuedFileBytes wait in the socket.
constexpr qint64 filePieceBytes = 1024 * 1024;
// Four pieces (4 MiB) bound what waits in the socket's write buffer, so neither a large file nor
// the endless filler is ever held in memory whole.
constexpr qint64 queuedFileBytes = 4 * filePieceBytes;

} // namespace

HttpConnection::HttpConnection(qintptr descriptor, const TlsIdentity* identity, Responder responder,
                               QObject* parent)
    : QObject(parent), responder(std::move(responder))
{
    connect(&socket, &QSslSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(&socket, &QSslSocket::disconnected, this, &HttpConnection::closed);
    // A client that refuses the certificate ends the handshake with an error.
    connect(&socket, &QSslSocket::errorOccurred, this, [this] {
        // An error while still connected does not close here; the disconnected signal covers that
        // case.
        if (socket.state() != QAbstractSocket::ConnectedState)
            emit closed();
    });
    connect(&pieceTimer, &QTimer::timeout, this, &HttpConnection::sendNextPiece);
    // Each drain of the write queue refills it for a file or endless answer; with neither, the
    // handler returns at once.
    connect(&socket, &QSslSocket::bytesWritten, this, &HttpConnection::sendFilePieces);
    socket.setSocketDescriptor(descriptor);
    if (identity) {
        socket.setLocalCertificate(identity->certificate);
        socket.setPrivateKey(identity->key);
        // The server asks for no client certificate.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.startServerEncryption();
    }
}

void HttpConnection::onReadyRead()
{
    buffer.append(socket.readAll());
    // Several pipelined requests can sit in the buffer; each is answered in turn until one is
    // incomplete or an answer clears answering.
    while (answering) {
        const std::optional<HttpRequest> request = takeRequest();
        if (!request)
            return;
        answer(responder(*request));
    }
}

std::optional<HttpRequest> HttpConnection::takeRequest()
{
    // Nothing is taken until the blank line that ends the head has arrived.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // Splitting on '\n' and trimming drops the '\r' of each line; a header line with no colon, or
    // one that starts with a colon, is skipped.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    HttpRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    request.target = target;
    const qsizetype queryStart = target.indexOf('?');
    // The path is decoded and the query kept encoded: a target of /a%20b?x=1 gives the path "/a b"
    // and the query "x=1".
    request.path = QUrl::fromPercentEncoding(queryStart < 0 ? target : target.left(queryStart));
    request.query = queryStart < 0 ? QByteArray() : target.mid(queryStart + 1);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const qsizetype colon = lines[index].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[index].left(colon).trimmed().toLower(), lines[index].mid(colon + 1).trimmed());
    }
    // A missing Content-Length reads as 0. The 4 covers the blank line, so a head ending at index
    // 50 with a length of 10 needs 64 buffered bytes. The body is removed with the head but not
    // kept in the request.
    const qsizetype total = headEnd + 4 + request.header("Content-Length").toLongLong();
    if (buffer.size() < total)
        return std::nullopt; // the request body is still on its way
    buffer.remove(0, total);
    return request;
}

void HttpConnection::answer(const HttpResponse& response)
{
    // Closing and silence take precedence over every other field, and a file path takes precedence
    // over the body fields below.
    if (response.closeWithoutAnswer) {
        answering = false;
        socket.disconnectFromHost();
        return;
    }
    if (response.neverAnswer) {
        answering = false;
        return;
    }
    if (!response.bodyFile.isEmpty()) {
        sendFile(response);
        return;
    }
    // endless() sets UntilClose framing, so the head carries Connection: close and no length, and
    // the 0 passed here is never written.
    if (response.endlessBody) {
        answering = false;
        endless = true;
        socket.write(headOf(response, 0) + response.body);
        sendFiller();
        return;
    }
    // The length is the unencoded body size; it is written only with ContentLength framing, where
    // the body goes out unencoded.
    const QByteArray head = headOf(response, response.body.size());
    const QByteArray body = encodedBody(response);
    // In a trickled answer the timer sends one piece per interval, and no further request is
    // answered until every piece is out.
    if (response.pieceSize > 0) {
        answering = false;
        unsentBody = body;
        if (response.trickleHead)
            unsentBody.prepend(head);
        else
            socket.write(head);
        pieceSize = response.pieceSize;
        pieceTimer.start(response.pieceIntervalMs);
        return;
    }
    // UntilClose framing ends the body by closing, so no later request on this connection is
    // answered.
    if (response.cut == HttpResponse::Cut::None) {
        socket.write(head + body);
        if (response.framing == HttpResponse::Framing::UntilClose) {
            answering = false;
            socket.disconnectFromHost();
        }
        return;
    }
    // The full length has been announced, yet only bodyBytesBeforeCut bytes go out; with Stall the
    // socket stays open and nothing more is answered.
    socket.write(head + body.left(response.bodyBytesBeforeCut));
    answering = false;
    if (response.cut == HttpResponse::Cut::Close)
        socket.disconnectFromHost();
}

QByteArray HttpConnection::headOf(const HttpResponse& response, qint64 contentLength) const
{
    // The status line comes first, then the caller's headers in their order, one framing header
    // and the blank line.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + lineEnd;
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + lineEnd;
    switch (response.framing) {
    case HttpResponse::Framing::ContentLength:
        head += "Content-Length: " + QByteArray::number(contentLength) + lineEnd;
        break;
    case HttpResponse::Framing::Chunked:
        head += "Transfer-Encoding: chunked" + lineEnd;
        break;
    case HttpResponse::Framing::UntilClose:
        head += "Connection: close" + lineEnd;
        break;
    }
    return head + lineEnd;
}

void HttpConnection::sendFile(const HttpResponse& response)
{
    // Opening the file here again means a file that can no longer be opened still gets a 404
    // instead of a broken head.
    streamedFile = std::make_unique<QFile>(response.bodyFile);
    if (!streamedFile->open(QIODevice::ReadOnly)) {
        streamedFile.reset();
        answer(HttpResponse::withStatus(404, "not found"));
        return;
    }
    answering = false;
    HttpResponse announced = response;
    // A file answer always announces its size, whatever framing the response held.
    announced.framing = HttpResponse::Framing::ContentLength;
    socket.write(headOf(announced, streamedFile->size()));
    sendFilePieces();
}

// Called again each time queued bytes leave the socket.
void HttpConnection::sendFilePieces()
{
    // The endless filler and file streaming share this bytesWritten handler.
    if (endless)
        sendFiller();
    if (!streamedFile)
        return;
    // Reads only while less than queuedFileBytes waits in the socket, so the queue stays under 4
    // MiB plus one piece; bytesWritten calls this again as the queue drains.
    while (socket.bytesToWrite() < queuedFileBytes && !streamedFile->atEnd()) {
        const QByteArray piece = streamedFile->read(filePieceBytes);
        // A read that yields nothing before atEnd leaves the announced length unmet, so the
        // connection is closed.
        if (piece.isEmpty()) {
            // The body announced cannot be sent whole.
            streamedFile.reset();
            socket.disconnectFromHost();
            return;
        }
        socket.write(piece);
    }
    if (!streamedFile->atEnd())
        return;
    streamedFile.reset();
    // Once the whole file is queued, requests waiting in the buffer are answered.
    answering = true;
    onReadyRead();
}

void HttpConnection::sendFiller()
{
    static const QByteArray filler(filePieceBytes, 'z');
    // bytesWritten keeps calling this, so the filler goes on as long as the client stays connected
    // and reads.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() < queuedFileBytes)
        socket.write(filler);
}

void HttpConnection::sendNextPiece()
{
    // left and remove take at most what remains, so the last piece may be shorter.
    socket.write(unsentBody.left(pieceSize));
    unsentBody.remove(0, pieceSize);
    if (!unsentBody.isEmpty())
        return;
    pieceTimer.stop();
    // The trickle is done, so requests buffered meanwhile are answered now.
    answering = true;
    onReadyRead();
}

QByteArray HttpConnection::encodedBody(const HttpResponse& response) const
{
    if (response.framing != HttpResponse::Framing::Chunked)
        return response.body;
    QByteArray encoded;
    // A chunkSize of 0 sends the body as one chunk; the max with 1 keeps the step above 0, so an
    // empty body sends only the final chunk.
    const qsizetype step = response.chunkSize > 0 ? response.chunkSize : std::max<qsizetype>(1, response.body.size());
    for (qsizetype offset = 0; offset < response.body.size(); offset += step) {
        const QByteArray chunk = response.body.mid(offset, step);
        // Chunk sizes are written in hex: 11 bytes in chunks of 4 give chunks of 4, 4 and 3 bytes,
        // and the 0 chunk ends the body.
        encoded += QByteArray::number(chunk.size(), 16) + lineEnd + chunk + lineEnd;
    }
    return encoded + "0" + lineEnd + lineEnd;
}

} // namespace zentor::test
