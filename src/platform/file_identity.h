#pragma once

#include <QString>

#include <optional>

namespace zentor::platform {

// Which file a name stands for: another file put in its place (a rename over
// it) has another identity, however alike the two are.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of what stands at the path (a link is not followed); nothing
// when nothing does.
std::optional<FileIdentity> fileIdentity(const QString& path);

} // namespace zentor::platform
