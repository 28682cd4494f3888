// The process-wide count of edits that can change the SQL written for a
// model: every announced change (willChange) of a model, entity, attribute,
// relationship or stored procedure, and every change of a switch that
// decides how names are written (OVSQLExpression's quoting). A text made
// from the model while the count held one value stands while it still holds
// it: the count is read before the text is made, and each edit of the
// model raises it before it stores anything (the switch, once stored), so
// an edit made since shows as a new count.
// Edits of a model that other threads are reading meanwhile are no more safe
// than before; the count only tells a later reader that one happened.
#pragma once

#include <cstdint>

namespace ov {

uint64_t modelChangeCount();
void noteModelChange();

}  // namespace ov
