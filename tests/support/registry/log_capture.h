#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace zentor::testing {

// Records every message logged while it lives, debug messages of the
// "zentor.*" categories included. One capture at a time.
class LogCapture {
public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Texts of the messages of one type, in order.
    QStringList texts(QtMsgType type) const;
    // Whether a message of that type contains the fragment.
    bool contains(QtMsgType type, const QString& fragment) const;

    std::vector<Entry> entries;

private:
    QtMessageHandler previous;
};

} // namespace zentor::testing
