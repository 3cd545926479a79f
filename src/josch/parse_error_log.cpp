/*
 * Keeps the error list of one parse and turns JSON syntax failures into errors that carry a line
 * number.
 */
#include "josch/parse_error_log.h"

#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace zentor::josch {

void ParseErrorLog::start(const QString& newSource)
{
    errors.clear();
    source = newSource;
    line.reset();
}

bool ParseErrorLog::addError(const QString& message)
{
    // With locations off, the source and the line are dropped from the record.
    if (reportLocation)
        errors.push_back(ParseError{message, source, line});
    else
        errors.push_back(ParseError{message, QString(), std::nullopt});
    return errorMode == ErrorMode::StopAtFirst;
}

ObjectSchema::ErrorCallback ParseErrorLog::schemaCallback()
{
    // The callback holds a pointer to this log, so the log must outlive every use of the callback.
    return [this](const QString& message) { return addError(message); };
}

std::optional<QJsonDocument> ParseErrorLog::readDocument(const QByteArray& bytes)
{
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (!document.isNull())
        return document;
    const int offset = qBound(0, parseError.offset, bytes.size());
    line = static_cast<qint32>(bytes.left(offset).count('\n')) + 1;
    addError(QStringLiteral("Failed to parse as JSON: ") + parseError.errorString());
    return std::nullopt;
}

qint32 toInt32(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // A fraction or a value outside the 32-bit range gives 0: 3.0 gives 3, while 2.5 and 3e9 both
    // give 0.
    if (std::trunc(number) != number || number < std::numeric_limits<qint32>::min()
        || number > std::numeric_limits<qint32>::max())
        return 0;
    return static_cast<qint32>(number);
}

} // namespace zentor::josch
