#include "winsim/restart_manager.h"

#include "platform/process.h"
#include "platform/process_launch.h"
#include "platform/process_status.h"
#include "winsim/elevation.h"
#include "winsim/holder_scan.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <unistd.h>
#include <vector>

namespace zentor::winsim {

namespace {

using namespace std::chrono_literals;

// How long the holders together get to end on request, and then to be gone
// once killed.
constexpr std::chrono::milliseconds closeWait = 5s;
constexpr std::chrono::milliseconds killWait = 5s;

// A holder asked to end, with what starts it again (when it could be read).
struct Ending {
    platform::ProcessHandle process;
    std::optional<platform::LaunchRecord> launch;
};

// Waits for every process until one deadline; those still running stay in the list.
void awaitAll(std::vector<Ending>& endings, std::chrono::milliseconds limit, std::vector<Ending>& ended)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    std::vector<Ending> running;
    for (Ending& ending : endings) {
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                                   std::chrono::milliseconds(0));
        if (ending.process.waitForExit(left) == platform::ProcessHandle::WaitResult::Exited)
            ended.push_back(std::move(ending));
        else
            running.push_back(std::move(ending));
    }
    endings = std::move(running);
}

// The Restart Manager over /proc: holders are the processes whose open
// files, mappings or executable are registered files; ending them is
// SIGTERM, a bounded wait, then SIGKILL; restarting starts each ended one
// again from its record.
class ProcessScanRestartManager final : public RestartManager {
public:
    quint32 startSession(quint32& session) override
    {
        session = nextSession++;
        sessions.emplace(session, Session{});
        return rm_result::success;
    }

    quint32 registerResources(quint32 session, const QStringList& files) override
    {
        Session* found = find(session);
        if (!found)
            return rm_result::invalidHandle;
        found->files.add(files);
        return rm_result::success;
    }

    quint32 getList(quint32 session, quint32 capacity, RmList& list) override
    {
        const Session* found = find(session);
        if (!found)
            return rm_result::invalidHandle;
        list = RmList{};
        std::expected<HolderClassification, int> scanned = scanHolders(*found);
        if (!scanned) {
            list.unscanned = scanned.error();
            return rm_result::success;
        }
        HolderClassification& scan = *scanned;
        list.needed = quint32(scan.holders.size());
        list.rebootReasons = scan.rebootReasons;
        if (list.needed > capacity)
            return rm_result::moreData;
        list.entries = std::move(scan.holders);
        return rm_result::success;
    }

    quint32 shutdown(quint32 session, int& lastError) override
    {
        lastError = 0;
        Session* found = find(session);
        if (!found)
            return rm_result::invalidHandle;
        // Where no holder can be found, none is ended.
        const HolderClassification scan = scanHolders(*found).value_or(HolderClassification{});
        // Our own process and pid 1 are never signalled: the call fails, the others still end.
        if (scan.rebootReasons & RmRebootReasonDetectedSelf)
            lastError = EPERM;
        std::vector<Ending> endings;
        for (const RmProcessInfo& holder : scan.holders) {
            if (holder.applicationType == RmCritical) {
                lastError = EPERM;
                continue;
            }
            if (auto ending = requestEnd(holder, lastError))
                endings.push_back(std::move(*ending));
        }

        std::vector<Ending> ended;
        awaitAll(endings, closeWait, ended);
        for (Ending& survivor : endings) {
            if (const auto killed = survivor.process.terminate(); !killed)
                lastError = killed.error();
        }
        awaitAll(endings, killWait, ended);
        if (!endings.empty())
            lastError = ETIMEDOUT;
        for (Ending& ending : ended) {
            if (ending.launch)
                found->ended.push_back(std::move(*ending.launch));
        }
        return lastError == 0 ? rm_result::success : rm_result::failShutdown;
    }

    quint32 restart(quint32 session) override
    {
        Session* found = find(session);
        if (!found)
            return rm_result::invalidHandle;
        bool allStarted = true;
        for (const platform::LaunchRecord& launch : found->ended)
            allStarted = platform::launchDetached(launch).has_value() && allStarted;
        found->ended.clear();
        return allStarted ? rm_result::success : rm_result::failRestart;
    }

    quint32 endSession(quint32 session, int& lastError) override
    {
        lastError = 0;
        return sessions.erase(session) == 1 ? rm_result::success : rm_result::invalidHandle;
    }

private:
    struct Session {
        WatchedFiles files;
        std::vector<platform::LaunchRecord> ended; // by shutdown, waiting for restart
    };

    Session* find(quint32 session)
    {
        const auto found = sessions.find(session);
        return found == sessions.end() ? nullptr : &found->second;
    }

    static std::expected<HolderClassification, int> scanHolders(const Session& session)
    {
        const std::expected<QVector<ScannedProcess>, int> scanned = scanProcesses(session.files);
        if (!scanned)
            return std::unexpected(scanned.error());
        return classifyHolders(*scanned, quint32(::getpid()), isElevated());
    }

    // Sends SIGTERM to the scanned holder; nothing when it is gone already
    // (its pid may name another process by now) or cannot be signalled.
    static std::optional<Ending> requestEnd(const RmProcessInfo& holder, int& lastError)
    {
        auto process = platform::ProcessHandle::open(holder.pid);
        if (!process) {
            if (process.error() != ESRCH)
                lastError = process.error();
            return std::nullopt;
        }
        // Checked after opening: from here on the handle names this process for good.
        const auto startTime = platform::processStartTime(holder.pid);
        if (!startTime || *startTime != holder.startTime)
            return std::nullopt;
        auto launch = platform::recordLaunch(holder.pid);
        if (const auto requested = process->requestClose(); !requested) {
            lastError = requested.error();
            return std::nullopt;
        }
        return Ending{std::move(*process), launch ? std::optional(std::move(*launch)) : std::nullopt};
    }

    std::map<quint32, Session> sessions;
    quint32 nextSession = 1;
};

} // namespace

std::shared_ptr<RestartManager> createRestartManager()
{
    return std::make_shared<ProcessScanRestartManager>();
}

} // namespace zentor::winsim
