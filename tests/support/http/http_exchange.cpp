/*
 * Builds the canned answers the loopback server sends. Each is a status and a body, plus the
 * fields HttpConnection reads to choose how to send it. Most builders start from ok or withStatus
 * and set only the fields their case needs. withHeader returns the response itself, so calls can
 * chain.
 */
#include "http_exchange.h"

namespace zentor::test {

HttpResponse HttpResponse::ok(const QByteArray& body)
{
    return withStatus(200, body);
}

HttpResponse HttpResponse::withStatus(int status, const QByteArray& body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

HttpResponse HttpResponse::redirect(const QUrl& location, int status)
{
    // The Location value is the URL in its encoded form, and the body is a short text.
    return withStatus(status, "moved").withHeader("Location", location.toEncoded());
}

HttpResponse HttpResponse::unauthorized(const QString& realm, bool asksForUtf8)
{
    // The realm goes between quotes as UTF-8, unescaped; with asksForUtf8 the challenge reads
    // Basic realm="r", charset="UTF-8".
    return withStatus(401, "authentication required")
        .withHeader("WWW-Authenticate",
                    "Basic realm=\"" + realm.toUtf8() + "\"" + (asksForUtf8 ? ", charset=\"UTF-8\"" : ""));
}

HttpResponse HttpResponse::chunked(const QByteArray& body, int chunkSize)
{
    HttpResponse response = ok(body);
    response.framing = Framing::Chunked;
    response.chunkSize = chunkSize;
    return response;
}

HttpResponse HttpResponse::stalled(const QByteArray& body, qsizetype bytesBeforeStall)
{
    HttpResponse response = ok(body);
    response.cut = Cut::Stall;
    response.bodyBytesBeforeCut = bytesBeforeStall;
    return response;
}

HttpResponse HttpResponse::droppedMidBody(const QByteArray& body, qsizetype bytesBeforeClose)
{
    HttpResponse response = ok(body);
    response.cut = Cut::Close;
    response.bodyBytesBeforeCut = bytesBeforeClose;
    return response;
}

HttpResponse HttpResponse::file(const QString& path)
{
    // The body stays empty; HttpConnection streams the file instead.
    HttpResponse response = ok({});
    response.bodyFile = path;
    return response;
}

HttpResponse HttpResponse::endless(const QByteArray& start)
{
    HttpResponse response = ok(start);
    response.framing = Framing::UntilClose;
    response.endlessBody = true;
    return response;
}

HttpResponse HttpResponse::closedWithoutAnswer()
{
    HttpResponse response;
    // Status and body keep their defaults; only the flag is read.
    response.closeWithoutAnswer = true;
    return response;
}

HttpResponse HttpResponse::silent()
{
    HttpResponse response;
    response.neverAnswer = true;
    return response;
}

HttpResponse HttpResponse::trickledFromTheStart(const QByteArray& body, int pieceSize, int intervalMs)
{
    // Built on trickled, so trickleHead only adds the status line and headers to what trickles.
    HttpResponse response = trickled(body, pieceSize, intervalMs);
    response.trickleHead = true;
    return response;
}

HttpResponse HttpResponse::trickled(const QByteArray& body, int pieceSize, int intervalMs, bool chunked)
{
    HttpResponse response = ok(body);
    response.pieceSize = pieceSize;
    response.pieceIntervalMs = intervalMs;
    // The body is chunked by the piece size, but the pieces are cut from the encoded body, chunk
    // headers included, so they need not line up with chunks.
    if (chunked) {
        response.framing = Framing::Chunked;
        response.chunkSize = pieceSize;
    }
    return response;
}

HttpResponse& HttpResponse::withHeader(const QByteArray& name, const QByteArray& value)
{
    // Headers are appended, so a name given twice is sent twice, in the order given.
    headers.append({name, value});
    return *this;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Codes not listed get the phrase Status: a 418 goes out as "HTTP/1.1 418 Status".
    default: return "Status";
    }
}

} // namespace zentor::test
