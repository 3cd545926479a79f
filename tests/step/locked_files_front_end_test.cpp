// The workaround step over the real detector and JSON front end, in a driver
// process whose front end this test plays through pipes.
#include "driver_process.h"
#include "platform/process.h"
#include "qt_printers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using zentor::platform::ProcessHandle;

namespace {

// Whether the line is the locked-files question. Its type says whether a
// restart is required, which a process that even root may not read (pid 1 in
// some containers) makes it; so either type is taken.
bool isQuestion(const QString& line, int id, const QString& prompt)
{
    const QString format = QStringLiteral(R"({"data":{"id":%1,"prompt":"%2","type":"%3"},"method":"input"})");
    return line == format.arg(id).arg(prompt, "locked-files-workaround")
           || line == format.arg(id).arg(prompt, "locked-files-workaround-reboot");
}

QByteArray reply(int id, const QString& text)
{
    return QStringLiteral(R"({"reply":{"id":%1,"text":"%2"}})").arg(id).arg(text).toUtf8() + '\n';
}

// A copy of the test child that holds its own executable, under a name that
// only this test uses.
class Holder {
public:
    explicit Holder(const QString& folder) : executable(QDir(folder).filePath("locked-holder"))
    {
        EXPECT_TRUE(QFile::copy(UTIL_TEST_CHILD, executable));
        process.start(executable, QStringList{});
        ready = process.waitForReadyRead(10000) && process.readAll().startsWith("ready");
    }
    ~Holder()
    {
        process.kill();
        process.waitForFinished();
        // The detector of the driver starts the holder again when it ends.
        for (const auto& running : zentor::platform::listProcesses().value_or(QVector<zentor::platform::ProcessEntry>{})) {
            if (zentor::platform::processImagePath(running.pid).value_or(QString()) != executable)
                continue;
            if (auto handle = ProcessHandle::open(running.pid)) {
                handle->terminate();
                handle->waitForExit(std::chrono::seconds(5));
            }
        }
    }
    QString line() const { return QStringLiteral("[%1] locked-holder").arg(process.processId()); }

    QString executable;
    QProcess process;
    bool ready = false;
};

// The driver watching the holder's executable, once the holder runs.
class LockedFilesFrontEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(holder.ready); }

    void expectQuestion(int id)
    {
        const QString line = driver.readLine();
        EXPECT_TRUE(isQuestion(line, id, holder.line())) << line.toStdString();
    }

    QTemporaryDir folder;
    Holder holder{folder.path()};
    DriverProcess driver{{holder.executable}};
};

} // namespace

TEST_F(LockedFilesFrontEnd, TheUserRetriesThenTerminatesTheHolder)
{
    expectQuestion(1043);
    driver.write(reply(1043, "r"));
    expectQuestion(1044);
    driver.write(reply(1044, "T"));

    ASSERT_TRUE(driver.finish());
    EXPECT_TRUE(holder.process.waitForFinished(10000)) << "the holder was ended";
    const QStringList outcome = driver.errors().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(outcome, (QStringList{"processed", "done"}));
}

TEST_F(LockedFilesFrontEnd, NoAnswerEndsInTheError)
{
    expectQuestion(1043);
    driver.closeInput();

    ASSERT_TRUE(driver.finish());
    EXPECT_TRUE(driver.errors().contains("error: Failed to read the choice for locked files workaround.\ndone"))
        << driver.errors().toStdString();
    EXPECT_EQ(holder.process.state(), QProcess::Running);
}
