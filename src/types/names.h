#pragma once

#include <QMetaType>
#include <QString>

namespace zentor {

// Package names and action kind names are both plain text on the wire, but
// mixing them up is a bug; distinct types let the compiler catch it.
class PackageName : public QString {
public:
    PackageName() = default;
    explicit PackageName(const QString& text) : QString(text) {}
    explicit PackageName(QString&& text) : QString(std::move(text)) {}
};

class ActionName : public QString {
public:
    ActionName() = default;
    explicit ActionName(const QString& text) : QString(text) {}
    explicit ActionName(QString&& text) : QString(std::move(text)) {}
};

inline uint qHash(const PackageName& name, uint seed = 0) noexcept
{
    return ::qHash(static_cast<const QString&>(name), seed);
}

inline uint qHash(const ActionName& name, uint seed = 0) noexcept
{
    return ::qHash(static_cast<const QString&>(name), seed);
}

// Registers both types with Qt's meta-type system (queued signals carry them).
void registerNameMetaTypes();

} // namespace zentor

Q_DECLARE_METATYPE(zentor::PackageName)
Q_DECLARE_METATYPE(zentor::ActionName)
