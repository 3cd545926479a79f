#pragma once

#include "io/input_output.h"
#include "io/json_dump_log.h"
#include "io/json_io_config.h"
#include "io/json_reply_assembler.h"
#include "io/json_wire.h"
#include "platform/wake_pipe.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zentor::io {

// The front end for a front-end process: one JSON message per line on stdout,
// replies as JSON lines on stdin, read by a thread of our own that completes
// the questions' futures. A reply reaches its future even while the main
// thread blocks on it. A reply that comes before its question (a front end
// may write its answers ahead) waits for the question. When standard input
// ends, every open question and every later one that no reply waits for
// completes without a value.
class JsonIo final : public InputOutput {
    Q_OBJECT
public:
    explicit JsonIo(const JsonIoConfig& config);
    ~JsonIo() override;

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
    void writeMessage(const QJsonObject& message);
    void writeComment(const QString& text, bool warning);
    void writeAbortSwitch(InputType type);
    std::unique_ptr<zel_future::Future<QString>> requestInput(const QString& prompt, InputType type);
    void onReadyRead();

    // The reader side, on readerThread.
    void readLoop();
    void handleDocument(const QJsonDocument& document);
    void onReply(int id, const QString& text, const QJsonDocument& document);
    void onAbortReply();
    void finishReading();
    QJsonDocument maskedForDump(const QJsonDocument& document, int id);
    void dumpReceived(const QJsonDocument& document, int id);

    // A reply read before its question was asked.
    struct EarlyReply {
        QString text;
        QJsonDocument document; // dumped once its question exists
    };

    std::thread readerThread;
    bool stopRequested = false;  // guarded by stateMutex
    bool inputReady = false;     // guarded by stateMutex
    bool readerFinished = false; // guarded by stateMutex; no reply will be read any more
    std::mutex stateMutex;
    std::condition_variable inputCondition;
    std::atomic<bool> abortSubscribed{false};
    int lastRequestId = 1042; // main thread only
    // The percentage last sent: a message that repeats it tells the front end
    // nothing, and a long list would send thousands. Main thread only.
    std::optional<int> lastProgress;
    int askedRequestId = 1042; // guarded by stateMutex; the id of the latest question asked
    std::map<int, zel_future::Promise<QString>> pendingReplies; // guarded by stateMutex
    std::map<int, EarlyReply> earlyReplies; // guarded by stateMutex; by the id of a question not asked yet
    // guarded by stateMutex; every question asked, by its id: the dump keeps
    // the text of a reply only where it answers one of them that is no password
    std::map<int, InputType> askedQuestions;
    std::unique_ptr<JsonDumpLog> dumpLog;
    std::mutex outputMutex; // one message at a time on stdout
    platform::WakePipe stopWake; // wakes the reader out of its wait on stdin
};

} // namespace zentor::io
