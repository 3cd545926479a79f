/*
 * Keeps the services of the simulated machine as one JSON file each in the store's "services"
 * folder and runs create, query, start, stop, delete and security changes on them. Each change
 * goes through changeServices, which makes sure the folder exists, holds the store lock for the
 * whole change and hands the change a ServiceDatabase. queryService reads through a
 * ServiceDatabase built without a lock. ServiceDatabase maps a name to a file with recordFileName
 * and converts records with recordObject and readRecord. changeService adds a read-modify-write
 * step for changes to one existing record.
 */
#include "winsim/service_store.h"

#include "josch/json_values.h"
#include "winsim/security_descriptor.h"
#include "winsim/store_file.h"
#include "winsim/system_root.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <functional>

namespace zentor::winsim {

namespace {

const QString servicesFolder = QStringLiteral("services");
constexpr qsizetype maximumNameLength = 256;

struct StartTypeWord {
    ServiceStartType startType;
    const char* word;
};

// Each of the six start types has exactly one word here, so the two lookup functions below undo
// each other over these words.
constexpr std::array startTypeWords{
    StartTypeWord{ServiceStartType::Boot, "boot"},
    StartTypeWord{ServiceStartType::System, "system"},
    StartTypeWord{ServiceStartType::Auto, "auto"},
    StartTypeWord{ServiceStartType::Demand, "demand"},
    StartTypeWord{ServiceStartType::Disabled, "disabled"},
    StartTypeWord{ServiceStartType::DelayedAuto, "delayed-auto"},
};

// Records are named by a digest of the case-folded name: any service name,
// "..", "/" or a thousand characters included, gives a plain file name.
QString recordFileName(const QString& name)
{
    // Case folding before hashing makes "Spooler" and "SPOOLER" the same record; the hex SHA-256
    // digest is 64 characters, followed by ".service".
    const QByteArray digest = QCryptographicHash::hash(name.toCaseFolded().toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex()) + QStringLiteral(".service");
}

QJsonObject recordObject(const ServiceRecord& record)
{
    const ServiceDefinition& definition = record.definition;
    // The state is stored only as the boolean "running", since a service is either stopped or
    // running.
    return {
        {QStringLiteral("name"), definition.name},
        {QStringLiteral("displayName"), definition.displayName},
        {QStringLiteral("binaryPath"), definition.binaryPath},
        {QStringLiteral("startType"), serviceStartTypeWord(definition.startType)},
        {QStringLiteral("dependencies"), QJsonArray::fromStringList(definition.dependencies)},
        {QStringLiteral("securityDescriptor"), record.securityDescriptor},
        {QStringLiteral("running"), record.state == ServiceState::Running},
    };
}

std::optional<ServiceRecord> readRecord(const QByteArray& text)
{
    // Text that is not a JSON object yields an empty object, which then fails the string checks
    // below.
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    for (const char* field : {"name", "displayName", "binaryPath", "startType", "securityDescriptor"}) {
        if (!object.value(QLatin1String(field)).isString())
            return std::nullopt;
    }
    const auto startType = serviceStartTypeFromWord(object.value(QStringLiteral("startType")).toString());
    const auto dependencies = josch::jsonStringList(object.value(QStringLiteral("dependencies")));
    const QJsonValue running = object.value(QStringLiteral("running"));
    // A record without a known start-type word, a dependency list that jsonStringList accepts, or
    // a boolean "running" is refused whole; no field gets a default.
    if (!startType || !dependencies || !running.isBool())
        return std::nullopt;
    return ServiceRecord{
        {object.value(QStringLiteral("name")).toString(), object.value(QStringLiteral("displayName")).toString(),
         object.value(QStringLiteral("binaryPath")).toString(), *startType, *dependencies},
        object.value(QStringLiteral("securityDescriptor")).toString(),
        running.toBool() ? ServiceState::Running : ServiceState::Stopped,
    };
}

// The store's folder and the services in it, as one change sees them.
class ServiceDatabase {
public:
    // Writes need the lock of the change; a reader has none.
    ServiceDatabase(QString folder, const StoreLock* lock)
        : folder(std::move(folder))
        , lock(lock)
    {
    }

    // No value when the service does not exist.
    ServiceResult<std::optional<ServiceRecord>> find(const QString& name) const
    {
        // A read failure from readStoreFile is reported as RecordCorrupt, and an empty inner value
        // as no service.
        const auto text = readStoreFile(QDir(folder).filePath(recordFileName(name)));
        if (!text)
            return std::unexpected(ServiceError::RecordCorrupt);
        if (!*text)
            return std::nullopt;
        auto record = readRecord(**text);
        // The stored name must equal the asked one without regard to case; a file at this digest
        // holding another name counts as corrupt rather than as that service.
        if (!record || record->definition.name.compare(name, Qt::CaseInsensitive) != 0)
            return std::unexpected(ServiceError::RecordCorrupt);
        return record;
    }

    ServiceResult<ServiceRecord> get(const QString& name) const
    {
        if (!isValidServiceName(name))
            return std::unexpected(ServiceError::InvalidName);
        auto record = find(name);
        if (!record)
            return std::unexpected(record.error());
        if (!*record)
            return std::unexpected(ServiceError::DoesNotExist);
        return std::move(**record);
    }

    ServiceResult<void> put(const ServiceRecord& record) const
    {
        const QByteArray text = QJsonDocument(recordObject(record)).toJson(QJsonDocument::Indented);
        // put dereferences the lock, so only a database made by changeServices may write; the one
        // made by queryService has none.
        if (!writeStoreFile(*lock, QDir(folder).filePath(recordFileName(record.definition.name)), text))
            return std::unexpected(ServiceError::WriteFault);
        return {};
    }

    ServiceResult<void> remove(const QString& name) const
    {
        if (!removeStoreFile(QDir(folder).filePath(recordFileName(name))))
            return std::unexpected(ServiceError::WriteFault);
        return {};
    }

private:
    QString folder;
    const StoreLock* lock;
};

ServiceResult<void> changeServices(const std::function<ServiceResult<void>(const ServiceDatabase&)>& change)
{
    const auto folder = createSystemRootFolder(servicesFolder);
    if (!folder)
        return std::unexpected(ServiceError::WriteFault);
    // The lock is held until this function returns, after all the change's reads and writes, so
    // two changes never interleave.
    const StoreLock lock(QDir(*folder).filePath(QStringLiteral(".lock")));
    if (!lock.status())
        return std::unexpected(ServiceError::DatabaseLocked);
    return change(ServiceDatabase(*folder, &lock));
}

// Changes one existing service.
ServiceResult<void> changeService(const QString& name, const std::function<ServiceResult<void>(ServiceRecord&)>& change)
{
    // The record is read, changed in memory and written back under one lock; when the change
    // reports an error nothing is written.
    return changeServices([&](const ServiceDatabase& services) -> ServiceResult<void> {
        auto record = services.get(name);
        if (!record)
            return std::unexpected(record.error());
        if (auto changed = change(*record); !changed)
            return changed;
        return services.put(*record);
    });
}

} // namespace

std::optional<ServiceStartType> serviceStartTypeFromWord(const QString& word)
{
    for (const auto& entry : startTypeWords) {
        if (word == QLatin1String(entry.word))
            return entry.startType;
    }
    return std::nullopt;
}

QString serviceStartTypeWord(ServiceStartType startType)
{
    for (const auto& entry : startTypeWords) {
        if (entry.startType == startType)
            return QLatin1String(entry.word);
    }
    return {};
}

QString defaultServiceSecurityDescriptor()
{
    return QStringLiteral("D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
                          "(A;;CCLCSWLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)"
                          "S:(AU;FA;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;WD)");
}

bool isValidServiceName(const QString& name)
{
    return !name.isEmpty() && name.size() <= maximumNameLength && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\'));
}

QString serviceProgramPath(const QString& binaryPath)
{
    // For "\"C:\\Program Files\\x.exe\" -k" the text between the quotes is returned; without a
    // closing quote everything after the opening one is taken.
    if (binaryPath.startsWith(QLatin1Char('"'))) {
        const qsizetype closing = binaryPath.indexOf(QLatin1Char('"'), 1);
        return closing < 0 ? binaryPath.mid(1) : binaryPath.mid(1, closing - 1);
    }
    // Unquoted, the program ends at the first blank, so "C:\svc.exe -k net" gives "C:\svc.exe"; a
    // path with no blank is returned whole.
    return binaryPath.section(QLatin1Char(' '), 0, 0);
}

ServiceResult<ServiceRecord> queryService(const QString& name)
{
    if (!isValidServiceName(name))
        return std::unexpected(ServiceError::InvalidName);
    // Reading only looks the folder up and never creates it; when it cannot be found the error is
    // RecordCorrupt.
    const auto folder = systemRootFolderPath(servicesFolder);
    if (!folder)
        return std::unexpected(ServiceError::RecordCorrupt);
    // Reading needs no lock: a record is only ever replaced whole.
    return ServiceDatabase(*folder, nullptr).get(name);
}

ServiceResult<void> createService(const ServiceDefinition& definition)
{
    // The name is checked before the lock is taken, so a bad name never touches the store.
    if (!isValidServiceName(definition.name))
        return std::unexpected(ServiceError::InvalidName);
    return changeServices([&](const ServiceDatabase& services) -> ServiceResult<void> {
        // find rather than get, because a missing service is the case that succeeds here.
        const auto existing = services.find(definition.name);
        if (!existing)
            return std::unexpected(existing.error());
        if (*existing)
            return std::unexpected(ServiceError::Exists);
        return services.put({definition, defaultServiceSecurityDescriptor(), ServiceState::Stopped});
    });
}

ServiceResult<void> startService(const QString& name)
{
    return changeServices([&](const ServiceDatabase& services) -> ServiceResult<void> {
        auto record = services.get(name);
        if (!record)
            return std::unexpected(record.error());
        if (record->state == ServiceState::Running)
            return std::unexpected(ServiceError::AlreadyRunning);
        if (record->definition.startType == ServiceStartType::Disabled)
            return std::unexpected(ServiceError::Disabled);
        // Dependencies only have to exist, not run; a malformed dependency name is reported as
        // DependencyMissing rather than InvalidName.
        for (const QString& dependency : record->definition.dependencies) {
            if (!isValidServiceName(dependency))
                return std::unexpected(ServiceError::DependencyMissing);
            const auto found = services.find(dependency);
            if (!found)
                return std::unexpected(found.error());
            if (!*found)
                return std::unexpected(ServiceError::DependencyMissing);
        }
        // The program is checked last, on the real file system, after all record checks.
        if (!QFileInfo(serviceProgramPath(record->definition.binaryPath)).isFile())
            return std::unexpected(ServiceError::FileNotFound);
        record->state = ServiceState::Running;
        return services.put(*record);
    });
}

ServiceResult<void> stopService(const QString& name)
{
    return changeService(name, [](ServiceRecord& record) -> ServiceResult<void> {
        if (record.state != ServiceState::Running)
            return std::unexpected(ServiceError::NotActive);
        record.state = ServiceState::Stopped;
        return {};
    });
}

ServiceResult<void> deleteService(const QString& name)
{
    return changeServices([&](const ServiceDatabase& services) -> ServiceResult<void> {
        // get first, so a missing service gives DoesNotExist and a bad name InvalidName before
        // anything is removed.
        if (auto record = services.get(name); !record)
            return std::unexpected(record.error());
        return services.remove(name);
    });
}

ServiceResult<void> setServiceSecurity(const QString& name, const QString& sddl)
{
    // The text is parsed before the lock is taken, and a parse failure returns the SddlError's
    // code, 87, 1336 or 1337, as the service error.
    const auto descriptor = SecurityDescriptor::parse(sddl);
    if (!descriptor)
        return std::unexpected(descriptor.error().code);
    return changeService(name, [&](ServiceRecord& record) -> ServiceResult<void> {
        // The stored text is the parsed descriptor written back, so the parts are reordered:
        // "D:(A;;GA;;;SY)O:BA" is stored as "O:BAD:(A;;GA;;;SY)".
        record.securityDescriptor = descriptor->toString();
        return {};
    });
}

} // namespace zentor::winsim
