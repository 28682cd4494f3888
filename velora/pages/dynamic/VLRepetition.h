// VLRepetition shows its content once per element of its "list" (pushed
// into "item") or "count" times, pushing the turn number into "index".
// Every turn runs one element-ID component deeper: the turn number, or
// the "identifier" text percent-encoded to letters, digits, "-" and "_"
// so data cannot add components or quotes. Outside forms, without an
// identifier, the action phase visits only the turn the sender ID names.
//
//   Rows: VLRepetition { list = items; item = item; index = row; }
#pragma once

#include <cstdint>

#include "velora/pages/elements/VLDynamicElement.h"

struct VLHTMLStaticGroup;

struct VLRepetition : VLDynamicElement {
  KS_CLASS_FACE(VLRepetition)

  VLAssociation* _list;        // nil when not bound
  VLAssociation* _item;        // settable; nil when not bound
  VLAssociation* _identifier;  // nil when not bound
  VLAssociation* _count;       // nil when not bound
  VLAssociation* _index;       // settable; nil when not bound
  VLHTMLStaticGroup* _childrenGroup;
};

namespace vl {
// The text as one element-ID component: every byte other than ASCII
// letters, digits, "-" and "_" as "%" and two upper-case hex digits.
KSString* elementIDComponentForText(KSString* text);
}  // namespace vl
