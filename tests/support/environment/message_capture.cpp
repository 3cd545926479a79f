/*
 * Collects the process's Qt messages in one module-wide list. The constructor empties the list,
 * switches on zentor debug output and installs captureMessage in front of the handler it replaces;
 * the destructor puts both settings back. Every query copies the list under the lock and filters
 * the copy.
 */
#include "message_capture.h"

#include <QLoggingCategory>
#include <mutex>

namespace {

std::mutex capturedMutex;
std::vector<MessageCapture::Message> captured; // guarded by capturedMutex
QtMessageHandler previousHandler = nullptr;

// Logging may come from any thread, so the list is changed only under the mutex. The lock is
// released before forwarding, so the earlier handler never runs while other threads wait for the
// list.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        const std::lock_guard lock(capturedMutex);
        captured.push_back({type, QString::fromLatin1(context.category), text});
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

MessageCapture::MessageCapture()
{
    {
        const std::lock_guard lock(capturedMutex);
        // The list lives at namespace scope and outlives each capture, so earlier captures'
        // messages are dropped here.
        captured.clear();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("zentor.*.debug=true"));
    // The returned handler is kept both for forwarding and for the destructor to reinstall.
    previousHandler = qInstallMessageHandler(captureMessage);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previousHandler);
    QLoggingCategory::setFilterRules(QString());
}

std::vector<MessageCapture::Message> MessageCapture::messages() const
{
    const std::lock_guard lock(capturedMutex);
    // A copy, so callers can loop over it without holding the lock while new messages arrive.
    return captured;
}

QStringList MessageCapture::texts() const
{
    QStringList texts;
    for (const Message& message : messages())
        texts.append(message.text);
    return texts;
}

QStringList MessageCapture::texts(QtMsgType type) const
{
    QStringList texts;
    for (const Message& message : messages()) {
        if (message.type == type)
            texts.append(message.text);
    }
    return texts;
}

QStringList MessageCapture::texts(QtMsgType type, const QString& category) const
{
    QStringList texts;
    for (const Message& message : messages()) {
        if (message.type == type && message.category == category)
            texts.append(message.text);
    }
    return texts;
}

// Matches a substring, not the whole text.
bool MessageCapture::contains(QtMsgType type, const QString& text) const
{
    for (const Message& message : messages()) {
        if (message.type == type && message.text.contains(text))
            return true;
    }
    return false;
}

bool MessageCapture::contains(const QString& text) const
{
    for (const Message& message : messages()) {
        if (message.text.contains(text))
            return true;
    }
    return false;
}
