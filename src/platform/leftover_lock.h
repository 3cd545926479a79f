#pragma once

#include <expected>
#include <sys/stat.h>

// The program's temporaries are open to their owner alone for as long as
// they have no name of their own, and their writer holds them locked (flock)
// all that time. A lock on a leftover that only its owner may open is such a
// writer's at work; a lock on one that others may open proves nothing:
// anyone who may open a file may lock it, and no writer of the program's
// writes into such a file. An earlier version gave its temporaries their
// mode a moment before their name, and a kill between the two left them so.
namespace zentor::platform {

// Whether users besides the owner (and root) may open the file, and so lock it.
bool othersMayOpen(const struct stat& file);

// Takes the lock of an open file that may be a leftover, without waiting,
// before it goes: done when this process holds it, or when the file is open
// to others, whose lock tells nothing (the file then goes under whoever
// holds it). EWOULDBLOCK when a lock holds a file that only its owner may
// open: a writer is at work on it. The errno value of any other failure.
std::expected<void, int> lockLeftover(int descriptor);

} // namespace zentor::platform
