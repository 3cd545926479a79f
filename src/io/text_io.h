#pragma once

#include "io/input_output.h"

#include <mutex>
#include <optional>

namespace zentor::io {

// The front end for a person at a console: "ansi" redraws one progress line in
// place below the messages and colours warnings, "plain" writes every line as
// it comes. Questions are read from the console, so their futures are ready
// when returned. Control characters of the texts it is given are shown as
// visible escapes (see visibleText): what it writes itself is the only
// layout on the screen.
class TextIo final : public InputOutput {
    Q_OBJECT
public:
    explicit TextIo(bool ansi);
    ~TextIo() override;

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

    // The menu of the locked-files question, without the trailing ": "; one
    // line per process entry.
    static QString lockedFilesPrompt(const QStringList& processes, bool rebootRequired);

private:
    void printMessage(const QString& text, bool warning);
    void printPrompt(const QString& prompt);
    void drawProgress(int percents);
    void eraseProgressLine();

    const bool ansi;
    std::recursive_mutex mutex; // serialises output; a message redraws the progress line while holding it
    // The value last printed: a line that repeats it tells nothing, and a
    // long list would print thousands. It is the one that a message redraws
    // below itself while the progress line is shown. Guarded by mutex.
    std::optional<int> printedProgress;
    bool progressLineShown = false;  // guarded by mutex; ansi only
    bool abortSubscribed = false;
};

} // namespace zentor::io
