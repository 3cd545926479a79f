#pragma once

#include <QDebug>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <optional>

namespace zentor::types {

// The device information of meta/auxiliary.json. Empty (no device information)
// when the file is absent or its object has no device ids.
struct Auxiliary {
    struct CoolerName {
        quint8 line = 0;
        quint8 vendor = 0;
        quint16 pump_version = 0;
        quint16 radiator_size = 0;
        QString name{};

        bool operator==(const CoolerName&) const = default;
    };

    struct DeviceInfo {
        // In file order; empty when the file lists none.
        QVector<CoolerName> cooler_names{};
        QString device_type{};
        QString display_name{};
        // One map per element of "ids", with that object's keys and values.
        QVector<QVariantMap> ids{};
        QString lister_stage2{};

        bool operator==(const DeviceInfo&) const = default;
    };

    std::optional<DeviceInfo> deviceInfo{};

    bool operator==(const Auxiliary&) const = default;
};

// A cooler's 48-bit id (line, vendor, pump version, radiator size from the
// high bits down) in lower-case hexadecimal without leading zeros.
QString coolerIdText(const Auxiliary::CoolerName& cooler);

// "Dev info for <display name>", or "Empty aux" without device information.
QString auxiliaryText(const Auxiliary& auxiliary);

QDebug operator<<(QDebug debug, const Auxiliary& auxiliary);

} // namespace zentor::types
