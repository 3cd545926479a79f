#pragma once

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace zentor::support {

// Adds entries to the access control list of what stands at the path, in
// setfacl's words ("u:65534:rwx", "g:100:rwx,m::r-x"); to its default list
// with defaults. The mask follows the entries unless they give one. Fails
// the test when setfacl (Debian's acl) cannot.
inline void addAclEntries(const QString& path, const QString& entries, bool defaults = false)
{
    QProcess setfacl;
    setfacl.setProcessChannelMode(QProcess::MergedChannels);
    setfacl.start(QStringLiteral("setfacl"),
                  {defaults ? QStringLiteral("-dm") : QStringLiteral("-m"), entries, QStringLiteral("--"), path});
    ASSERT_TRUE(setfacl.waitForFinished(30'000)) << "setfacl: " << setfacl.errorString().toStdString();
    ASSERT_EQ(setfacl.exitCode(), 0) << setfacl.readAll().toStdString();
}

} // namespace zentor::support
