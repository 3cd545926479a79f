#pragma once

#include "io/input_output.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <deque>
#include <optional>

namespace zentor::test {

// A front end that records every call and answers questions from a script.
//
// Each question takes the next scripted answer: a text, no value (as when the
// person cancels), or "deferred", which leaves the question open until the
// test calls answerOpenQuestion (so continuations and waits can be tested),
// or "after the readiness check", which is open when the caller first asks
// isReady and complete right after (an answer that comes in between).
// A question with no answer left in the script completes without a value.
class FakeInputOutput final : public io::InputOutput {
    Q_OBJECT
public:
    // One recorded call: the operation's name as in the interface and its
    // arguments as texts (numbers in decimal, bools "true"/"false", list
    // items one each, table rows "key=value", a null text "<null>").
    struct Call {
        QString operation;
        QStringList arguments;
        bool operator==(const Call&) const = default;
    };

    void queueAnswer(const QString& answer);
    void queueNoAnswer();
    void queueDeferredAnswer();
    void queueAnswerAfterReadinessCheck(const QString& answer);
    // Completes the oldest deferred question; nullopt completes it without a value.
    void answerOpenQuestion(const std::optional<QString>& answer);
    int openQuestionCount() const { return static_cast<int>(openQuestions.size()); }

    void setCommandRepeatResult(bool result) { commandRepeatResult = result; }
    bool isAbortSubscribed() const { return abortSubscribed; }
    // Emits abortRequested when abort is subscribed, as a real front end does;
    // returns whether it did.
    bool requestAbort();

    const QVector<Call>& calls() const { return recorded; }
    // The operations' names in call order.
    QStringList operations() const;
    // The arguments of every call of one operation, in order.
    QVector<QStringList> argumentsOf(const QString& operation) const;
    void clearCalls() { recorded.clear(); }

    void printProgress(int percents) override;
    void printCommentPair(const QString& first, const QString& second) override;
    void printCommentPairStringList(const QString& first, const QVector<QString>& values) override;
    void printComment(const QString& text) override;
    void printTable(const QVector<QPair<QString, QString>>& rows, const QString& title) override;
    void printWarning(const QString& text) override;
    void notifyRebootRequired() override;
    bool requestCommandRepeat() override;
    std::unique_ptr<zel_future::Future<QString>> askUsername(const QString& realm) override;
    std::unique_ptr<zel_future::Future<QString>> askPassword(const QString& user, const QString& realm) override;
    std::unique_ptr<zel_future::Future<QString>> askLockedFilesChoice(const QStringList& processes,
                                                                      bool rebootRequired) override;
    void subscribeAbort() override;
    void unsubscribeAbort() override;

private:
    struct ScriptedAnswer {
        enum class Timing { AtOnce, Deferred, AfterReadinessCheck };
        Timing timing = Timing::AtOnce;
        std::optional<QString> text;
    };

    void record(const QString& operation, const QStringList& arguments);
    std::unique_ptr<zel_future::Future<QString>> ask();

    QVector<Call> recorded;
    std::deque<ScriptedAnswer> script;
    std::deque<std::unique_ptr<zel_future::Promise<QString>>> openQuestions;
    bool commandRepeatResult = false;
    bool abortSubscribed = false;
};

} // namespace zentor::test
