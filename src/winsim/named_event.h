#pragma once

#include "platform/file_descriptor.h"

#include <QString>
#include <expected>

namespace zentor::winsim {

// A named, manual-reset event that processes of this machine share, as the
// Windows kernel keeps them. Each event is one file in the folder "events" of
// the system root; every name, whatever characters it holds ("\", "/" and
// ".." included), maps to one file directly inside that folder.
//
// An event exists while its creator holds it: the creator's handle removes it
// when it goes, and an event whose creator died without closing it counts as
// gone. Handles are not copyable; moving one moves the ownership.
//
// Only the creator's user can open an event, as Windows keeps an event that
// an elevated program made with default security from other users: another
// user can neither open nor hold it, nor stand in the way of its handles.
class NamedEvent {
public:
    // A new event, not signalled. EEXIST when a live event has the name,
    // EACCES when another user's file has it; the errno value of anything
    // else that fails.
    static std::expected<NamedEvent, int> create(const QString& name);
    // The event of that name. ENOENT, and only ENOENT, means that no event of
    // that name exists; any other value is a failure to reach it (EACCES: it
    // is another user's).
    static std::expected<NamedEvent, int> open(const QString& name);

    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    // Closes the handle; the creator's close removes the event.
    ~NamedEvent();

    // Signals the event; it stays signalled (manual reset).
    std::expected<void, int> set();
    // Whether the event is signalled, without waiting.
    std::expected<bool, int> isSignalled() const;

private:
    NamedEvent(platform::FileDescriptor file, QString ownedPath);
    void close();

    platform::FileDescriptor file;
    // The event's file when this handle created it; empty for an opened one.
    QString ownedPath;
};

} // namespace zentor::winsim
