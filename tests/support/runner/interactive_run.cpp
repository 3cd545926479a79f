/*
 * Drives a running program through its standard streams, as a front end or a user would. Output is
 * appended to unread, and take moves bytes from its front to taken, so taken holds everything
 * consumed and finish can return the full output. Every line, text and message wait goes through
 * waitUntil, which reads until a predicate on unread holds, the program ends, or the wait limit
 * passes. Replies go to standard input as compact JSON lines. Sanitizer reports are checked once,
 * in finish or else in the destructor.
 */
#include "runner/interactive_run.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include <csignal>

namespace zentor::support {
namespace {

// Generous: a wait this long means a hung program, not a slow one.
constexpr int waitLimitMs = 60'000;
// finish allows twice the per-wait limit for the program to end.
constexpr int finishLimitMs = 120'000;

// Nothing for a missing line or for JSON that is not an object, e.g. "[1]" or plain text.
std::optional<QJsonObject> jsonObject(const std::optional<QString>& line)
{
    if (!line)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(line->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

InteractiveRun::InteractiveRun(std::unique_ptr<QProcess> process, SanitizerReports reportsBeforeStart)
    : sanitizerReports(std::move(reportsBeforeStart)), process(std::move(process)),
      started(this->process->waitForStarted())
{
}

InteractiveRun::~InteractiveRun()
{
    // A program still running is killed and waited for before the QProcess is destroyed.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
    }
    if (!sanitizerReportsChecked)
        sanitizerReports.check();
}

bool InteractiveRun::waitUntil(const std::function<bool(const QByteArray&)>& ready)
{
    // Each wait has a deadline of its own, starting when the wait is called.
    const QDeadlineTimer deadline(waitLimitMs);
    for (;;) {
        unread += process->readAllStandardOutput();
        // The predicate is checked before the state, so output already read is still served after
        // the program has ended.
        if (ready(unread))
            return true;
        if (!started || process->state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // After the program's end the last bytes are read on the next pass.
        process->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

QByteArray InteractiveRun::take(qsizetype size)
{
    const QByteArray head = unread.left(size);
    unread.remove(0, size);
    taken += head;
    return head;
}

std::optional<QString> InteractiveRun::nextLine()
{
    if (!waitUntil([](const QByteArray& bytes) { return bytes.contains('\n'); }))
        return std::nullopt;
    // Takes through the newline and then drops it: unread "ok\nnext" gives "ok" and leaves "next".
    QByteArray line = take(unread.indexOf('\n') + 1);
    line.chop(1);
    return QString::fromUtf8(line);
}

std::optional<QString> InteractiveRun::waitForLine(const std::function<bool(const QString&)>& matches)
{
    for (;;) {
        const std::optional<QString> line = nextLine();
        if (!line || matches(*line))
            return line;
    }
}

std::optional<QString> InteractiveRun::waitForText(const QString& text)
{
    const QByteArray wanted = text.toUtf8();
    if (!waitUntil([&](const QByteArray& bytes) { return bytes.contains(wanted); }))
        return std::nullopt;
    // Returns everything before the text as well as the text itself.
    return QString::fromUtf8(take(unread.indexOf(wanted) + wanted.size()));
}

std::optional<QJsonObject> InteractiveRun::nextMessage()
{
    return jsonObject(nextLine());
}

std::optional<QJsonObject> InteractiveRun::waitForMessage(const std::function<bool(const QJsonObject&)>& matches)
{
    for (;;) {
        const std::optional<QString> line = nextLine();
        if (!line)
            return std::nullopt;
        // Lines that are not JSON objects are consumed and skipped.
        const std::optional<QJsonObject> message = jsonObject(line);
        if (message && matches(*message))
            return message;
    }
}

std::optional<QJsonObject> InteractiveRun::waitForMethod(const QString& method)
{
    return waitForMessage([&](const QJsonObject& message) { return message.value("method") == method; });
}

std::optional<QJsonObject> InteractiveRun::waitForInput(const QString& type)
{
    return waitForMessage([&](const QJsonObject& message) {
        return message.value("method") == "input" && message.value("data").toObject().value("type") == type;
    });
}

void InteractiveRun::reply(int id, const QString& text)
{
    // E.g. reply(7, "abort") writes {"reply":{"id":7,"text":"abort"}} and a newline; compact JSON
    // has no line breaks, so each reply is one line.
    const QJsonObject reply{{"reply", QJsonObject{{"id", id}, {"text", text}}}};
    write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
}

bool InteractiveRun::answerInput(const QString& type, const QString& text)
{
    const std::optional<QJsonObject> question = waitForInput(type);
    if (question)
        reply(question->value("data").toObject().value("id").toInt(), text);
    return question.has_value();
}

void InteractiveRun::requestAbort()
{
    reply(0, QString());
}

void InteractiveRun::write(const QByteArray& bytes)
{
    process->write(bytes);
    // Blocks until the bytes are handed over or the wait limit passes.
    process->waitForBytesWritten(waitLimitMs);
}

void InteractiveRun::closeInput()
{
    process->closeWriteChannel();
}

void InteractiveRun::interrupt()
{
    if (process->state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process->processId()), SIGINT);
}

qint64 InteractiveRun::processId() const
{
    return process->processId();
}

bool InteractiveRun::stillRunsAfter(int milliseconds)
{
    // waitForFinished also returns false when the program is not running, so the state check
    // separates a timeout from an earlier end.
    return started && !process->waitForFinished(milliseconds) && process->state() != QProcess::NotRunning;
}

RunResult InteractiveRun::finish()
{
    RunResult result;
    if (!started) {
        result.crashed = true;
        result.standardError = process->errorString();
        return result;
    }
    // A timed-out program is killed and counted as crashed.
    if (!process->waitForFinished(finishLimitMs) && process->state() != QProcess::NotRunning) {
        result.timedOut = true;
        process->kill();
        process->waitForFinished();
    }
    result.crashed = result.timedOut || process->exitStatus() == QProcess::CrashExit;
    result.exitCode = process->exitCode();
    // Remaining unread bytes and any still buffered in the process are added, so the output
    // includes the lines taken before.
    take(unread.size());
    taken += process->readAllStandardOutput();
    result.standardOutput = QString::fromUtf8(taken);
    result.standardError = QString::fromUtf8(process->readAllStandardError());
    sanitizerReports.check();
    // Marks the reports as checked, so the destructor does not check them again.
    sanitizerReportsChecked = true;
    return result;
}

} // namespace zentor::support
