// Runs a script of front-end calls given on the command line, so that tests
// can watch a real front end on real standard streams (pipes or a terminal).
// Results of questions and abort notices go to stderr; stdout belongs to the
// front end.
//
//   frontend_driver <ansi|plain|json> [--dump DIR] [--debug] STEP...
//
// Steps: comment T | warning T | progress N | pair A B | list A N V... |
// table TITLE N K V... | reboot | repeat | ask-username REALM |
// ask-password USER REALM | ask-locked REBOOT(0|1) N P... |
// async-username REALM | wait-answers | subscribe-abort | unsubscribe-abort |
// wait-abort | wait-forever. "<null>" stands for a null text.

#include "io/create_io.h"
#include "io/standard_streams.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>

#include <cstdio>

using zentor::io::InputOutput;

namespace {

// Hands out the command-line words in order; past the end next gives a null string, so number()
// then yields 0 and text() a null text.
class Script {
public:
    explicit Script(QStringList words) : words(std::move(words)) {}

    bool atEnd() const { return position >= words.size(); }
    QString next() { return position < words.size() ? words.at(position++) : QString(); }
    QString text()
    {
        const QString word = next();
        // The literal word <null> lets a test pass a null QString as distinct from an empty word.
        return word == QLatin1String("<null>") ? QString() : word;
    }
    int number() { return next().toInt(); }

private:
    QStringList words;
    int position = 0;
};

void report(const QString& line)
{
    io::printErrorLine(line);
}

void reportAnswer(const QString& tag, const std::optional<QString>& answer)
{
    report(QStringLiteral("answer[%1]%2: %3")
               .arg(tag, QThread::currentThread() == qApp->thread() ? QString() : QStringLiteral("@worker"),
                    answer ? *answer : QStringLiteral("<none>")));
}

class Driver {
public:
    explicit Driver(std::unique_ptr<InputOutput> frontEnd) : io(std::move(frontEnd))
    {
        // Every abort notice is reported, and it also ends a running wait-abort loop.
        QObject::connect(io.get(), &InputOutput::abortRequested, [this] {
            report(QStringLiteral("abort requested"));
            abortLoop.quit();
        });
    }

    void run(Script& script)
    {
        while (!script.atEnd())
            step(script.next(), script);
    }

private:
    void step(const QString& name, Script& script)
    {
        if (name == QLatin1String("comment")) {
            io->printComment(script.text());
        } else if (name == QLatin1String("warning")) {
            io->printWarning(script.text());
        } else if (name == QLatin1String("progress")) {
            io->printProgress(script.number());
        } else if (name == QLatin1String("pair")) {
            // The first text is read into a variable because the evaluation order of function
            // arguments is unspecified, and reading inside the call could swap the two words.
            const QString first = script.text();
            io->printCommentPair(first, script.text());
        } else if (name == QLatin1String("list")) {
            const QString first = script.text();
            QVector<QString> values;
            // The count word says how many value words follow it.
            for (int count = script.number(); count > 0; --count)
                values.append(script.text());
            io->printCommentPairStringList(first, values);
        } else if (name == QLatin1String("table")) {
            const QString title = script.text();
            QVector<QPair<QString, QString>> rows;
            for (int count = script.number(); count > 0; --count) {
                // For the same reason the key is read before the value.
                const QString key = script.text();
                rows.append({key, script.text()});
            }
            io->printTable(rows, title);
        } else if (name == QLatin1String("reboot")) {
            io->notifyRebootRequired();
        } else if (name == QLatin1String("repeat")) {
            report(QStringLiteral("repeat: %1").arg(io->requestCommandRepeat() ? "true" : "false"));
        } else if (name == QLatin1String("ask-username")) {
            // Blocks the main thread on the answer, as the HTTP authenticator does.
            const QString realm = script.text();
            reportAnswer(realm, io->askUsername(realm)->take());
        } else if (name == QLatin1String("ask-password")) {
            const QString user = script.text();
            const QString realm = script.text();
            reportAnswer(user, io->askPassword(user, realm)->take());
        } else if (name == QLatin1String("ask-locked")) {
            // The reboot flag comes first, then the count, then that many process names.
            const bool reboot = script.number() != 0;
            QStringList processes;
            for (int count = script.number(); count > 0; --count)
                processes.append(script.text());
            reportAnswer(QStringLiteral("locked"), io->askLockedFilesChoice(processes, reboot)->take());
        } else if (name == QLatin1String("async-username")) {
            const QString realm = script.text();
            // Each async question counts as open until its continuation reports it, and the last
            // one to report quits the wait-answers loop.
            ++openAnswers;
            // answerContext lives on the main thread, and the tests expect continuations tied to
            // it to report without the @worker mark.
            io->askUsername(realm)->then(&answerContext, [this, realm](std::optional<QString> answer) {
                reportAnswer(realm, answer);
                if (--openAnswers == 0)
                    answerLoop.quit();
            });
        } else if (name == QLatin1String("wait-answers")) {
            // With no question open the loop is skipped, since no continuation would ever quit it.
            if (openAnswers > 0)
                answerLoop.exec();
        } else if (name == QLatin1String("subscribe-abort")) {
            io->subscribeAbort();
        } else if (name == QLatin1String("unsubscribe-abort")) {
            io->unsubscribeAbort();
        } else if (name == QLatin1String("wait-abort")) {
            abortLoop.exec();
        } else if (name == QLatin1String("wait-forever")) {
            // Runs until the process is killed.
            QEventLoop().exec();
        } else {
            // An unknown step is a broken test script, so the driver stops at once.
            qFatal("Unknown step %s", qPrintable(name));
        }
    }

    std::unique_ptr<InputOutput> io;
    QObject answerContext;
    int openAnswers = 0;
    QEventLoop answerLoop;
    QEventLoop abortLoop;
};

// Any name other than ansi or plain selects JSON.
zentor::options::OutputFormat formatFromName(const QString& name)
{
    if (name == QLatin1String("ansi"))
        return zentor::options::OutputFormat::AnsiText;
    if (name == QLatin1String("plain"))
        return zentor::options::OutputFormat::PlainText;
    return zentor::options::OutputFormat::Json;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Skips the program name; the format must come first, then optionally --dump DIR and then
    // --debug, in that order.
    QStringList arguments = app.arguments().mid(1);
    const auto format = formatFromName(arguments.takeFirst());
    zentor::io::JsonIoConfig config;
    // value(0) gives an empty string when no words are left, so a run with no steps does not read
    // past the end.
    if (arguments.value(0) == QLatin1String("--dump")) {
        arguments.removeFirst();
        config.dumpInputOutput = true;
        config.logBaseDirectory = arguments.takeFirst();
    }
    if (arguments.value(0) == QLatin1String("--debug")) {
        arguments.removeFirst();
        QLoggingCategory::setFilterRules(QStringLiteral("zentor.*.debug=true"));
    }
    // Log messages on stderr carry only category and message, which tests look for as plain text.
    qSetMessagePattern(QStringLiteral("%{category}: %{message}"));

    Script script(arguments);
    {
        Driver driver(zentor::io::createIo(format, config));
        driver.run(script);
    }
    report(QStringLiteral("done"));
    return 0;
}
