#pragma once

#include <QString>
#include <QStringList>

#include <variant>

// Option records of the configuration and query commands.
namespace zentor::options {

// "set-config" and "get-config"
struct SettingsOptions {
    enum class Scope { Registry = 0, Global = 1 };

    // "get-config" without a name.
    struct PrintAllOptions {
        bool operator==(const PrintAllOptions&) const = default;
    };
    // "get-config" with a name.
    struct PrintOption {
        QString name;
        bool operator==(const PrintOption&) const = default;
    };
    // "set-config".
    struct ModifyOption {
        Scope scope = Scope::Registry;
        QString name;
        QStringList values;
        bool unset = false;
        bool operator==(const ModifyOption&) const = default;
    };

    std::variant<PrintAllOptions, PrintOption, ModifyOption> request;

    bool operator==(const SettingsOptions&) const = default;
};

// "update"
struct UpdateOptions {
    bool operator==(const UpdateOptions&) const = default;
};

// "init"; an empty architecture means the program's own.
struct InitOptions {
    QString architecture;
    bool operator==(const InitOptions&) const = default;
};

// "reset-registry"; an empty architecture means the program's own.
struct ResetRegistryOptions {
    QString architecture;
    bool operator==(const ResetRegistryOptions&) const = default;
};

// "search"
struct SearchOptions {
    QString regexp = QStringLiteral(".*");
    bool installed = false;
    bool operator==(const SearchOptions&) const = default;
};

// "check"
struct CheckOptions {
    bool operator==(const CheckOptions&) const = default;
};

// "show"
struct ShowOptions {
    QString package;
    bool files = false;
    bool operator==(const ShowOptions&) const = default;
};

// "history"
struct HistoryOptions {
    bool last = false;
    bool operator==(const HistoryOptions&) const = default;
};

// "self-upgrade"
struct SelfUpgradeOptions {
    bool noSignatureCheck = false;
    bool operator==(const SelfUpgradeOptions&) const = default;
};

// "continue-postponed"
struct ContinuePostponedOptions {
    bool operator==(const ContinuePostponedOptions&) const = default;
};

} // namespace zentor::options
