#include "winsim/elevation.h"

#include <atomic>
#include <unistd.h>

namespace zentor::winsim {

namespace {

// -1: ask the system; 0 or 1: the answer a test chose.
std::atomic<int> elevationOverride{-1};

} // namespace

bool isElevated()
{
    const int chosen = elevationOverride.load();
    if (chosen >= 0)
        return chosen == 1;
    return ::geteuid() == 0;
}

void setElevationOverride(std::optional<bool> elevated)
{
    elevationOverride.store(elevated ? int(*elevated) : -1);
}

} // namespace zentor::winsim
