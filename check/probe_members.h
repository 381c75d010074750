#pragma once

#include <string>

namespace quillon {

// What the check's probes leave behind: kept by the window for its whole
// life, overwritten by every probe that runs.
struct probe_members {
    std::u16string inprocserver;    // written by jinhua
    std::u16string runentry;        // written by touchezeia
    std::u16string genprotectpath;  // written by the check's fourth rule
};

}  // namespace quillon
