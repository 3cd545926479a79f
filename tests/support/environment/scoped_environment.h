#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <optional>

// Sets (or with no value, unsets) an environment variable and restores it.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, std::optional<QByteArray> value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* name;
    std::optional<QByteArray> previous;
};

// Chooses whether the process counts as elevated, and gives the real answer back.
class ScopedElevation {
public:
    explicit ScopedElevation(bool elevated);
    ~ScopedElevation();
    ScopedElevation(const ScopedElevation&) = delete;
    ScopedElevation& operator=(const ScopedElevation&) = delete;
};

// A system root of the test's own in a temporary folder.
class ScopedSystemRoot {
public:
    ScopedSystemRoot();
    ~ScopedSystemRoot();
    ScopedSystemRoot(const ScopedSystemRoot&) = delete;
    ScopedSystemRoot& operator=(const ScopedSystemRoot&) = delete;

    QString path() const;

private:
    QTemporaryDir folder;
    ScopedEnvironmentVariable variable;
};

// The application's organisation and application names as the program sets them,
// with XDG_DATA_HOME and XDG_DATA_DIRS in a temporary folder, so that the user's
// and the machine-wide application data directories are the test's own.
class ScopedApplicationData {
public:
    ScopedApplicationData();
    ~ScopedApplicationData();
    ScopedApplicationData(const ScopedApplicationData&) = delete;
    ScopedApplicationData& operator=(const ScopedApplicationData&) = delete;

    QString userDirectory() const;
    QString machineDirectory() const;

private:
    QTemporaryDir folder;
    ScopedEnvironmentVariable dataHome;
    ScopedEnvironmentVariable dataDirs;
    QString previousOrganization;
    QString previousApplication;
};
