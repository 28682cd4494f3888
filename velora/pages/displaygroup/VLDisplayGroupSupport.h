// What the files of VLDisplayGroup share: asking the delegate only what it
// answers, and setting one flag bit.
#pragma once

#include "velora/pages/displaygroup/VLDisplayGroup.h"

namespace vl::displaygroup {

// Whether the group has a delegate that answers question.
bool asks(VLDisplayGroup* group, SEL question);
// Sends message with the group as its one argument when the delegate answers it.
void tell(VLDisplayGroup* group, SEL message);
void setFlag(VLDisplayGroup* group, uint32_t bit, BOOL on);

}  // namespace vl::displaygroup
