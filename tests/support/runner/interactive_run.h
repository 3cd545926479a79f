#pragma once

#include "runner/sanitizer_reports.h"
#include "runner/zentor_runner.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zentor::support {

// A running zentor that the test talks to as a front end or a user would:
// output is read as it comes, replies are written while the program waits
// for them, and Ctrl-C is a signal away.
//
//     auto zentor = runner.start(installation.at({"--format", "json", "install", "app"}));
//     ASSERT_TRUE(zentor->answerInput("locked-files-workaround", "abort"));
//     const RunResult result = zentor->finish();
//
// Each wait gives up after a generous limit (a hung program, not a slow one)
// and then returns nothing, as it does when the program ends first.
class InteractiveRun {
public:
    // Made by ZentorRunner::start; the process has been started (or failed to)
    // after the reports were taken.
    InteractiveRun(std::unique_ptr<QProcess> process, SanitizerReports reportsBeforeStart);
    // Kills a program that still runs; a sanitizer report that the run left
    // fails the test (here, or in finish).
    ~InteractiveRun();
    InteractiveRun(const InteractiveRun&) = delete;
    InteractiveRun& operator=(const InteractiveRun&) = delete;

    // The next line of standard output without its line end.
    std::optional<QString> nextLine();
    // Lines until one satisfies the predicate: that line.
    std::optional<QString> waitForLine(const std::function<bool(const QString&)>& matches);
    // Output up to and including the text, which need not end a line (a
    // prompt of the text front end waits on the same line).
    std::optional<QString> waitForText(const QString& text);

    // The next line as a JSON object (nothing for a line that is not one).
    std::optional<QJsonObject> nextMessage();
    // Messages until one satisfies the predicate: that message.
    std::optional<QJsonObject> waitForMessage(const std::function<bool(const QJsonObject&)>& matches);
    // The next message of the JSON front end with this method.
    std::optional<QJsonObject> waitForMethod(const QString& method);
    // The next "input" message of this type ("username", "locked-files-workaround", ...).
    std::optional<QJsonObject> waitForInput(const QString& type);

    // The JSON front end's reply to the request with this id.
    void reply(int id, const QString& text);
    // Waits for the next "input" message of the type and replies to it with
    // the text; false when none came.
    bool answerInput(const QString& type, const QString& text);
    // The JSON front end's abort request: a reply with the id 0.
    void requestAbort();
    void write(const QByteArray& bytes);
    void closeInput();
    // SIGINT, as Ctrl-C at a console sends it.
    void interrupt();

    qint64 processId() const;
    // Whether the program is still running once the time has passed: it
    // waits for something rather than failing.
    bool stillRunsAfter(int milliseconds);

    // Waits for the end. The standard output of the result is all of it, the
    // lines already taken included.
    RunResult finish();

private:
    // Reads until the unread output satisfies the predicate; false when the
    // program ended or the time ran out first.
    bool waitUntil(const std::function<bool(const QByteArray&)>& ready);
    // Takes the first bytes of the unread output.
    QByteArray take(qsizetype size);

    SanitizerReports sanitizerReports;
    bool sanitizerReportsChecked = false;
    std::unique_ptr<QProcess> process;
    bool started = false;
    QByteArray taken;
    QByteArray unread;
};

} // namespace zentor::support
