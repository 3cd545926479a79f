#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace zentor::support {

// The permission bits of what stands at the path (a link's own).
inline mode_t modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

inline void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// The umask of the test, put back when it goes.
class CreationMask {
public:
    explicit CreationMask(mode_t mask) : before(::umask(mask)) {}
    ~CreationMask() { ::umask(before); }
    CreationMask(const CreationMask&) = delete;
    CreationMask& operator=(const CreationMask&) = delete;

private:
    mode_t before;
};

} // namespace zentor::support
