#pragma once

#include "check/detection_log.h"
#include "platform/machine.h"

namespace quillon {

// Ends every KartSvr.exe process, deletes Pirate 2.0's file and reports the
// outcome in the log. Runs the same whether or not the trojan is there.
void remove_pirate(platform::machine& machine, detection_log& log);

}  // namespace quillon
