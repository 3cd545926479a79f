#pragma once

#include "settings/config_file_reading.h"
#include "settings/repository_credentials.h"
#include "settings/settings_table.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVector>
#include <expected>
#include <memory>
#include <optional>

namespace zentor {

// Typed access to the program's settings. A value comes from the first of: a
// command-line override, the registry's settings table, the configuration file
// "zentor.config" in the application data directory, the built-in default.
// The logins of repository URLs are not settings: they are kept in the
// credentials file beside the configuration file (RepositoryCredentials), and
// the URLs are stored without them. Used on the main thread only.
class SettingsStore {
public:
    enum class Source { Default = 0, ConfigFile = 1, Registry = 2, Override = 3 };
    enum class Storage { ConfigFile = 1, Registry = 2 };
    enum class ConfigFileStatus { NoError = 0, AccessError = 1, FormatError = 2 };

    struct Value {
        Source source = Source::Default;
        QVariant value;
    };

    // The configuration file of the application data directory; none when
    // that directory may not be used (see util::usableApplicationDataDirectory).
    SettingsStore();
    // The configuration file at the given path, the credentials file beside
    // it; neither for an empty path.
    explicit SettingsStore(const QString& configFilePath);
    // The path of the configuration file in the directory; empty for none.
    static QString configFileIn(const QString& directory);
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Lets the registry's settings table take part in every later read and
    // receive writes to Storage::Registry; registryFile names the registry
    // where the credentials file notes which installations use a login.
    void setRegistryTable(std::unique_ptr<SettingsTable> table, QString registryFile);
    // Whether a registry's table was attached.
    bool hasRegistry() const { return registryTable != nullptr; }
    void setOverride(const QString& key, const QVariant& value);

    // A change of a setting: done, or why it failed, in words for the user
    // ("Failed to save setting "StderrLogLevel" to the registry (database or
    // disk is full)."). Nothing is logged: the caller tells it.
    using Change = std::expected<void, QString>;

    Value value(const QString& key) const;
    // Done only when the storage has the value.
    Change setValue(const QString& key, const QVariant& value, Storage storage);

    // The configuration file as the run read it at its start, or after its
    // own change: NoError without one (an empty path, or nothing at it);
    // AccessError where it cannot be read (no regular file, a link that
    // leads to none, no rights); FormatError where a line does not read as
    // it looks (ConfigFileReading::faults).
    ConfigFileStatus configFileStatus() const;
    // What is wrong with the configuration file, in words for the user after
    // "Failed to access configuration file." or "Error reading
    // configuration file.": the file and the system's cause, or the first
    // line that does not read as it looks, what to do and which other lines
    // do not either; none where nothing is.
    std::optional<QString> configFileProblem() const;
    QString configFilePath() const;

    bool dumpJsonInputOutput() const;
    QStringList loggingRules() const;
    // The repository URLs of the value that counts: each text that is a URL
    // as typed (util::readPlainUrl), in the order of the list; a faulty
    // configuration file's without their logins.
    QVector<QUrl> repositoryUrls() const;
    // The repository URLs that a run requests: each text of the value that
    // counts, read as set-config reads a value (util::readPlainUrl), in the
    // order of the list; a faulty configuration file's without their logins.
    // A text that the reading refuses, or a line of the configuration file
    // that would set the value and does not read as it looks, refuses them
    // all, with the message that names the key, where the value is kept, the
    // text as typed with its login hidden and how to mend it: a URL is
    // requested as judged or not at all.
    std::expected<QVector<QUrl>, QString> requestedRepositoryUrls() const;
    // The logins that serve this run's requests to their repositories before
    // the credentials file's: those that the repository URLs given for this
    // run (an override) carry, kept nowhere, and those that an earlier
    // version left in the registry's repository URLs, which serve from there
    // until a run that changes the registry moves them to the credentials
    // file (moveRegistryLoginsToCredentials). An override's wins.
    RepositoryLogins loginsForThisRun() const;
    QString stderrLogLevel() const;

    Change setDumpJsonInputOutput(bool dump, Storage storage);
    Change setLoggingRules(const QStringList& rules, Storage storage);
    // Makes each URL's path end with "/" and stores the URL's text; a URL's
    // login goes to the credentials file, the URL is stored without (see
    // changeRepositoryUrls).
    Change setRepositoryUrls(const QVector<QUrl>& urls, Storage storage);
    // Moves the logins of the repository URLs that the configuration file and
    // the registry hold into the credentials file, and stores the URLs without
    // them, unchanged otherwise; a text that is no URL as typed
    // (util::readPlainUrl) keeps what could be its login hidden
    // ("https://***@host/"). Overrides are left alone: a login given for one
    // run is used for that run only; and so is a configuration file that
    // cannot be read or does not read as it looks, which is not written
    // over.
    void moveRepositoryLoginsToCredentials();
    // The same for the registry alone, whose readable copy other users read:
    // for a run that changed the registry, before it makes that copy anew.
    void moveRegistryLoginsToCredentials();
    Change setStderrLogLevel(const QString& level, Storage storage);

private:
    // Why a setting was not saved to the configuration file, the cause in
    // its words where it gave them.
    QString fileNotSaved(const QString& key, const QString& cause) const;
    // The URLs of a value from the source; those of a configuration file
    // that does not read as it looks without their logins: the fault's text
    // says that no login written there is used until it is mended, and its
    // logins are not moved to the credentials file before.
    QVector<QUrl> withUsableLogins(QVector<QUrl> urls, Source source) const;
    void moveLoginsToCredentials(const QVector<Storage>& storages);
    // Why set-config --global leaves the configuration file as it stands, in
    // words that follow "which set-config --global does not change" (see
    // configFileKeptAsItStands); none where it changes it.
    std::optional<QString> configFileKept() const;
    QVariant overrideValue(const QString& key) const;
    QVariant registryValue(const QString& key) const;
    QVariant fileValue(const QString& key) const;
    // Reads the configuration file anew.
    void loadConfigFile();
    static QVariant defaultValue(const QString& key);
    using CredentialsLock = std::expected<RepositoryCredentials::Lock, QString>;
    // The lock of the settings files (the configuration file and the
    // credentials file), held by every change of them; what changes killed
    // half-way left beside either goes once it is held.
    CredentialsLock lockForChange() const;
    // The held lock is needed for the configuration file only.
    Change setValue(const CredentialsLock& held, const QString& key, const QVariant& value, Storage storage);
    // Why the file could not be written, with the system's cause.
    std::expected<void, QString> writeFileValue(const CredentialsLock& held, const QString& key,
                                                const QVariant& value);
    std::expected<void, QString> writeRegistryValue(const QString& key, const QVariant& value);
    // Stores the URLs in the storage, their logins in the credentials file.
    // Before the URLs are stored, the credentials file keeps their logins
    // and notes which places (the configuration file, this installation's
    // registry) use each login, the storage changed by what it holds and by
    // the URLs; once they are stored, it takes off each of these places that
    // uses a login no longer, and a login goes with its last place. Logins
    // that other installations use, or that this change did not touch, stay;
    // a change killed in between is completed by the next one. Under the
    // held lock throughout.
    Change changeRepositoryUrls(const CredentialsLock& held, const QStringList& urls, Storage storage);
    struct UrlsWithoutLogins {
        QStringList urls;
        QVector<RepositoryLogin> logins;
    };
    // The URLs without their logins, and the logins.
    static UrlsWithoutLogins withoutLogins(const QStringList& urls);
    // Notes the logins and the places that use them in the credentials
    // file (see changeRepositoryUrls); why not, when it could not.
    std::expected<void, QString> recordLogins(const CredentialsLock& held, const QVector<RepositoryLogin>& logins,
                                              Storage storage, const QVector<QUrl>& newUrls) const;
    // Whether the storage is there: a configuration file, an attached registry.
    bool isAttached(Storage storage) const;
    // Which places storedRepositoryUrls gives: each that can be read, with
    // the texts of it that are URLs, or only those whose every text is one.
    enum class PlacesRead { WhatReads, EachAsWhole };
    // The repository URLs of the places, as they stand.
    QVector<StoredUrls> storedRepositoryUrls(const RepositoryCredentials::Lock& held, PlacesRead read) const;
    // The storage's texts of the key as they stand, for a holder of the lock
    // (none stored: an empty list); nothing when the storage cannot be read.
    std::optional<QStringList> storedValues(const RepositoryCredentials::Lock& held, const QString& key,
                                            Storage storage) const;
    void forgetUnusedLogins(const RepositoryCredentials::Lock& held) const;

    QString configPath; // empty: no configuration file
    // The configuration file as last read (none where nothing stands at its
    // path), or why it could not be read.
    std::expected<std::optional<ConfigFileReading>, QString> configFile = std::nullopt;
    std::unique_ptr<SettingsTable> registryTable; // null until the registry is attached
    QString registryPlace; // the registry's file, as the credentials file names it
    QMap<QString, QVariant> overrides;
    RepositoryCredentials credentials;
};

} // namespace zentor
