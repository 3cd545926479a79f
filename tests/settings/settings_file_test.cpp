#include "plain_urls.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "settings/settings_store.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using zentor::SettingsStore;
using Storage = SettingsStore::Storage;

namespace {

// What a new process reads from the file: per key, the source, the type of the
// value and the typed getter's result.
QMap<QString, QStringList> readInNewProcess(const QString& configPath)
{
    QProcess probe;
    probe.start(SETTINGS_TEST_PROBE, {configPath});
    probe.waitForFinished(30000);
    QMap<QString, QStringList> settings;
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split('\t');
        settings.insert(fields.first(), fields.mid(1));
    }
    return settings;
}

} // namespace

TEST(SettingsFile, ValuesReadBackInANewProcessAsTheGettersExpect)
{
    QTemporaryDir folder;
    const QString configPath = folder.filePath("zentor.config");
    {
        SettingsStore store(configPath);
        ASSERT_TRUE(store.setDumpJsonInputOutput(true, Storage::ConfigFile));
        ASSERT_TRUE(store.setLoggingRules({"zentor.io.debug=true"}, Storage::ConfigFile));
        ASSERT_TRUE(store.setRepositoryUrls(plainUrls({"http://a.example/x", "http://b.example/a,b"}), Storage::ConfigFile));
        ASSERT_TRUE(store.setStderrLogLevel("info", Storage::ConfigFile));
    }
    const QMap<QString, QStringList> read = readInNewProcess(configPath);
    // A boolean comes back as text, a one-element list as a single text.
    EXPECT_EQ(read["DumpJsonInputOutput"], QStringList({"1", "QString", "true"}));
    EXPECT_EQ(read["LoggingRules"], QStringList({"1", "QString", "zentor.io.debug=true"}));
    EXPECT_EQ(read["RepositoryUrl"], QStringList({"1", "QStringList", "http://a.example/x/|http://b.example/a,b/"}));
    EXPECT_EQ(read["StderrLogLevel"], QStringList({"1", "QString", "info"}));
}

// The file is UTF-8, hand-edited or written here; what older versions wrote,
// every character outside ASCII escaped, reads the same.
TEST(SettingsFile, ReadsAndWritesUtf8AndWhatOlderVersionsWrote)
{
    const QString host = QString::fromUtf8("b\u00FCcher.example");
    const QString fullwidthAt = QString::fromUtf8("PW\uFF20127.0.0.1");
    // A host in Unicode is a URL's; anything else outside ASCII is encoded.
    const QString typed = "http://" + host + "/pfad/%C3%A4/";
    const QString url = plainUrls({typed}).value(0).toString();
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {.name = "hand-edited",
         .content = "[General]\nStderrLogLevel=PW\xEF\xBC\xA0" "127.0.0.1\n"
                    "RepositoryUrl=http://b\xC3\xBC" "cher.example/pfad/%C3%A4/, http://x.example/\n"},
        {.name = "by an older version",
         .content = "[General]\nStderrLogLevel=PW\\xff20\\x31\\x32\\x37.0.0.1\n"
                    "RepositoryUrl=http://b\\xfc\\x63her.example/pfad/%C3%A4/, http://x.example/\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QTemporaryDir folder;
        const QString configPath = folder.filePath("zentor.config");
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(each.content) == each.content.size());
        file.close();

        const QMap<QString, QStringList> read = readInNewProcess(configPath);
        EXPECT_EQ(read["StderrLogLevel"], QStringList({"1", "QString", fullwidthAt}));
        EXPECT_EQ(read["RepositoryUrl"], QStringList({"1", "QStringList", url + "|http://x.example/"}));
    }

    QTemporaryDir folder;
    const QString configPath = folder.filePath("zentor.config");
    {
        SettingsStore store(configPath);
        ASSERT_TRUE(store.setStderrLogLevel(fullwidthAt, Storage::ConfigFile));
        ASSERT_TRUE(store.setRepositoryUrls(plainUrls({typed}), Storage::ConfigFile));
    }
    const QMap<QString, QStringList> read = readInNewProcess(configPath);
    EXPECT_EQ(read["StderrLogLevel"], QStringList({"1", "QString", fullwidthAt}));
    EXPECT_EQ(read["RepositoryUrl"], QStringList({"1", "QString", url}));
    QFile written(configPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains(fullwidthAt.toUtf8()));
}

TEST(SettingsFile, AnEmptyListLeavesNoValueForLaterRuns)
{
    QTemporaryDir folder;
    const QString configPath = folder.filePath("zentor.config");
    {
        SettingsStore store(configPath);
        ASSERT_TRUE(store.setLoggingRules({"zentor.io.debug=true"}, Storage::ConfigFile));
        ASSERT_TRUE(store.setLoggingRules({}, Storage::ConfigFile));
        ASSERT_TRUE(store.setRepositoryUrls(plainUrls({}), Storage::ConfigFile));
    }
    const QMap<QString, QStringList> read = readInNewProcess(configPath);
    EXPECT_EQ(read["LoggingRules"], QStringList({"0", "QStringList", "*.debug=false"}));
    EXPECT_EQ(read["RepositoryUrl"].mid(0, 1), QStringList{"0"});
    EXPECT_EQ(read["RepositoryUrl"].last(), "");
    // The keys go from the file.
    QFile file(configPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.contains("LoggingRules") || content.contains("RepositoryUrl")) << content.toStdString();
}

TEST(SettingsFile, AFailedWriteIsReported)
{
    QTemporaryDir folder;
    QFile blocker(folder.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    SettingsStore store(folder.filePath("not-a-folder/zentor.config"));
    const SettingsStore::Change set = store.setStderrLogLevel("info", Storage::ConfigFile);
    ASSERT_FALSE(set);
    // The lock file beside it cannot be made either, and says why.
    EXPECT_TRUE(set.error().startsWith("Failed to save setting \"StderrLogLevel\" to the configuration file \"" +
                                       folder.filePath("not-a-folder/zentor.config") + "\" (the configuration file "
                                       "cannot be changed now: "))
        << set.error().toStdString();
}

// A store whose file may not be used (its folder is another user's): it
// reads nothing from a file and writes nothing to one, and says why.
TEST(SettingsFile, WithoutAFileReadsDefaultsAndRefusesToWriteOne)
{
    SettingsStore store{QString()};
    EXPECT_EQ(store.stderrLogLevel(), "warning");
    EXPECT_EQ(store.configFileStatus(), QSettings::NoError);
    EXPECT_EQ(store.setStderrLogLevel("info", Storage::ConfigFile),
              std::unexpected(QString("Failed to save setting \"StderrLogLevel\" to the configuration file: the "
                                      "application data folder is not used.")));
    EXPECT_EQ(store.stderrLogLevel(), "warning");
}

// A file that its reader does not read as written is a format error, also
// where the reader does not notice (a "#" line that holds a "=", a byte
// order mark before a key), named with its line, and never written over.
TEST(SettingsFile, AMalformedFileReportsAFormatError)
{
    const struct {
        QByteArray content;
        const char* named;
    } cases[] = {
        {.content = "[General\nStderrLogLevel=\"unterminated\n", .named = "Line 1 of "},
        {.content = "[General]\n# old = x\nStderrLogLevel=info\n", .named = "Line 2 of "},
        {.content = "\xEF\xBB\xBFStderrLogLevel=info\n", .named = "begins with a byte order mark"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.named);
        QTemporaryDir folder;
        QFile file(folder.filePath("zentor.config"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(each.content);
        file.close();

        SettingsStore store(file.fileName());
        EXPECT_EQ(store.configFileStatus(), QSettings::FormatError);
        const std::optional<QString> fault = store.configFileFault();
        ASSERT_TRUE(fault);
        EXPECT_TRUE(fault->contains(each.named)) << fault->toStdString();
        EXPECT_FALSE(store.setStderrLogLevel("debug", SettingsStore::Storage::ConfigFile));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), each.content);
    }
}

TEST(SettingsFile, LivesInTheApplicationDataDirectory)
{
    ScopedApplicationData data;
    {
        ScopedElevation ordinary(false);
        EXPECT_EQ(SettingsStore().configFilePath(), data.userDirectory() + "/zentor.config");
    }
    {
        ScopedElevation elevated(true);
        const SettingsStore store;
        EXPECT_EQ(store.configFilePath(), data.machineDirectory() + "/zentor.config");
        EXPECT_EQ(store.stderrLogLevel(), "warning");
        EXPECT_EQ(store.configFileStatus(), QSettings::NoError);
    }
    EXPECT_FALSE(QFile::exists(data.machineDirectory() + "/zentor.config"));
}

// A ";" outside double quotes begins a comment, within a value too: a value
// so cut short is never requested as if it were whole. What set-config
// writes is quoted and reads whole; a ";" in a comment line or in a value of
// another section cuts nothing of the value.
TEST(SettingsFile, AValueThatASemicolonCutsShortIsNotRequested)
{
    QTemporaryDir folder;
    const QString configPath = folder.filePath("zentor.config");
    {
        SettingsStore store(configPath);
        ASSERT_TRUE(store.setRepositoryUrls(plainUrls({"http://host.example/a;b/"}), Storage::ConfigFile));
        const std::expected<QVector<QUrl>, QString> urls = store.requestedRepositoryUrls();
        ASSERT_TRUE(urls) << urls.error().toStdString();
        EXPECT_EQ(*urls, QVector<QUrl>{QUrl("http://host.example/a;b/")});
    }
    const struct {
        QByteArray file;
        bool cut;
    } cases[] = {
        {.file = "RepositoryUrl=http://host.example/a;b/\n", .cut = true},
        {.file = "[General]\nRepositoryUrl = http://host.example/ ; a comment\n", .cut = true},
        {.file = "RepositoryUrl=\"http://host.example/a\", http://host.example/b;c/\n", .cut = true},
        {.file = "RepositoryUrl=\"http://host.example/a;b/\"\n", .cut = false},
        {.file = "; RepositoryUrl=http://host.example/a;b/\nRepositoryUrl=http://host.example/\n", .cut = false},
        {.file = "RepositoryUrl=http://host.example/\n[Other]\nRepositoryUrl=http://host.example/a;b/\n", .cut = false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.file.toStdString());
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(each.file);
        file.close();
        const std::expected<QVector<QUrl>, QString> urls = SettingsStore(configPath).requestedRepositoryUrls();
        EXPECT_EQ(!urls, each.cut);
        if (!urls) {
            EXPECT_TRUE(urls.error().contains("is cut short at a \";\"")) << urls.error().toStdString();
        }
    }
}

// The reader decodes each run of characters outside ASCII on its own and
// drops a byte order mark at the start of one: a value that holds one is
// refused as it was written, where it was read as another text (a URL with
// nothing before its scheme) and requested.
TEST(SettingsFile, AValueThatHoldsAByteOrderMarkIsNotRequested)
{
    QTemporaryDir folder;
    const QString configPath = folder.filePath("zentor.config");
    const QString mark(QChar(QChar::ByteOrderMark));
    // Each named with the mark escaped, which shows as nothing.
    const QString shownMark = "\\ufeff";
    const struct {
        QString value;
        QString shown;
    } cases[] = {
        {.value = mark + "http://host.example/", .shown = shownMark + "http://host.example/"},
        {.value = "\"" + mark + "http://host.example/\"", .shown = "\"" + shownMark + "http://host.example/\""},
        {.value = "http://host.example/a\u00E4" + mark + "/", .shown = "http://host.example/a\u00E4" + shownMark + "/"},
    };
    for (const auto& [value, shown] : cases) {
        SCOPED_TRACE(value.toStdString());
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\nRepositoryUrl=" + value.toUtf8() + "\n");
        file.close();
        const std::expected<QVector<QUrl>, QString> urls = SettingsStore(configPath).requestedRepositoryUrls();
        ASSERT_FALSE(urls);
        EXPECT_TRUE(urls.error().startsWith("The repository URL \"" + shown
                                            + "\" holds a byte order mark (U+FEFF), which the configuration file "
                                              "drops; nothing was done."))
            << urls.error().toStdString();
    }
}
