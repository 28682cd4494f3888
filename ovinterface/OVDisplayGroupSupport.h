// What the files of OVDisplayGroup share: asking the delegate only what it
// answers, and setting one flag bit.
#pragma once

#include <cstdint>

#include "ovinterface/OVDisplayGroup.h"

namespace ov::displaygroup {

// Whether the group has a delegate that answers question.
bool asks(OVDisplayGroup* group, SEL question);
// Sends message with the group as its one argument when the delegate answers it.
void tell(OVDisplayGroup* group, SEL message);
void setFlag(OVDisplayGroup* group, uint32_t bit, BOOL on);

}  // namespace ov::displaygroup
