/*
 * Sends the sanitizer reports of started processes to files named after the running test, and
 * fails that test when one appears. directed() adds log_path=<folder>/<Suite.Test> to each
 * sanitizer's options. The constructor records the name and modification time of each matching
 * file already present. check() lists the files again and fails the test on each one that is new
 * or has a new time. Outside a sanitizer build every method returns at once.
 */
#include "runner/sanitizer_reports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

#ifdef ZENTOR_SANITIZER_REPORT_DIR
// One macro decides both the build kind and the folder; without it the folder stays empty, and the
// early returns keep it from ever being listed.
constexpr bool sanitizerBuild = true;
const QString reportDirectory = QStringLiteral(ZENTOR_SANITIZER_REPORT_DIR);
#else
constexpr bool sanitizerBuild = false;
const QString reportDirectory;
#endif

// The running test's name as a file name: parameterised tests have slashes.
QString reportPrefix()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        test ? QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name()) : QStringLiteral("no-test");
    // Example: "Group/Suite.Case/0" becomes "Group-Suite.Case-0", a single file name with no
    // folder in it.
    return QString(name).replace(QLatin1Char('/'), QLatin1Char('-'));
}

QFileInfoList reportFiles()
{
    // "<prefix>.*" matches the files that sanitizers name by log_path plus a process id, such as
    // "Suite.Case.4711", and no other test's files.
    return QDir(reportDirectory).entryInfoList({reportPrefix() + QStringLiteral(".*")}, QDir::Files, QDir::Name);
}

// Options already set (a suppressions file, say) stay; the path is added.
void addLogPath(QProcessEnvironment& environment, const QString& variable, const QString& logPath)
{
    const QString options = environment.value(variable);
    // Sanitizer options are separated by colons: "suppressions=s.txt" becomes
    // "suppressions=s.txt:log_path=<path>".
    environment.insert(variable,
                       options.isEmpty() ? QStringLiteral("log_path=") + logPath
                                         : options + QStringLiteral(":log_path=") + logPath);
}

} // namespace

SanitizerReports::SanitizerReports()
{
    if (!sanitizerBuild)
        return;
    for (const QFileInfo& file : reportFiles())
        existing.insert(file.fileName(), file.lastModified());
}

QProcessEnvironment SanitizerReports::directed(QProcessEnvironment environment)
{
    if (!sanitizerBuild)
        return environment;
    QDir().mkpath(reportDirectory);
    const QString logPath = QDir(reportDirectory).filePath(reportPrefix());
    for (const QString& variable : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS"),
                                    QStringLiteral("TSAN_OPTIONS")})
        addLogPath(environment, variable, logPath);
    return environment;
}

void SanitizerReports::check() const
{
    if (!sanitizerBuild)
        return;
    for (const QFileInfo& file : reportFiles()) {
        const auto before = existing.constFind(file.fileName());
        // A file with the same name and time was there before this run started and is skipped; a
        // file rewritten since shows a new time and is reported.
        if (before != existing.cend() && *before == file.lastModified())
            continue;
        QFile report(file.filePath());
        (void)report.open(QIODevice::ReadOnly);
        ADD_FAILURE() << "a started process left a sanitizer report: " << file.filePath().toStdString() << "\n"
                      << report.readAll().toStdString();
    }
}

} // namespace zentor::support
