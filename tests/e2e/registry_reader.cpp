/*
 * Runs test helpers as the other user through setpriv. A sqlite3 shell stays open on a registry:
 * statements go to its standard input, and its output is read back up to a marker. hold opens a
 * transaction that stays open until release or until the reader is destroyed. Queries must run one
 * after another, since each answer is read up to its own marker. Program runs get a home owned by
 * the other user, and openToOtherUsers grants search rights along a folder's path.
 */
#include "registry_reader.h"

#include "other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zentor::support {

namespace {

// Each answer, and the shell's exit, is awaited at most this long; after that the answer counts as
// missing, or the shell is killed.
constexpr int answerLimitMs = 60'000;

const QStringList asOtherUser{QStringLiteral("--reuid=%1").arg(otherUser), QStringLiteral("--regid=%1").arg(otherUser),
                              QStringLiteral("--clear-groups")};

} // namespace

RegistryReader::RegistryReader(const QString& registryPath)
{
    process.start(QStringLiteral("setpriv"), asOtherUser + QStringList{QStringLiteral("sqlite3"), registryPath});
    process.waitForStarted();
}

RegistryReader::~RegistryReader()
{
    // Closing standard input ends sqlite3's input, so it quits instead of waiting for more
    // statements.
    process.closeWriteChannel();
    if (!process.waitForFinished(answerLimitMs))
        process.kill();
}

std::optional<int> RegistryReader::hold()
{
    const std::optional<QString> count = query(QStringLiteral("BEGIN; SELECT count(*) FROM packages;"));
    bool read = false;
    // A missing answer, or text that is no number, yields no count rather than zero.
    const int packages = count ? count->trimmed().toInt(&read) : 0;
    return read ? std::optional(packages) : std::nullopt;
}

void RegistryReader::release()
{
    query(QStringLiteral("COMMIT;"));
}

std::optional<QString> RegistryReader::query(const QString& statements)
{
    // The marker's line ends the answer; an error of the statements leaves
    // the marker's statement to run all the same.
    const QString marker = QStringLiteral("answered-%1").arg(++queries);
    // An error shows only as growth of the collected standard error during this query, since
    // errors() keeps appending.
    const qsizetype errorsBefore = errors().size();
    process.write((statements + QStringLiteral("\nSELECT '") + marker + QStringLiteral("';\n")).toUtf8());
    QByteArray answer;
    // Reads until the marker arrives: for the first query, "3\nanswered-1\n" on standard output
    // gives "3\n".
    while (!answer.contains(marker.toUtf8()) && process.waitForReadyRead(answerLimitMs))
        answer += process.readAllStandardOutput();
    if (!answer.contains(marker.toUtf8()) || errors().size() != errorsBefore)
        return std::nullopt;
    return QString::fromUtf8(answer.left(answer.indexOf(marker.toUtf8())));
}

QString RegistryReader::errors()
{
    errorOutput += process.readAllStandardError();
    return QString::fromUtf8(errorOutput);
}

OtherUserRuns::OtherUserRuns(const ZentorRunner& runner) : runner(runner)
{
    const QByteArray path = QFile::encodeName(home.path());
    // Only root can hand the home to the other user; otherwise the folder stays the test's own.
    if (::geteuid() == 0 && ::chown(path.constData(), otherUser, otherUser) != 0)
        ADD_FAILURE() << "the other user's home cannot be theirs";
    openToOtherUsers(home.path());
}

RunResult OtherUserRuns::run(const QStringList& arguments) const
{
    return runner.run(asOtherUser + QStringList{ZentorRunner::programPath()} + arguments,
                      {.environment = {{QStringLiteral("HOME"), home.path()},
                                       {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data"))},
                                       {QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config"))}},
                       .workingDirectory = home.path(),
                       .program = QStringLiteral("setpriv")});
}

void openToOtherUsers(const QString& folder)
{
    // Walks from the folder up to the root, adding group and other search rights to each step that
    // lacks other's; read rights stay as they are.
    for (QFileInfo step(folder); !step.isRoot(); step = QFileInfo(step.absolutePath())) {
        if (!step.permissions().testFlag(QFile::ExeOther))
            QFile::setPermissions(step.absoluteFilePath(), step.permissions() | QFile::ExeGroup | QFile::ExeOther);
    }
}

} // namespace zentor::support
