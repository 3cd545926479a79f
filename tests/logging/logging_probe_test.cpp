/*
 * Runs the logging probe program in a fresh temporary folder with a threshold level for standard
 * error and with messages written as a level letter, a colon and the text. It then compares the
 * lines in the files under logs with the error output. runProbe collects both, along with the exit
 * status, after the process ends.
 */
#include "log_files.h"
#include "qt_printers.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ProbeRun {
    QStringList fileLines;
    QString standardError;
    QProcess::ExitStatus exitStatus;
};

ProbeRun runProbe(int stderrLevel, const QStringList& messages)
{
    QTemporaryDir folder;
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited logging rules, a config file or a message pattern would change which lines appear
    // and how they look.
    for (const char* name : {"QT_LOGGING_RULES", "QT_LOGGING_CONF", "QT_MESSAGE_PATTERN"})
        environment.remove(name);
    environment.insert("QT_FORCE_STDERR_LOGGING", "1");
    probe.setProcessEnvironment(environment);
    probe.start(LOGGING_TEST_PROBE, QStringList{folder.path(), QString::number(stderrLevel)} + messages);
    probe.waitForFinished(30000);

    ProbeRun run{{}, QString::fromUtf8(probe.readAllStandardError()), probe.exitStatus()};
    for (const QString& name : fileNames(folder.path() + "/logs"))
        run.fileLines += readLines(folder.path() + "/logs/" + name);
    return run;
}

} // namespace

TEST(LoggingProbe, StandardErrorGetsThePatternFromTheLevelUp)
{
    const ProbeRun run = runProbe(2, {"d:hidden by the rule", "i:for the file", "w:for both"});
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    ASSERT_EQ(run.fileLines.size(), 2);
    EXPECT_TRUE(run.fileLines[0].endsWith(" I zentor.probe: for the file"));
    EXPECT_TRUE(run.fileLines[1].endsWith(" W zentor.probe: for both"));
    EXPECT_FALSE(run.standardError.contains("for the file"));
    EXPECT_FALSE(run.standardError.contains("hidden by the rule"));
    // section(' ', 2) keeps the text from the third space-separated field on, so "a b W
    // zentor.probe: for both" gives "W zentor.probe: for both", which must end a line of standard
    // error.
    EXPECT_TRUE(run.standardError.contains(run.fileLines[1].section(' ', 2) + "\n")) << run.standardError.toStdString();
}

TEST(LoggingProbe, AFatalMessageReachesTheFileBeforeTheProcessEnds)
{
    QStringList messages;
    for (int line = 1; line <= 2000; ++line)
        messages.append(QStringLiteral("i:queued %1").arg(line));
    messages.append("f:the end");
    const ProbeRun run = runProbe(2, messages);

    EXPECT_EQ(run.exitStatus, QProcess::CrashExit);
    // The 2000 queued lines plus the fatal one must all be there: none may be lost when the fatal
    // message ends the process.
    ASSERT_EQ(run.fileLines.size(), 2001);
    EXPECT_TRUE(run.fileLines.last().endsWith(" F the end"));
    EXPECT_TRUE(run.standardError.contains("F the end"));
}
