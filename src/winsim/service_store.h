#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace zentor::winsim {

// The service control manager of the simulated machine: one record per
// service in the folder "services" of the system root, changed under the
// store's lock. Service names are matched without regard to case and never
// used as file names. Failures are Windows' error codes:
namespace ServiceError {
constexpr int FileNotFound = 2; // the service's program is missing
constexpr int WriteFault = 29; // a record could not be written
constexpr int InvalidName = 123; // empty, longer than 256, or holding "/" or "\"
constexpr int DatabaseLocked = 1055; // the store's lock could not be taken
constexpr int AlreadyRunning = 1056;
constexpr int Disabled = 1058;
constexpr int DoesNotExist = 1060;
constexpr int NotActive = 1062;
constexpr int Exists = 1073;
constexpr int DependencyMissing = 1075;
constexpr int RecordCorrupt = 1392; // a record could not be read
} // namespace ServiceError

template <typename T>
using ServiceResult = std::expected<T, int>;

// When the service starts: the words of "sc create ... start=".
enum class ServiceStartType { Boot, System, Auto, Demand, Disabled, DelayedAuto };

std::optional<ServiceStartType> serviceStartTypeFromWord(const QString& word);
QString serviceStartTypeWord(ServiceStartType startType);

enum class ServiceState { Stopped, Running };

// What a service is created with.
struct ServiceDefinition {
    QString name;
    QString displayName;
    QString binaryPath; // as given: the program, in double quotes when it has blanks, and its arguments
    ServiceStartType startType = ServiceStartType::Demand;
    QStringList dependencies;
};

struct ServiceRecord {
    ServiceDefinition definition;
    QString securityDescriptor; // SDDL
    ServiceState state = ServiceState::Stopped;
};

// The security descriptor that Windows gives a new service.
QString defaultServiceSecurityDescriptor();

bool isValidServiceName(const QString& name);

// The program of a binary path: the text in its leading double quotes, or
// else its text up to the first blank.
QString serviceProgramPath(const QString& binaryPath);

ServiceResult<ServiceRecord> queryService(const QString& name);

// A new service, stopped, with the default security descriptor; Exists when
// one of that name is there already.
ServiceResult<void> createService(const ServiceDefinition& definition);

// Runs a stopped service: AlreadyRunning, Disabled, DependencyMissing when a
// service it depends on does not exist, FileNotFound when its program is missing.
ServiceResult<void> startService(const QString& name);

// Stops a running service; NotActive when it is not running.
ServiceResult<void> stopService(const QString& name);

ServiceResult<void> deleteService(const QString& name);

// Replaces the service's security descriptor; the text must parse, its parse
// error's code when not.
ServiceResult<void> setServiceSecurity(const QString& name, const QString& sddl);

} // namespace zentor::winsim
