#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

// Records the Qt messages of the process while it lives, with the debug
// messages of every "zentor" category switched on. Messages still reach the
// handler that was installed before it.
class MessageCapture {
public:
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };

    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::vector<Message> messages() const;
    // The texts of all messages, in order.
    QStringList texts() const;
    // The texts of the messages of one type, in order.
    QStringList texts(QtMsgType type) const;
    // The texts of the messages of one type in one category, in order.
    QStringList texts(QtMsgType type, const QString& category) const;
    // Whether a message of the type holds the text.
    bool contains(QtMsgType type, const QString& text) const;
    // Whether any message holds the text.
    bool contains(const QString& text) const;
};
