#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

// The JSON protocol on the standard streams: outgoing messages are objects
// {"data": {...}, "method": "..."} on one line each; replies come back as
// {"reply": {"id": <int>, "text": "..."}}.
namespace zentor::io {

Q_NAMESPACE

enum class MessageType {
    Comment = 0,
    CommentPair = 1,
    CommentPairStringList = 2,
    Input = 3,
    Progress = 4,
    ShutOff = 5,
    CommandRepeatRequest = 6,
    Table = 7,
};
Q_ENUM_NS(MessageType)

enum class InputType {
    Username = 0,
    Password = 1,
    LockedFilesWorkaround = 2,
    LockedFilesWorkaroundReboot = 3,
    AbortEnable = 4,
    AbortDisable = 5,
};
Q_ENUM_NS(InputType)

// The wire texts; a value outside the enumeration ends the process.
QString toString(MessageType type);
QString toString(InputType type);

QJsonObject makeMessage(MessageType type, const QJsonObject& data);

// The table message as QJsonDocument writes makeMessage's object in compact
// form, written directly: a search writes one per package, and building the
// objects first cost more than the rest of it.
QString tableMessageText(const QVector<QPair<QString, QString>>& rows, const QString& title);

// The request id that stands for the front end's abort request.
inline constexpr int abortRequestId = 0;

struct Reply {
    int id = abortRequestId;
    QString text;
};

// A missing "reply" or "id", or an id that is no whole number, reads as the
// abort id; a missing or non-string text as the empty string.
Reply readReply(const QJsonDocument& document);

} // namespace zentor::io
