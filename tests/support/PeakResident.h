// The process's peak resident size, which a load's transient arrays raise
// even when it frees them before it returns.
#pragma once

#include <fstream>
#include <string>

// The highest resident size since the last reset, in kB (-1 unknown).
inline long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Starts the peak again from the present resident size.
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }
