#include "child_report.h"
#include "foreign_locks.h"
#include "other_user.h"
#include "plain_urls.h"
#include "qt_printers.h"
#include "scoped_environment.h"
#include "settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(store.configFileStatus(), SettingsStore::ConfigFileStatus::NoError);
    EXPECT_EQ(store.setStderrLogLevel("info", Storage::ConfigFile),
              std::unexpected(QString("Failed to save setting \"StderrLogLevel\" to the configuration file: the "
                                      "application data folder is not used.")));
    EXPECT_EQ(store.stderrLogLevel(), "warning");
}

// A file with a line that does not read as it looks is a format error,
// named with its line, and never written over.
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
        EXPECT_EQ(store.configFileStatus(), SettingsStore::ConfigFileStatus::FormatError);
        const std::optional<QString> fault = store.configFileProblem();
        ASSERT_TRUE(fault);
        EXPECT_TRUE(fault->contains(each.named)) << fault->toStdString();
        EXPECT_FALSE(store.setStderrLogLevel("debug", SettingsStore::Storage::ConfigFile));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), each.content);
    }
}

// A file that its owner made read-only stays as it is, with why; root may
// write any file, so a root run checks as the other user.
TEST(SettingsFile, AFileThatItsOwnerMadeReadOnlyIsNotWrittenOver)
{
    using zentor::support::otherUser;
    QTemporaryDir folder;
    const QString configPath = folder.filePath("zentor.config");
    const QByteArray content = "; mine, not to be changed\n[General]\nStderrLogLevel=info\n";
    QFile file(configPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const bool dropRights = ::geteuid() == 0;
    if (dropRights) {
        zentor::support::openWayFor(folder.path());
        for (const QString& path : {folder.path(), configPath})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), otherUser, otherUser), 0);
    }

    const QByteArray refusal = zentor::support::reportOfChild([&] {
        if (dropRights && !zentor::support::becomeOtherUser())
            return QByteArray("not the other user");
        SettingsStore store(configPath);
        const SettingsStore::Change set = store.setStderrLogLevel("debug", Storage::ConfigFile);
        return set ? QByteArray("written") : set.error().toUtf8();
    });

    EXPECT_EQ(QString::fromUtf8(refusal), "Failed to save setting \"StderrLogLevel\" to the configuration file \""
                                              + configPath + "\" (\"" + configPath
                                              + "\" cannot be written: Permission denied).");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(configPath).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
}

// A file far larger than any configuration (a disk image that a link leads
// to, say) is named with its size and not read, where every command ran out
// of memory reading it; nothing is written over it.
TEST(SettingsFile, AFileTooLargeToBeAConfigurationIsNamedAndNotRead)
{
    QTemporaryDir folder;
    const QString configPath = folder.filePath("zentor.config");
    const qint64 size = qint64(3) * 1024 * 1024 * 1024;
    {
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("StderrLogLevel=info\n") > 0 && file.resize(size));
    }

    SettingsStore store(configPath);
    EXPECT_EQ(store.configFileStatus(), SettingsStore::ConfigFileStatus::AccessError);
    const QString tooLarge = "\"" + configPath + "\" holds 3221225472 bytes, more than the 1 MiB that a "
                             "configuration file may hold";
    EXPECT_EQ(store.configFileProblem(), tooLarge + ".");
    EXPECT_EQ(store.stderrLogLevel(), "warning");
    EXPECT_EQ(store.setStderrLogLevel("debug", Storage::ConfigFile),
              std::unexpected("Failed to save setting \"StderrLogLevel\" to the configuration file \"" + configPath
                              + "\" (" + tooLarge + ")."));
    EXPECT_EQ(QFileInfo(configPath).size(), size);
}

// A change that would take the file past what a configuration file may
// hold is refused, the file as it was: written, it was refused by every
// later run, the value just set with the rest, after a change that said it
// was done. A change that keeps it within the bound is made.
TEST(SettingsFile, AChangeThatWouldTakeTheFilePastItsBoundIsRefused)
{
    const qint64 bound = 1024 * 1024;
    struct Case {
        const char* standing;
        const char* set;
        bool written;
    };
    for (const Case& each : {Case{"info", "warning", false}, Case{"warning", "debug", true}}) {
        SCOPED_TRACE(each.set);
        const QByteArray head = QByteArray("[General]\nStderrLogLevel=") + each.standing + "\n; ";
        const QByteArray full = head + QByteArray(bound - head.size() - 1, 'x') + '\n';
        QTemporaryDir folder;
        const QString configPath = folder.filePath("zentor.config");
        {
            QFile file(configPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(full) == bound);
        }

        const SettingsStore::Change set = SettingsStore(configPath).setStderrLogLevel(each.set, Storage::ConfigFile);

        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        if (each.written) {
            EXPECT_TRUE(set);
            EXPECT_EQ(after, QByteArray(full).replace(each.standing, each.set));
            EXPECT_EQ(SettingsStore(configPath).stderrLogLevel(), each.set);
        } else {
            EXPECT_EQ(set, std::unexpected("Failed to save setting \"StderrLogLevel\" to the configuration file \""
                                           + configPath + "\" (with the change it would hold 1048579 bytes, more "
                                           "than the 1 MiB that a configuration file may hold: make room in \""
                                           + configPath + "\" by hand)."));
            EXPECT_EQ(after, full);
        }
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
        EXPECT_EQ(store.configFileStatus(), SettingsStore::ConfigFileStatus::NoError);
    }
    EXPECT_FALSE(QFile::exists(data.machineDirectory() + "/zentor.config"));
}

// A line that would set the repository URLs and does not read as it looks
// (cut by a ";", a "\\" that drops what follows, a byte order mark) is never
// requested, nor a value of another place in its stead: the run is refused
// with the line and how to mend it in the file. What set-config writes reads
// whole; a ";" in a comment line cuts nothing.
TEST(SettingsFile, ALineOfRepositoryUrlsThatDoesNotReadAsItLooksIsNotRequested)
{
    QTemporaryDir folder;
    const QString configPath = folder.filePath("zentor.config");
    {
        SettingsStore store(configPath);
        ASSERT_TRUE(store.setRepositoryUrls(plainUrls({"http://host.example/a;b/"}), Storage::ConfigFile));
    }
    const std::expected<QVector<QUrl>, QString> written = SettingsStore(configPath).requestedRepositoryUrls();
    ASSERT_TRUE(written) << written.error().toStdString();
    EXPECT_EQ(*written, QVector<QUrl>{QUrl("http://host.example/a;b/")});

    const struct {
        QByteArray file;
        const char* refusal; // none where the URLs are requested
    } cases[] = {
        {.file = "RepositoryUrl=http://host.example/a;b/\n", .refusal = "has a \";\" after its \"=\""},
        {.file = "[General]\nRepositoryUrl = http://host.example/ ; a comment\n", .refusal = "has a \";\""},
        {.file = "RepositoryUrl=http://alice:pw@127.0.0.1\\@evil/\n", .refusal = "holds \"\\@\", an escape"},
        {.file = "RepositoryUrl=\xEF\xBB\xBFhttp://host.example/\n", .refusal = "holds a byte order mark"},
        {.file = "RepositoryUrl=http://host.example/ # mine\n", .refusal = "has a \"#\" after a blank"},
        {.file = "RepositoryUrl=\"http://host.example/a;b/\"\n", .refusal = nullptr},
        {.file = "; RepositoryUrl=http://host.example/a;b/\nRepositoryUrl=http://host.example/\n", .refusal = nullptr},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.file.toStdString());
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(each.file);
        file.close();
        const std::expected<QVector<QUrl>, QString> urls = SettingsStore(configPath).requestedRepositoryUrls();
        ASSERT_EQ(!urls, each.refusal != nullptr);
        if (!urls) {
            EXPECT_TRUE(urls.error().startsWith("The value of RepositoryUrl in the configuration file does not read "
                                                "as it looks, and is not used; nothing was done. Line "))
                << urls.error().toStdString();
            EXPECT_TRUE(urls.error().contains(each.refusal)) << urls.error().toStdString();
            EXPECT_FALSE(urls.error().contains(":pw@")) << urls.error().toStdString();
        }
    }
}

// A URL of the file that is refused says how to mend it: with set-config
// where set-config would change the file, and else in the file, with why
// set-config would not; followed, the advice works.
TEST(SettingsFile, TheMendOfARefusedUrlInTheFileIsOneThatWorks)
{
    QTemporaryDir folder;
    const QString configPath = folder.filePath("zentor.config");
    const QString target = folder.filePath("dotfiles/zentor.config");
    const QString byHand = "; mend it in the file, which set-config --global does not change ";
    const struct {
        const char* name;
        QByteArray content;
        bool throughLink;
        QString mend;
    } cases[] = {
        {.name = "a file",
         .content = "RepositoryUrl=http://exa mple.com/r/\n",
         .throughLink = false,
         .mend = "; set it anew with \"set-config --global RepositoryUrl <URL>\", or remove it with \"set-config "
                 "--global RepositoryUrl --unset\"."},
        {.name = "a file with a faulty line",
         .content = "RepositoryUrl=http://exa mple.com/r/\n# mine\n",
         .throughLink = false,
         .mend = byHand + "while a line of it does not read as it looks."},
        {.name = "a link to a file",
         .content = "RepositoryUrl=http://exa mple.com/r/\n",
         .throughLink = true,
         .mend = byHand + "through the link at its path (to \"" + target + "\")."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QDir(folder.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        const QString written = each.throughLink ? target : configPath;
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(each.content) == each.content.size());
        file.close();
        if (each.throughLink) {
            ASSERT_TRUE(QFile::link(target, configPath));
        }

        SettingsStore store(configPath);
        const std::expected<QVector<QUrl>, QString> urls = store.requestedRepositoryUrls();
        ASSERT_FALSE(urls);
        EXPECT_TRUE(urls.error().endsWith(each.mend)) << urls.error().toStdString();
        const bool setConfigAdvised = !each.mend.startsWith(byHand);
        EXPECT_EQ(bool(store.setRepositoryUrls(plainUrls({"http://example.com/r/"}), Storage::ConfigFile)),
                  setConfigAdvised);
    }
}

// A link at the path of the configuration file, dangling or not, is read
// through where it leads to a file, and named where it leads to none; it is
// never written through nor replaced, and no folder is made for it.
TEST(SettingsFile, ALinkAtItsPathIsNeverWritten)
{
    QTemporaryDir folder;
    const QString configPath = folder.filePath("zentor.config");
    const QString target = folder.filePath("dotfiles/zentor.config");
    const struct {
        const char* name;
        bool targetStands;
    } cases[] = {{.name = "to a file", .targetStands = true}, {.name = "dangling", .targetStands = false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QDir(folder.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        if (each.targetStands) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("StderrLogLevel=info\n") > 0);
        }
        ASSERT_TRUE(QFile::link(target, configPath));

        SettingsStore store(configPath);
        if (each.targetStands) {
            EXPECT_EQ(store.configFileStatus(), SettingsStore::ConfigFileStatus::NoError);
            EXPECT_EQ(store.stderrLogLevel(), "info");
        } else {
            EXPECT_EQ(store.configFileStatus(), SettingsStore::ConfigFileStatus::AccessError);
            EXPECT_EQ(store.configFileProblem(), "\"" + configPath + "\" is a link to \"" + target
                                                     + "\", which cannot be opened: No such file or directory.");
        }
        const SettingsStore::Change set = store.setStderrLogLevel("debug", Storage::ConfigFile);
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error(), "Failed to save setting \"StderrLogLevel\" to the configuration file \"" + configPath
                                   + "\" (\"" + configPath + "\" is a link (to \"" + target
                                   + "\"), and the configuration file is written through no link nor put in its "
                                     "place: change the file it leads to by hand, or put the file itself at \""
                                   + configPath + "\").");
        EXPECT_EQ(QFileInfo(configPath).symLinkTarget(), target);
        EXPECT_EQ(QFile::exists(target), each.targetStands);
        EXPECT_EQ(QFileInfo::exists(QFileInfo(target).path()), each.targetStands);
        if (each.targetStands) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "StderrLogLevel=info\n");
        }
    }
}
