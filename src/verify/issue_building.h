#pragma once

#include "verify/verify_tool.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace pkgverify {

// Issue texts are translatable under the context "VerifyTool".
inline QString issueText(const char* text)
{
    return QCoreApplication::translate("VerifyTool", text);
}

// A check reports at most one issue, holding every message it found.
inline VerifyTool::Issues issuesOf(VerifyTool::Check check, const QStringList& messages)
{
    if (messages.isEmpty())
        return {};
    return {VerifyTool::Issue{check, messages}};
}

inline VerifyTool::Issues invalidSignatureIssue()
{
    return issuesOf(VerifyTool::PackageSignature, {issueText("Invalid package signature")});
}

} // namespace pkgverify
