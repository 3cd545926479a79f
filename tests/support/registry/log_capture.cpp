/*
 * Routes Qt's messages into the live LogCapture through one file-level pointer, current, which the
 * free handler record appends to. The constructor installs that handler and enables debug output
 * of the zentor categories; the destructor restores the previous handler and clears the rules.
 * Only one capture can be current, so captures must not overlap.
 */
#include "log_capture.h"

#include <QLoggingCategory>

namespace zentor::testing {

namespace {

LogCapture* current = nullptr;

void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Messages arriving when no capture is current are dropped.
    if (current)
        current->entries.push_back({type, QString::fromUtf8(context.category), text});
}

} // namespace

LogCapture::LogCapture()
{
    current = this;
    // The handler that was installed before is kept, so the destructor can put it back.
    previous = qInstallMessageHandler(record);
    QLoggingCategory::setFilterRules(QStringLiteral("zentor.*.debug=true"));
}

LogCapture::~LogCapture()
{
    // An empty rule string drops the rule that the constructor set.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    current = nullptr;
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList result;
    for (const Entry& entry : entries) {
        if (entry.type == type)
            result << entry.text;
    }
    return result;
}

bool LogCapture::contains(QtMsgType type, const QString& fragment) const
{
    for (const Entry& entry : entries) {
        if (entry.type == type && entry.text.contains(fragment))
            return true;
    }
    return false;
}

} // namespace zentor::testing
