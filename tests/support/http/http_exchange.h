#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QMetaType>
#include <QUrl>

#include <optional>

namespace zentor::test {

// One request as the loopback server read it.
struct HttpRequest {
    QByteArray method;
    QByteArray target; // as the request line has it, encoded, with the query
    QString path;      // without the query, decoded
    QByteArray query;  // without the "?"
    QMap<QByteArray, QByteArray> headers; // names in lower case

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// What the loopback server answers to one request.
struct HttpResponse {
    // How the end of the body is told.
    enum class Framing { ContentLength, Chunked, UntilClose };
    // What happens after the first bodyBytesBeforeCut bytes of the body.
    enum class Cut { None, Stall, Close };

    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    Framing framing = Framing::ContentLength;
    int chunkSize = 0; // Chunked: bytes per chunk; 0 sends the body as one chunk
    Cut cut = Cut::None;
    qsizetype bodyBytesBeforeCut = 0;
    bool closeWithoutAnswer = false;
    bool neverAnswer = false;
    // Above 0: the body goes out in pieces of this many bytes, one per interval.
    int pieceSize = 0;
    int pieceIntervalMs = 0;
    bool trickleHead = false; // the status line and headers trickle too
    // Not empty: the body is this file, read piece by piece while it is sent
    // (the body above is not used), so that a large file costs little memory.
    QString bodyFile;
    // The body goes on without end after its given bytes, without a length,
    // for as long as the client reads.
    bool endlessBody = false;

    static HttpResponse ok(const QByteArray& body);
    static HttpResponse withStatus(int status, const QByteArray& body = {});
    static HttpResponse redirect(const QUrl& location, int status = 302);
    // 401 with a challenge for HTTP Basic authentication in the realm, one
    // that asks for the login in UTF-8 (charset="UTF-8") where told.
    static HttpResponse unauthorized(const QString& realm, bool asksForUtf8 = false);
    static HttpResponse chunked(const QByteArray& body, int chunkSize);
    // Announces the whole body, sends the first bytes and then nothing more
    // while the connection stays open: a download that only an abort ends.
    static HttpResponse stalled(const QByteArray& body, qsizetype bytesBeforeStall);
    // Announces the whole body, sends the first bytes and closes.
    static HttpResponse droppedMidBody(const QByteArray& body, qsizetype bytesBeforeClose);
    // Reads the request and closes the connection without a byte of answer.
    static HttpResponse closedWithoutAnswer();
    // Reads the request and then sends nothing while the connection stays open.
    static HttpResponse silent();
    // Sends the body slowly: one piece per interval (as chunks when chunked).
    static HttpResponse trickled(const QByteArray& body, int pieceSize, int intervalMs, bool chunked = false);
    // The same from the status line on, so the headers are never all there.
    static HttpResponse trickledFromTheStart(const QByteArray& body, int pieceSize, int intervalMs);
    // 200 with the file's contents, streamed from the file.
    static HttpResponse file(const QString& path);
    // 200 with these bytes and then filler without end, no length announced:
    // a server that would fill the client's disk.
    static HttpResponse endless(const QByteArray& start);

    HttpResponse& withHeader(const QByteArray& name, const QByteArray& value);
};

// The standard reason phrase of a status code ("Found" for 302).
QByteArray reasonPhrase(int status);

} // namespace zentor::test

Q_DECLARE_METATYPE(zentor::test::HttpRequest)
