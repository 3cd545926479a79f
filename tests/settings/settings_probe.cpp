// settings_test_probe <configuration file>
// Prints one tab-separated line per setting: key, source number, type of the
// read value, and what the typed getter makes of it (lists joined with "|").
#include "settings/settings_store.h"

#include <QStringList>
#include <cstdio>

namespace {

void printSetting(const zentor::SettingsStore& store, const QString& key, const QString& typed)
{
    const zentor::SettingsStore::Value value = store.value(key);
    const QString line = QStringList{key, QString::number(int(value.source)),
                                     QString::fromLatin1(value.value.typeName()), typed}
                             .join(QLatin1Char('\t'));
    std::printf("%s\n", line.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    const zentor::SettingsStore store(QString::fromLocal8Bit(argv[1]));
    QStringList urls;
    for (const QUrl& url : store.repositoryUrls())
        urls.append(url.toString());
    printSetting(store, QStringLiteral("DumpJsonInputOutput"),
                 store.dumpJsonInputOutput() ? QStringLiteral("true") : QStringLiteral("false"));
    printSetting(store, QStringLiteral("LoggingRules"), store.loggingRules().join(QLatin1Char('|')));
    printSetting(store, QStringLiteral("RepositoryUrl"), urls.join(QLatin1Char('|')));
    printSetting(store, QStringLiteral("StderrLogLevel"), store.stderrLogLevel());
    return 0;
}
