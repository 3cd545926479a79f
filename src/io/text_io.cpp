/*
 * Writes the console front end's output and reads the answers to its questions from standard
 * input. Messages, warnings and prompts go through printMessage or printPrompt under the recursive
 * mutex. In ansi mode each of them first erases the progress line that drawProgress keeps in
 * place, and a message then draws it again with the last value printed. Every outside text passes
 * through visibleText before it is written. Questions block on a console read and return a future
 * that is already settled.
 */
#include "io/text_io.h"

#include "io/console_abort_forwarding.h"
#include "io/io_logging.h"
#include "io/password_reader.h"
#include "io/question_prompts.h"
#include "io/standard_streams.h"
#include "io/terminal_control.h"
#include "io/visible_text.h"

namespace zentor::io {
namespace {

// Turns a finished read into a settled future: a value sets it, and no value abandons it, so the
// caller gets no answer.
std::unique_ptr<zel_future::Future<QString>> answered(std::optional<QString> answer)
{
    auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
    if (answer)
        promise->setValue(*answer);
    else
        promise->abandon();
    // Structured bindings are not moved implicitly on return, hence the explicit move.
    return std::move(future);
}

} // namespace

TextIo::TextIo(bool ansi) : ansi(ansi)
{
    qCDebug(ioLog) << "Text IO created. Ansi:" << ansi;
}

TextIo::~TextIo()
{
    ::io::stdIn().close();
    qCDebug(ioLog) << "Text IO destroyed.";
}

void TextIo::printProgress(int percents)
{
    std::lock_guard lock(mutex);
    // A repeated value prints nothing, so a long run of equal values cannot fill the console with
    // identical lines.
    if (printedProgress == percents)
        return;
    printedProgress = percents;
    // Plain mode writes one fresh line per change, for example "Progress: 42%".
    if (!ansi) {
        ::io::printLine(QStringLiteral("Progress: %1%").arg(percents));
        return;
    }
    // In ansi mode the old line is erased first, so the new value takes its place instead of being
    // appended after it.
    if (progressLineShown)
        eraseProgressLine();
    drawProgress(percents);
}

void TextIo::printCommentPair(const QString& first, const QString& second)
{
    // A null name shows as "<null>" and an empty one as "<empty>". A null value gives "name -
    // <null>", and any other value, an empty one included, gives "name: value".
    const QString name = first.isNull() ? QStringLiteral("<null>") : first.isEmpty() ? QStringLiteral("<empty>") : first;
    const QString value = second.isNull() ? QStringLiteral(" - <null>") : QStringLiteral(": ") + second;
    printMessage(name + value, false);
}

void TextIo::printCommentPairStringList(const QString& first, const QVector<QString>& values)
{
    // Two values "a" and "b" for "dep" print "There are 2 value(s) for dep:", then "- a" and "-
    // b".
    printMessage(QStringLiteral("There are %1 value(s) for %2:").arg(values.size()).arg(first), false);
    for (const QString& value : values)
        printMessage(QStringLiteral("- %1").arg(value), false);
}

void TextIo::printComment(const QString& text)
{
    printMessage(text, false);
}

// Written as a block, without touching the progress line. The flush keeps a
// table that is the last output of a run from staying in the stream's buffer.
void TextIo::printTable(const QVector<QPair<QString, QString>>& rows, const QString& title)
{
    QTextStream& out = ::io::stdOut();
    QString indentation;
    // A null title writes the rows flush left. Any other title, an empty one included, writes a
    // title line and indents each row by four spaces.
    if (!title.isNull()) {
        out << visibleText(title) << ":\n";
        indentation = QStringLiteral("    ");
    }
    for (const auto& [key, value] : rows)
        out << indentation << visibleText(key) << ": " << visibleText(value) << '\n';
    out << '\n' << Qt::flush;
}

void TextIo::printWarning(const QString& text)
{
    printMessage(text, true);
}

void TextIo::notifyRebootRequired()
{
    printMessage(QStringLiteral("PC reboot is required to finish the installation"), false);
}

bool TextIo::requestCommandRepeat()
{
    // The console front end never offers to repeat a command.
    return false;
}

std::unique_ptr<zel_future::Future<QString>> TextIo::askUsername(const QString& realm)
{
    printPrompt(usernamePrompt(visibleText(realm)) + QStringLiteral(": "));
    // A failed read answers with a null string rather than abandoning the question.
    return answered(::io::stdIn().readLine().value_or(QString()));
}

std::unique_ptr<zel_future::Future<QString>> TextIo::askPassword(const QString& user, const QString& realm)
{
    printPrompt(passwordPrompt(visibleText(user), visibleText(realm)) + QStringLiteral(": "));
    // Only a failed password read abandons the future; the empty line is written first in either
    // case.
    const std::optional<std::string> password = ::io::readPassword();
    ::io::printLine(QString());
    if (!password)
        return answered(std::nullopt);
    return answered(QString::fromUtf8(password->data(), static_cast<int>(password->size())));
}

std::unique_ptr<zel_future::Future<QString>> TextIo::askLockedFilesChoice(const QStringList& processes,
                                                                          bool rebootRequired)
{
    printPrompt(lockedFilesPrompt(processes, rebootRequired) + QStringLiteral(": "));
    // Surrounding white space is dropped, so " r " is returned as "r".
    const QString answer = ::io::stdIn().readLine().value_or(QString()).trimmed();
    // A Ctrl-C typed before the answer stops the run before the answer acts.
    if (abortSubscribed)
        deliverPendingConsoleAbort();
    return answered(answer);
}

void TextIo::subscribeAbort()
{
    // The flag mirrors the forwarding state, so a second subscribe or an unmatched unsubscribe
    // only logs a warning and changes nothing.
    if (abortSubscribed) {
        qCWarning(ioLog) << "Text IO is already subscribed to abort notification.";
        return;
    }
    forwardConsoleAbort(*this, true);
    abortSubscribed = true;
}

void TextIo::unsubscribeAbort()
{
    if (!abortSubscribed) {
        qCWarning(ioLog) << "Text IO is not subscribed to abort notification.";
        return;
    }
    forwardConsoleAbort(*this, false);
    abortSubscribed = false;
}

QString TextIo::lockedFilesPrompt(const QStringList& processes, bool rebootRequired)
{
    QStringList entries;
    for (const QString& process : processes)
        entries.append(visibleText(process));
    // Two processes give two name lines, a blank line and then the menu. With rebootRequired the
    // "t" option is left out of both the key list and the descriptions.
    QString prompt = QStringLiteral("The following processes need to be closed to continue:\n")
                   + entries.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
    if (rebootRequired) {
        prompt += QStringLiteral("[r/a/i/p]\n");
    } else {
        prompt += QStringLiteral("[t/r/a/i/p]\n");
        prompt += QStringLiteral(" t: Terminate and then restart them\n");
    }
    prompt += QStringLiteral(" r: Retry and check again\n"
                             " a: Abort current operation\n"
                             " i: Ignore locked files and continue\n"
                             " p: Postpone the operation to after next reboot or restart");
    return prompt;
}

void TextIo::printMessage(const QString& text, bool warning)
{
    std::lock_guard lock(mutex);
    QTextStream& out = ::io::stdOut();
    // The condition is read once, so the same answer governs both the erase and the redraw around
    // the message.
    const bool redraw = ansi && progressLineShown;
    if (redraw)
        eraseProgressLine();
    if (warning) {
        // Only the "Warning: " label is coloured yellow, and attributes are reset before the
        // message text.
        if (ansi)
            ::io::setForeground(out, Qt::yellow);
        out << "Warning: ";
        if (ansi)
            ::io::resetAttributes(out);
    }
    ::io::printLine(visibleText(text));
    if (redraw)
        drawProgress(printedProgress.value_or(0));
}

// The answer is typed on the line below; the next message erases that line and
// puts the progress line back.
void TextIo::printPrompt(const QString& prompt)
{
    std::lock_guard lock(mutex);
    if (ansi && progressLineShown)
        eraseProgressLine();
    ::io::printLine(prompt);
}

void TextIo::drawProgress(int percents)
{
    QTextStream& out = ::io::stdOut();
    out << "Progress: " << percents << '%';
    // A value of 100 or more ends the progress line with a newline, so later messages no longer
    // erase or redraw it. Below that, the cursor stays at the end of the line, and the flush makes
    // the line show at once.
    if (percents > 99) {
        progressLineShown = false;
        out << Qt::endl;
        return;
    }
    progressLineShown = true;
    out << Qt::flush;
}

void TextIo::eraseProgressLine()
{
    QTextStream& out = ::io::stdOut();
    ::io::cursorToColumn(out, 1);
    ::io::eraseLine(out);
}

} // namespace zentor::io
