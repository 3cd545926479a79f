/*
 * A scripted front end. Each interface call is first turned into text by record, and every ask
 * operation then takes the oldest entry from the script through ask. Depending on its timing, the
 * returned future is completed at once, left open with its promise queued in openQuestions until
 * answerOpenQuestion, or wrapped in CompletedAfterReadinessCheck. The queue methods and
 * answerOpenQuestion both work first in, first out.
 */
#include "fake_input_output.h"

#include <tuple>

namespace zentor::test {
namespace {

QString shown(const QString& text)
{
    // A null text shows as "<null>", while an empty text stays empty, so the two can be told
    // apart.
    return text.isNull() ? QStringLiteral("<null>") : text;
}

QString shown(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Open when first asked whether it is ready, and complete right after.
class CompletedAfterReadinessCheck final : public zel_future::Future<QString> {
public:
    explicit CompletedAfterReadinessCheck(QString answer) : answer(std::move(answer))
    {
        // A fresh pair whose promise is kept until the first readiness check.
        std::tie(inner, promise) = zel_future::makeFutureAndPromise<QString>();
    }

    void then(std::function<void(std::optional<QString>)> callback) override { inner->then(std::move(callback)); }
    void then(QObject* context, std::function<void(std::optional<QString>)> callback) override
    {
        inner->then(context, std::move(callback));
    }
    void cancel() override { inner->cancel(); }
    // Readiness is read before the promise is completed, so that call reports the state from
    // before the answer and later calls see it ready. Resetting the promise makes sure the value
    // is set only once.
    bool isReady() override
    {
        const bool ready = inner->isReady();
        if (promise) {
            promise->setValue(answer);
            promise.reset();
        }
        return ready;
    }
    const std::optional<QString>& get() override { return inner->get(); }
    std::optional<QString> take() override { return inner->take(); }
    bool waitFor(std::chrono::milliseconds timeout) override { return inner->waitFor(timeout); }

private:
    QString answer;
    std::unique_ptr<zel_future::Future<QString>> inner;
    std::unique_ptr<zel_future::Promise<QString>> promise;
};

} // namespace

void FakeInputOutput::queueAnswer(const QString& answer)
{
    // Appended at the back; ask takes from the front.
    script.push_back({ScriptedAnswer::Timing::AtOnce, answer});
}

void FakeInputOutput::queueNoAnswer()
{
    script.push_back({ScriptedAnswer::Timing::AtOnce, std::nullopt});
}

void FakeInputOutput::queueDeferredAnswer()
{
    script.push_back({ScriptedAnswer::Timing::Deferred, std::nullopt});
}

void FakeInputOutput::queueAnswerAfterReadinessCheck(const QString& answer)
{
    script.push_back({ScriptedAnswer::Timing::AfterReadinessCheck, answer});
}

void FakeInputOutput::answerOpenQuestion(const std::optional<QString>& answer)
{
    // Ends the test run when nothing is open. It takes the front promise, which is the oldest
    // deferred question.
    if (openQuestions.empty())
        qFatal("FakeInputOutput: no open question to answer");
    std::unique_ptr<zel_future::Promise<QString>> promise = std::move(openQuestions.front());
    openQuestions.pop_front();
    if (answer)
        promise->setValue(*answer);
    else
        promise->abandon();
}

bool FakeInputOutput::requestAbort()
{
    // The signal is emitted only while subscribed, and the return value tells the test whether
    // anyone could have heard it.
    if (abortSubscribed)
        emit abortRequested();
    return abortSubscribed;
}

QStringList FakeInputOutput::operations() const
{
    QStringList names;
    for (const Call& call : recorded)
        names.append(call.operation);
    return names;
}

QVector<QStringList> FakeInputOutput::argumentsOf(const QString& operation) const
{
    QVector<QStringList> found;
    for (const Call& call : recorded) {
        // One argument list per matching call, so two calls give two entries.
        if (call.operation == operation)
            found.append(call.arguments);
    }
    return found;
}

void FakeInputOutput::printProgress(int percents)
{
    record(QStringLiteral("printProgress"), {QString::number(percents)});
}

void FakeInputOutput::printCommentPair(const QString& first, const QString& second)
{
    record(QStringLiteral("printCommentPair"), {shown(first), shown(second)});
}

void FakeInputOutput::printCommentPairStringList(const QString& first, const QVector<QString>& values)
{
    QStringList arguments{shown(first)};
    for (const QString& value : values)
        arguments.append(shown(value));
    record(QStringLiteral("printCommentPairStringList"), arguments);
}

void FakeInputOutput::printComment(const QString& text)
{
    record(QStringLiteral("printComment"), {shown(text)});
}

void FakeInputOutput::printTable(const QVector<QPair<QString, QString>>& rows, const QString& title)
{
    QStringList arguments{shown(title)};
    for (const auto& [key, value] : rows)
        arguments.append(key + QLatin1Char('=') + value);
    record(QStringLiteral("printTable"), arguments);
}

void FakeInputOutput::printWarning(const QString& text)
{
    record(QStringLiteral("printWarning"), {shown(text)});
}

void FakeInputOutput::notifyRebootRequired()
{
    record(QStringLiteral("notifyRebootRequired"), {});
}

bool FakeInputOutput::requestCommandRepeat()
{
    record(QStringLiteral("requestCommandRepeat"), {});
    // False unless the test set it.
    return commandRepeatResult;
}

std::unique_ptr<zel_future::Future<QString>> FakeInputOutput::askUsername(const QString& realm)
{
    record(QStringLiteral("askUsername"), {shown(realm)});
    return ask();
}

std::unique_ptr<zel_future::Future<QString>> FakeInputOutput::askPassword(const QString& user, const QString& realm)
{
    record(QStringLiteral("askPassword"), {shown(user), shown(realm)});
    return ask();
}

std::unique_ptr<zel_future::Future<QString>> FakeInputOutput::askLockedFilesChoice(const QStringList& processes,
                                                                                   bool rebootRequired)
{
    // The flag comes first, followed by one argument per process.
    record(QStringLiteral("askLockedFilesChoice"), QStringList{shown(rebootRequired)} + processes);
    return ask();
}

void FakeInputOutput::subscribeAbort()
{
    record(QStringLiteral("subscribeAbort"), {});
    abortSubscribed = true;
}

void FakeInputOutput::unsubscribeAbort()
{
    record(QStringLiteral("unsubscribeAbort"), {});
    abortSubscribed = false;
}

void FakeInputOutput::record(const QString& operation, const QStringList& arguments)
{
    recorded.append({operation, arguments});
}

std::unique_ptr<zel_future::Future<QString>> FakeInputOutput::ask()
{
    // An empty script acts as a default entry: AtOnce with no text, so the question is abandoned.
    const ScriptedAnswer answer = script.empty() ? ScriptedAnswer{} : script.front();
    if (!script.empty())
        script.pop_front();
    if (answer.timing == ScriptedAnswer::Timing::AfterReadinessCheck)
        return std::make_unique<CompletedAfterReadinessCheck>(*answer.text);
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    if (answer.timing == ScriptedAnswer::Timing::Deferred)
        openQuestions.push_back(std::move(promise));
    else if (answer.text)
        promise->setValue(*answer.text);
    else
        promise->abandon();
    // A structured binding is not moved implicitly on return, so std::move is needed for the
    // unique_ptr.
    return std::move(future);
}

} // namespace zentor::test
