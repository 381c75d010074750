#pragma once

#include "check/detection_log.h"
#include "check/probe_members.h"
#include "platform/machine.h"

namespace quillon {

// Looks for the five trojans in a fixed order and reports the first found,
// or that none was, in the log; then scrolls the log to its end.
void run_trojan_check(platform::machine& machine, detection_log& log, probe_members& members);

}  // namespace quillon
