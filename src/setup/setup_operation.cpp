/*
 * Builds the operation object for the command that option parsing chose. setupOperation logs the
 * type of the active option record, registers the configured repository URLs with repocomm's local
 * folders, and then visits the command variant with SetupDispatch. SetupDispatch carries one
 * SetupContext made of the I/O handle, the parsed options, the settings and the registry. Each of
 * its overloads passes that context and its own record to the setup function for that record type,
 * and returns that function's result unchanged.
 */
#include "setup/setup_operation.h"

#include "op/operation_logging.h"
#include "repocomm/local_folders.h"
#include "setup/command_setups.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>
#include <variant>

namespace zentor::op {

namespace {

// The qualified name of a type, as its run-time type information gives it.
QString typeName(const std::type_info& type)
{
    // __cxa_demangle allocates the readable name with malloc, so the unique_ptr frees it with
    // std::free on every path; a status other than 0 means demangling failed, and the raw name
    // from type_info is used instead.
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 ? demangled.get() : type.name());
}

// Calls the set-up of the active option record.
struct SetupDispatch {
    SetupContext context;

    // The empty alternative has no setup function: the fatal log ends the process and names the
    // record's type.
    std::unique_ptr<Operation> operator()(const std::monostate& record) const
    {
        // A successful parse never leaves the command empty.
        QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcOperationSetup().categoryName())
            .fatal("Unsupported sub-options type! %s.", qPrintable(typeName(typeid(record))));
    }
    // std::visit picks the overload by the record's active type; each one hands the same context
    // and its record to that type's setup function.
    std::unique_ptr<Operation> operator()(const options::SettingsOptions& record) const
    {
        return setupSettingsOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::InitOptions& record) const
    {
        return setupInitOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::ResetRegistryOptions& record) const
    {
        return setupResetRegistryOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::SearchOptions& record) const
    {
        return setupSearchOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::ShowOptions& record) const
    {
        return setupShowOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::HistoryOptions& record) const
    {
        return setupHistoryOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::CalculateOptions& record) const
    {
        return setupCalculateOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::UpdateOptions& record) const
    {
        return setupUpdateOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::ActionsOptions& record) const
    {
        return setupActionsOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::CheckOptions& record) const
    {
        return setupCheckOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::DownloadOptions& record) const
    {
        return setupDownloadOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::SelfUpgradeOptions& record) const
    {
        return setupSelfUpgradeOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::InstallOptions& record) const
    {
        return setupInstallOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::UninstallOptions& record) const
    {
        return setupUninstallOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::UpgradeOptions& record) const
    {
        return setupUpgradeOperation(context, record);
    }
    std::unique_ptr<Operation> operator()(const options::ContinuePostponedOptions& record) const
    {
        return setupContinuePostponedOperation(context, record);
    }
};

} // namespace

std::unique_ptr<Operation> setupOperation(const options::ParsedOptions& options,
                                          std::shared_ptr<io::InputOutput> io, SettingsStore& settings,
                                          registry::PackageRegistry* registry)
{
    // Logged in a separate visit, so the type name is written before any setup function runs.
    std::visit([](const auto& record) {
        qCDebug(lcOperationSetup).noquote() << "Setting up operation object. Sub-options:" << typeName(typeid(record));
    }, options.command);
    // A file repository's list and packages are read from its folder alone.
    repocomm::addLocalFolders(settings.repositoryUrls());
    // The io handle, taken by value, is moved into the context; the local folders were registered
    // above, before any setup function runs.
    return std::visit(SetupDispatch{SetupContext{std::move(io), options, settings, registry}}, options.command);
}

} // namespace zentor::op
