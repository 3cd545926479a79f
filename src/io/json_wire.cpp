#include "io/json_wire.h"

#include <cmath>
#include <limits>

namespace zentor::io {

QString toString(MessageType type)
{
    switch (type) {
    case MessageType::Comment: return QStringLiteral("comment");
    case MessageType::CommentPair: return QStringLiteral("comment-pair");
    case MessageType::CommentPairStringList: return QStringLiteral("comment-pair-stringlist");
    case MessageType::Input: return QStringLiteral("input");
    case MessageType::Progress: return QStringLiteral("progress");
    case MessageType::ShutOff: return QStringLiteral("shut-off");
    case MessageType::CommandRepeatRequest: return QStringLiteral("command-repeat-request");
    case MessageType::Table: return QStringLiteral("table");
    }
    qFatal("Unknown message type");
}

QString toString(InputType type)
{
    switch (type) {
    case InputType::Username: return QStringLiteral("username");
    case InputType::Password: return QStringLiteral("password");
    case InputType::LockedFilesWorkaround: return QStringLiteral("locked-files-workaround");
    case InputType::LockedFilesWorkaroundReboot: return QStringLiteral("locked-files-workaround-reboot");
    case InputType::AbortEnable: return QStringLiteral("abort-enable");
    case InputType::AbortDisable: return QStringLiteral("abort-disable");
    }
    qFatal("Unknown input type");
}

QJsonObject makeMessage(MessageType type, const QJsonObject& data)
{
    return QJsonObject{{QStringLiteral("method"), toString(type)}, {QStringLiteral("data"), data}};
}

Reply readReply(const QJsonDocument& document)
{
    const QJsonObject reply = document.object().value(QStringLiteral("reply")).toObject();
    const QJsonValue id = reply.value(QStringLiteral("id"));
    const QJsonValue text = reply.value(QStringLiteral("text"));
    Reply result;
    if (id.isDouble()) {
        const double number = id.toDouble();
        if (std::trunc(number) == number && number >= std::numeric_limits<int>::min()
            && number <= std::numeric_limits<int>::max())
            result.id = static_cast<int>(number);
    }
    if (text.isString())
        result.text = text.toString();
    return result;
}

} // namespace zentor::io
