// logging_test_probe <directory> <stderr level 0-2> <message>...
// Each message is "d:", "i:", "w:", "c:" or "f:" and its text, logged in the
// category "zentor.probe" under the default rule "*.debug=false".
#include "logging/filter_rules.h"
#include "logging/logging_guard.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(probeLog, "zentor.probe", QtInfoMsg)

void logMessage(const QString& message)
{
    const QString text = message.mid(2);
    switch (message.at(0).toLatin1()) {
    case 'd':
        qCDebug(probeLog).noquote() << text;
        break;
    case 'i':
        qCInfo(probeLog).noquote() << text;
        break;
    case 'w':
        qCWarning(probeLog).noquote() << text;
        break;
    case 'c':
        qCCritical(probeLog).noquote() << text;
        break;
    case 'f':
        qFatal("%s", qPrintable(text));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    LogOptions options;
    options.directory = QString::fromLocal8Bit(argv[1]);
    options.fileNamePrefix = QStringLiteral("zentor-");
    options.stderrLevel = static_cast<LogOptions::LogLevel>(QByteArray(argv[2]).toInt());
    LoggingGuard guard(options);
    QLoggingCategory::setFilterRules(zentor::logging::filterRulesText({QStringLiteral("*.debug=false")}));
    for (int index = 3; index < argc; ++index)
        logMessage(QString::fromLocal8Bit(argv[index]));
    return 0;
}
