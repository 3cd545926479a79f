/*
 * Builds the outgoing messages of the JSON protocol and reads the replies. toString gives each
 * enumerator its wire text, and makeMessage wraps method and data in one object. tableMessageText
 * writes that same shape directly as text, with appendJsonString escaping strings the way
 * QJsonDocument does, so both paths give the same bytes. readReply takes id and text out of a
 * reply document, falling back to the abort id and an empty text.
 */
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
    // QJsonObject keeps its keys sorted, so the compact text has data before method;
    // tableMessageText copies that order.
    return QJsonObject{{QStringLiteral("method"), toString(type)}, {QStringLiteral("data"), data}};
}

namespace {

// A JSON string as QJsonDocument writes it: quote, backslash and the control
// characters escaped (\b, \f, \n, \r, \t or \u00xx), a surrogate without
// its partner as \uxxxx, everything else as it is.
void appendJsonString(QString& out, const QString& text)
{
    static const char hexDigits[] = "0123456789abcdef";
    const auto appendEscape = [&out](char16_t unit) {
        out += QLatin1String("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QLatin1Char(hexDigits[(unit >> shift) & 0xf]);
    };
    out += QLatin1Char('"');
    const qsizetype length = text.size();
    for (qsizetype index = 0; index < length; ++index) {
        const char16_t unit = text.at(index).unicode();
        // The short escapes come first; continue skips the checks below for them.
        switch (unit) {
        case u'"': out += QLatin1String("\\\""); continue;
        case u'\\': out += QLatin1String("\\\\"); continue;
        case u'\b': out += QLatin1String("\\b"); continue;
        case u'\f': out += QLatin1String("\\f"); continue;
        case u'\n': out += QLatin1String("\\n"); continue;
        case u'\r': out += QLatin1String("\\r"); continue;
        case u'\t': out += QLatin1String("\\t"); continue;
        default: break;
        }
        if (unit < 0x20) {
            appendEscape(unit);
        } else if (QChar::isHighSurrogate(unit) && index + 1 < length && text.at(index + 1).isLowSurrogate()) {
            out += text.at(index);
            out += text.at(++index);
        } else if (QChar::isSurrogate(unit)) {
            appendEscape(unit);
        } else {
            out += text.at(index);
        }
    }
    out += QLatin1Char('"');
}

} // namespace

QString tableMessageText(const QVector<QPair<QString, QString>>& rows, const QString& title)
{
    // Members in the order of their names: data before method, table before
    // title, key before value.
    QString text = QStringLiteral("{\"data\":{\"table\":[");
    // Commas go only between rows; no rows give "table":[]. One row ("a", "b") titled "t" yields
    // {"data":{"table":[{"key":"a","value":"b"}],"title":"t"},"method":"table"}.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (row > 0)
            text += QLatin1Char(',');
        text += QLatin1String("{\"key\":");
        appendJsonString(text, rows.at(row).first);
        text += QLatin1String(",\"value\":");
        appendJsonString(text, rows.at(row).second);
        text += QLatin1Char('}');
    }
    text += QLatin1String("],\"title\":");
    appendJsonString(text, title);
    text += QLatin1String("},\"method\":\"") + toString(MessageType::Table) + QLatin1String("\"}");
    return text;
}

Reply readReply(const QJsonDocument& document)
{
    // A missing "reply" or one that is no object gives an empty object, whose lookups are
    // undefined, so the defaults in Reply stay.
    const QJsonObject reply = document.object().value(QStringLiteral("reply")).toObject();
    const QJsonValue id = reply.value(QStringLiteral("id"));
    const QJsonValue text = reply.value(QStringLiteral("text"));
    Reply result;
    if (id.isDouble()) {
        const double number = id.toDouble();
        // JSON numbers arrive as doubles; only whole values in int range are taken, so 7.0 gives 7
        // while 7.5 or 3e10 leave the abort id.
        if (std::trunc(number) == number && number >= std::numeric_limits<int>::min()
            && number <= std::numeric_limits<int>::max())
            result.id = static_cast<int>(number);
    }
    // A text of another JSON type, such as a number, leaves the empty string.
    if (text.isString())
        result.text = text.toString();
    return result;
}

} // namespace zentor::io
