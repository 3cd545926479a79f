#pragma once

#include <QString>
#include <QtGlobal>
#include <expected>
#include <optional>
#include <vector>

namespace zentor::winsim {

// Why a security-descriptor text was refused: a Windows error code and what
// was wrong where.
struct SddlError {
    int code = 0;
    QString message;
};

// One entry of an access list in its text form, "(type;flags;rights;object
// type;inherited object type;account)" with a condition after the account for
// callback and resource-attribute entries. The fields are kept as they were
// read, so an entry is written back exactly as it came.
struct AccessControlEntry {
    QString type;
    QString flags;
    QString rights;
    quint32 mask = 0; // the rights as a number
    QString objectType;
    QString inheritedObjectType;
    QString account;
    QString condition; // "(...)" or empty

    QString toString() const;
};

// A DACL or SACL: its flags ("P", "AI", "AR", "NO_ACCESS_CONTROL") as read and
// its entries in order.
struct AccessControlList {
    QString flags;
    std::vector<AccessControlEntry> entries;

    // "NO_ACCESS_CONTROL": a null list, which grants everything and holds nothing.
    bool isNull() const;
};

// A security descriptor in its SDDL text form: owner, group, DACL and SACL,
// each present or not.
struct SecurityDescriptor {
    std::optional<QString> owner;
    std::optional<QString> group;
    std::optional<AccessControlList> dacl;
    std::optional<AccessControlList> sacl;

    // Reads "O:...G:...D:...S:..." with the parts in any order, each at most
    // once; an empty text is a descriptor without any part.
    static std::expected<SecurityDescriptor, SddlError> parse(const QString& text);

    // The parts in the order owner, group, DACL, SACL.
    QString toString() const;

    // Adds an access-allowed entry without inheritance flags at the end of the
    // DACL, after its deny entries; false when there is no DACL or a null one.
    bool appendAllowedEntry(quint32 mask, const QString& account);
};

} // namespace zentor::winsim
