/*
 * Speaks the JSON line protocol with a front end over standard input and output. Each message goes
 * out as one compact line under outputMutex and, when dumping is on, also into the dump log.
 * Questions get increasing ids. A reader thread started in the constructor reads lines, assembles
 * documents and hands replies to the promises kept in pendingReplies. Replies that arrive before
 * their question wait in earlyReplies. The reader's shared state lives under stateMutex, and
 * inputCondition wakes the reader for a notifier signal, an open question or a stop. Abort replies
 * carry abortRequestId and reach abortRequested through a queued call on the main thread.
 */
#include "io/json_io.h"

#include "future/published_work.h"
#include "io/console_abort_forwarding.h"
#include "io/input_notifier.h"
#include "io/io_logging.h"
#include "io/question_prompts.h"
#include "io/standard_streams.h"

#include <QJsonArray>

namespace zentor::io {
namespace {

const QString maskedText = QStringLiteral("********");

// Replaces reply.text with the mask when it is present. A document without that field comes back
// unchanged.
QJsonDocument withMaskedText(const QJsonDocument& document)
{
    QJsonObject root = document.object();
    QJsonObject reply = root.value(QStringLiteral("reply")).toObject();
    if (!reply.contains(QStringLiteral("text")))
        return document;
    reply.insert(QStringLiteral("text"), maskedText);
    root.insert(QStringLiteral("reply"), reply);
    return QJsonDocument(root);
}

// Arms the global notifier for one more readyRead. Once the notifier has been destroyed with the
// application, this does nothing.
void armInputNotifier()
{
    if (::io::InputNotifier* notifier = ::io::inputNotifier())
        notifier->enable();
}

} // namespace

JsonIo::JsonIo(const JsonIoConfig& config)
{
    qCDebug(ioLog) << "JSON IO created.";
    // readyRead reaches onReadyRead, which only flags the input and wakes the reader thread.
    if (::io::InputNotifier* notifier = ::io::inputNotifier())
        connect(notifier, &::io::InputNotifier::readyRead, this, &JsonIo::onReadyRead);
    if (config.dumpInputOutput && !config.logBaseDirectory.isEmpty()) {
        dumpLog = std::make_unique<JsonDumpLog>(config.logBaseDirectory, QDateTime::currentDateTime());
        // A log that could not be opened is dropped, so every later dump only has to check whether
        // dumpLog is set.
        if (!dumpLog->isOpen())
            dumpLog.reset();
    }
    // Started last, once dumpLog and the connection are in place, because readLoop uses them from
    // its own thread.
    readerThread = std::thread([this] { readLoop(); });
}

JsonIo::~JsonIo()
{
    qCDebug(ioLog) << "JSON IO destroying...";
    {
        std::lock_guard lock(stateMutex);
        // Set under stateMutex so that the reader's wait predicate is sure to see it.
        stopRequested = true;
    }
    inputCondition.notify_all();
    // Wakes a readLine that is blocked on standard input, not just a reader waiting on the
    // condition.
    stopWake.wake();
    // After the join, the reader no longer touches earlyReplies, so the loop below reads it
    // without the lock.
    readerThread.join();
    // Replies whose question never came.
    for (const auto& [id, early] : earlyReplies) {
        dumpReceived(early.document, id);
        qCWarning(ioLog) << "Received reply for unrequested id:" << id;
    }
    qCDebug(ioLog) << "JSON IO destroyed.";
}

void JsonIo::printProgress(int percents)
{
    // A repeated percentage is dropped. For example, 40 followed by 40 sends one progress message.
    if (lastProgress == percents)
        return;
    lastProgress = percents;
    writeMessage(makeMessage(MessageType::Progress, {{QStringLiteral("percents"), percents}}));
}

void JsonIo::printCommentPair(const QString& first, const QString& second)
{
    writeMessage(makeMessage(MessageType::CommentPair,
                             {{QStringLiteral("first"), first}, {QStringLiteral("second"), second}}));
}

void JsonIo::printCommentPairStringList(const QString& first, const QVector<QString>& values)
{
    writeMessage(makeMessage(
        MessageType::CommentPairStringList,
        {{QStringLiteral("first"), first}, {QStringLiteral("second"), QJsonArray::fromStringList(values.toList())}}));
}

void JsonIo::printComment(const QString& text)
{
    writeComment(text, false);
}

void JsonIo::printTable(const QVector<QPair<QString, QString>>& rows, const QString& title)
{
    const QString text = tableMessageText(rows, title);
    // The table text is already JSON, so it is parsed back only for the dump; the line itself goes
    // out exactly as built.
    if (dumpLog)
        dumpLog->dump(QJsonDocument::fromJson(text.toUtf8()), false);
    std::lock_guard lock(outputMutex);
    ::io::stdOut() << text << Qt::endl;
}

void JsonIo::printWarning(const QString& text)
{
    writeComment(text, true);
}

void JsonIo::notifyRebootRequired()
{
    writeMessage(makeMessage(MessageType::ShutOff, {}));
}

bool JsonIo::requestCommandRepeat()
{
    writeMessage(makeMessage(MessageType::CommandRepeatRequest, {}));
    // The repeat request is always sent and true always returned.
    return true;
}

std::unique_ptr<zel_future::Future<QString>> JsonIo::askUsername(const QString& realm)
{
    return requestInput(usernamePrompt(realm), InputType::Username);
}

std::unique_ptr<zel_future::Future<QString>> JsonIo::askPassword(const QString& user, const QString& realm)
{
    return requestInput(passwordPrompt(user, realm), InputType::Password);
}

std::unique_ptr<zel_future::Future<QString>> JsonIo::askLockedFilesChoice(const QStringList& processes,
                                                                          bool rebootRequired)
{
    // The process names travel as the prompt, joined with ';', so "a" and "b" become "a;b".
    // rebootRequired picks which input type is sent.
    return requestInput(processes.join(QLatin1Char(';')), rebootRequired ? InputType::LockedFilesWorkaroundReboot
                                                                          : InputType::LockedFilesWorkaround);
}

void JsonIo::subscribeAbort()
{
    if (abortSubscribed) {
        qCWarning(ioLog) << "JSON IO is already subscribed to abort notification.";
        return;
    }
    // With a terminal on stdout, Ctrl-C aborts. Otherwise the front end is told by an AbortEnable
    // message, its abort reply comes on standard input, and the notifier is armed for it.
    if (::io::isStdoutTerminal()) {
        forwardConsoleAbort(*this, true);
        qCDebug(ioLog) << "JSON IO subscribed to terminal abort notification.";
    } else {
        writeAbortSwitch(InputType::AbortEnable);
        armInputNotifier();
        qCDebug(ioLog) << "JSON IO subscribed to stdin abort notification.";
    }
    abortSubscribed = true;
}

void JsonIo::unsubscribeAbort()
{
    if (!abortSubscribed) {
        qCWarning(ioLog) << "JSON IO is not subscribed to abort notification.";
        return;
    }
    // Cleared before anything else, so an abort reply handled meanwhile finds the subscription off
    // and is ignored.
    abortSubscribed = false;
    if (::io::isStdoutTerminal()) {
        forwardConsoleAbort(*this, false);
        qCDebug(ioLog) << "JSON IO unsubscribed from terminal abort notification.";
    } else {
        if (::io::InputNotifier* notifier = ::io::inputNotifier())
            notifier->disable();
        writeAbortSwitch(InputType::AbortDisable);
        qCDebug(ioLog) << "JSON IO unsubscribed from stdin abort notification.";
    }
}

void JsonIo::writeMessage(const QJsonObject& message)
{
    // Compact JSON holds no line breaks, so each message takes exactly one output line.
    const QJsonDocument document(message);
    if (dumpLog)
        dumpLog->dump(document, false);
    std::lock_guard lock(outputMutex);
    ::io::stdOut() << document.toJson(QJsonDocument::Compact) << Qt::endl;
}

void JsonIo::writeComment(const QString& text, bool warning)
{
    writeMessage(makeMessage(MessageType::Comment, {{QStringLiteral("comment"), text},
                                                    {QStringLiteral("severity"), warning ? QStringLiteral("warning")
                                                                                         : QStringLiteral("comment")}}));
}

void JsonIo::writeAbortSwitch(InputType type)
{
    // A reply carrying abortRequestId is treated as an abort, never as the answer to a question.
    writeMessage(makeMessage(MessageType::Input, {{QStringLiteral("id"), abortRequestId},
                                                  {QStringLiteral("type"), toString(type)}}));
}

// The promise is registered and the notifier armed before the question goes
// out, so a reply always finds its question; a reply that came even earlier
// answers it at once.
std::unique_ptr<zel_future::Future<QString>> JsonIo::requestInput(const QString& prompt, InputType type)
{
    // Ids grow by one per question. askedRequestId then holds the newest, which onReply uses to
    // tell early replies from stale ones.
    const int id = ++lastRequestId;
    const QJsonObject message = makeMessage(
        MessageType::Input,
        {{QStringLiteral("id"), id}, {QStringLiteral("prompt"), prompt}, {QStringLiteral("type"), toString(type)}});
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    std::optional<EarlyReply> early;
    bool answerable = false;
    {
        std::lock_guard lock(stateMutex);
        askedRequestId = id;
        askedQuestions.emplace(id, type);
        // A reply already kept for this id answers at once, instead of a promise being registered.
        if (const auto found = earlyReplies.find(id); found != earlyReplies.end()) {
            early = std::move(found->second);
            earlyReplies.erase(found);
        } else {
            // Once the reader has finished, the promise is not registered, and it is abandoned
            // below.
            answerable = !readerFinished;
            if (answerable)
                pendingReplies.emplace(id, std::move(*promise));
        }
    }
    if (answerable) {
        // Wakes the reader, whose predicate now sees an open question, and arms the notifier for
        // the reply.
        inputCondition.notify_all();
        armInputNotifier();
    }
    writeMessage(message);
    if (early) {
        dumpReceived(early->document, id);
        // Set outside stateMutex, as in onReply, since a continuation may run right here.
        promise->setValue(early->text);
    } else if (!answerable) {
        promise->abandon(); // no reply can be read any more
    }
    return std::move(future);
}

void JsonIo::onReadyRead()
{
    qCDebug(ioLog) << "Received ready read notification.";
    {
        std::lock_guard lock(stateMutex);
        inputReady = true;
    }
    inputCondition.notify_all();
}

// Reads a line when the notifier announced input or, so that nobody waits on
// the main thread's event loop, whenever a question is open. It only reads
// what standard input already holds, so a stop request always gets through.
void JsonIo::readLoop()
{
    JsonReplyAssembler assembler;
    while (true) {
        {
            std::unique_lock lock(stateMutex);
            // Clearing inputReady means one notice allows one read; an open question keeps the
            // reader reading without any notice.
            inputCondition.wait(lock, [this] { return stopRequested || inputReady || !pendingReplies.empty(); });
            if (stopRequested)
                break;
            inputReady = false;
        }
        qCDebug(ioLog) << "Buffer before:" << assembler.bufferedSize();
        const ::io::StandardInput::LineResult read = ::io::stdIn().readLine(stopWake.readFd());
        // An interrupted read, such as one woken by stopWake, goes back to the wait, where
        // stopRequested ends the loop.
        if (read.status == ::io::StandardInput::LineStatus::Interrupted)
            continue;
        // At the end of standard input the loop stops, and finishReading completes every open
        // question without a value.
        if (read.status == ::io::StandardInput::LineStatus::End)
            break;
        const QByteArray line = read.line.toUtf8();
        qCDebug(ioLog) << "Buffer after:" << assembler.bufferedSize() + line.size();
        // One line may complete none, one or several documents; the assembler keeps any remainder
        // for later lines.
        for (const QJsonDocument& document : assembler.addLine(line))
            handleDocument(document);
    }
    finishReading();
    qCDebug(ioLog) << "JSON input thread finished.";
}

void JsonIo::handleDocument(const QJsonDocument& document)
{
    const Reply reply = readReply(document);
    // An abort reply is dumped masked, because askedQuestions holds no abort id.
    if (reply.id == abortRequestId) {
        dumpReceived(document, reply.id);
        onAbortReply();
    } else {
        onReply(reply.id, reply.text, document);
    }
}

// A reply for a question that is not asked yet is kept for it: a front end
// may write its answers before it sees the questions, and a notice of input
// may come while no question is open.
void JsonIo::onReply(int id, const QString& text, const QJsonDocument& document)
{
    std::optional<zel_future::Promise<QString>> promise;
    bool early = false;
    {
        std::lock_guard lock(stateMutex);
        if (const auto pending = pendingReplies.find(id); pending != pendingReplies.end()) {
            promise.emplace(std::move(pending->second));
            pendingReplies.erase(pending);
        } else if (id > askedRequestId && !earlyReplies.contains(id)) {
            earlyReplies.emplace(id, EarlyReply{text, document});
            early = true;
        }
        // Re-armed after a matched or kept reply only while more input is expected: an abort
        // subscription or another open question.
        if ((promise || early) && (abortSubscribed || !pendingReplies.empty()))
            armInputNotifier();
    }
    if (early) {
        qCDebug(ioLog) << "Keeping the reply for" << id << "until its question is asked.";
        return;
    }
    dumpReceived(document, id);
    if (!promise) {
        qCWarning(ioLog) << "Received reply for unrequested id:" << id;
        return;
    }
    // Outside the lock: a continuation without context runs right here.
    promise->setValue(text);
}

void JsonIo::onAbortReply()
{
    // Checked here on the reader thread and again in the queued call, because unsubscribeAbort may
    // run on the main thread in between.
    if (!abortSubscribed) {
        qCWarning(ioLog) << "JSON IO is not subscribed to abort, reply is not expected.";
        return;
    }
    qCDebug(ioLog) << "Dispatching abort notification...";
    QMetaObject::invokeMethod(
        this,
        zel_future::published([this] {
            if (!abortSubscribed) {
                qCWarning(ioLog) << "JSON IO is not subscribed to abort, ignoring notification.";
                return;
            }
            // Unsubscribing first means a later abort reply is ignored, so abortRequested fires
            // once per subscription.
            unsubscribeAbort();
            emit abortRequested();
        }),
        Qt::QueuedConnection);
}

// Nothing can answer the open questions any more: complete them without a value.
void JsonIo::finishReading()
{
    std::map<int, zel_future::Promise<QString>> abandoned;
    {
        std::lock_guard lock(stateMutex);
        readerFinished = true;
        // Swapped out under the lock and cleared after it is released, so whatever completing
        // these promises runs does not run under stateMutex.
        abandoned.swap(pendingReplies);
    }
    abandoned.clear();
}

// A reply that answers no question asked (an id never asked, the abort id
// that any reply without a readable id stands for) may hold anything, a
// password meant for another question among it: only what answers a
// question other than a password is kept as it came.
QJsonDocument JsonIo::maskedForDump(const QJsonDocument& document, int id)
{
    {
        std::lock_guard lock(stateMutex);
        const auto asked = askedQuestions.find(id);
        // Kept as is only for an asked question that is not a password. An answer to askUsername
        // is logged plainly, while one to askPassword is masked.
        if (asked != askedQuestions.end() && asked->second != InputType::Password)
            return document;
    }
    return withMaskedText(document);
}

void JsonIo::dumpReceived(const QJsonDocument& document, int id)
{
    if (dumpLog)
        dumpLog->dump(maskedForDump(document, id), true);
}

} // namespace zentor::io
