#pragma once

#include "util/locked_files_detector.h"
#include "winsim/restart_manager.h"

#include <memory>
#include <optional>

namespace zentor::util {

// The detector over a Restart Manager session, which lives as long as the
// detector: started at construction, ended at destruction after restarting
// what shutdown closed.
class LockedFilesDetectorWin final : public LockedFilesDetector {
public:
    explicit LockedFilesDetectorWin(std::shared_ptr<winsim::RestartManager> restartManager);
    ~LockedFilesDetectorWin() override;
    LockedFilesDetectorWin(const LockedFilesDetectorWin&) = delete;
    LockedFilesDetectorWin& operator=(const LockedFilesDetectorWin&) = delete;

    bool setFiles(const QStringList& files) override;
    std::optional<LockedFilesInfo> getList() override;
    bool shutdown() override;
    bool restart() override;

private:
    std::shared_ptr<winsim::RestartManager> restartManager;
    std::optional<quint32> session; // none when it could not be started
    bool shutdownDone = false;      // what shutdown closed waits for restart
};

} // namespace zentor::util
