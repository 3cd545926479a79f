#pragma once

#include "future/zel_future.h"

#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace zentor::io {

// Everything the program says to its user and every question it asks. All
// calls come from the main thread; abortRequested is emitted there too.
//
// A question's future holds the answer as typed or replied, or no value when
// no answer can come. A caller may block on it (answers still arrive while the
// main thread waits) or register a continuation and drop it.
class InputOutput : public QObject {
    Q_OBJECT
public:
    InputOutput() = default;
    ~InputOutput() override = default;

    virtual void printProgress(int percents) = 0;
    virtual void printCommentPair(const QString& first, const QString& second) = 0;
    virtual void printCommentPairStringList(const QString& first, const QVector<QString>& values) = 0;
    virtual void printComment(const QString& text) = 0;
    // Rows in the caller's order.
    virtual void printTable(const QVector<QPair<QString, QString>>& rows, const QString& title) = 0;
    virtual void printWarning(const QString& text) = 0;
    virtual void notifyRebootRequired() = 0;
    // True when the front end will run the same command again.
    virtual bool requestCommandRepeat() = 0;
    // An empty realm is allowed.
    virtual std::unique_ptr<zel_future::Future<QString>> askUsername(const QString& realm) = 0;
    virtual std::unique_ptr<zel_future::Future<QString>> askPassword(const QString& user, const QString& realm) = 0;
    // The answer is one of "t", "terminate", "r", "retry", "a", "abort", "i",
    // "ignore", "p", "postpone" when the user keeps to the menu; with
    // rebootRequired the choice to terminate is not offered.
    virtual std::unique_ptr<zel_future::Future<QString>> askLockedFilesChoice(const QStringList& processes,
                                                                              bool rebootRequired) = 0;
    // Start or stop turning the user's or front end's abort into abortRequested.
    virtual void subscribeAbort() = 0;
    virtual void unsubscribeAbort() = 0;

signals:
    void abortRequested();
};

} // namespace zentor::io
