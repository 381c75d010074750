#pragma once

#include "platform/machine.h"

#include <string>

namespace quillon {

// Ends every running process whose image name equals the target, letter case
// ignored. True when every such process was ended (also when there was none,
// or no snapshot could be taken); false when one of them survived.
bool killprocess(platform::machine& machine, const std::u16string& target);

}  // namespace quillon
