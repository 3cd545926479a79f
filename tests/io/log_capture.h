#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QStringList>

// Collects the messages logged while it lives, with debug output of the
// program's categories turned on; `logged` lets a test wait for one.
class LogCapture : public QObject {
    Q_OBJECT
public:
    LogCapture()
    {
        current() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("zentor.*.debug=true"));
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            current()->messages.append(text);
            emit current()->logged(text);
        });
    }
    ~LogCapture() override
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }

    int count(const QString& text) const { return messages.count(text); }
    const QStringList& all() const { return messages; }

signals:
    void logged(const QString& text);

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }

    QStringList messages;
    QtMessageHandler previous = nullptr;
};
