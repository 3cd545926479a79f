#pragma once

#include "util/locked_files_detector.h"

#include <deque>

// A detector that answers from a script and counts its calls.
class FakeLockedFilesDetector final : public zentor::util::LockedFilesDetector {
public:
    bool setFilesResult = true;
    // One answer per getList; an empty script answers "no holders".
    std::deque<std::optional<LockedFilesInfo>> lists;
    bool shutdownResult = true;

    QVector<QStringList> registered;
    int listCalls = 0;
    int shutdownCalls = 0;

    bool setFiles(const QStringList& files) override
    {
        registered.append(files);
        return setFilesResult;
    }
    std::optional<LockedFilesInfo> getList() override
    {
        ++listCalls;
        if (lists.empty())
            return LockedFilesInfo{};
        std::optional<LockedFilesInfo> answer = lists.front();
        lists.pop_front();
        return answer;
    }
    bool shutdown() override
    {
        ++shutdownCalls;
        return shutdownResult;
    }
    bool restart() override { return false; }
};
