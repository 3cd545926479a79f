#pragma once

#include "winsim/restart_manager.h"

#include <QStringList>
#include <deque>
#include <utility>

// A Restart Manager that answers from a script and records its calls
// ("start", "register <count>", "list <capacity>", "shutdown", "restart",
// "end <session>"), so that every failure the detector handles can be played.
class ScriptedRestartManager final : public zentor::winsim::RestartManager {
public:
    static constexpr quint32 session = 7;

    quint32 startResult = 0;
    quint32 registerResult = 0;
    // One answer per list call; an empty script answers "no holders".
    std::deque<std::pair<quint32, zentor::winsim::RmList>> listAnswers;
    quint32 shutdownResult = 0;
    int shutdownError = 0;
    quint32 restartResult = 0;
    quint32 endResult = 0;
    int endError = 0;

    QStringList calls;

    quint32 startSession(quint32& handle) override
    {
        calls.append("start");
        handle = session;
        return startResult;
    }
    quint32 registerResources(quint32, const QStringList& files) override
    {
        calls.append(QStringLiteral("register %1").arg(files.size()));
        return registerResult;
    }
    quint32 getList(quint32, quint32 capacity, zentor::winsim::RmList& list) override
    {
        calls.append(QStringLiteral("list %1").arg(capacity));
        if (listAnswers.empty())
            return 0;
        auto [result, answer] = std::move(listAnswers.front());
        listAnswers.pop_front();
        list = std::move(answer);
        return result;
    }
    quint32 shutdown(quint32, int& lastError) override
    {
        calls.append("shutdown");
        lastError = shutdownError;
        return shutdownResult;
    }
    quint32 restart(quint32) override
    {
        calls.append("restart");
        return restartResult;
    }
    quint32 endSession(quint32 handle, int& lastError) override
    {
        calls.append(QStringLiteral("end %1").arg(handle));
        lastError = endError;
        return endResult;
    }
};
