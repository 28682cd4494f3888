// What the list controls (pop-up buttons, browsers, check-box and
// radio-button lists) share: reading the list, wrapping a single chosen
// value, and turning a submitted position back into an entry. A position
// comes from the browser, so only a decimal index below the list's count
// names an entry; anything else ("7" of three, "x", "-1", "") names none,
// rather than raising a range exception any client could force.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSString;
struct VLAssociation;
struct VLContext;
struct VLInput;
struct VLRequest;

namespace vl {

// The list binding's value when it is an array; nil otherwise, with the
// log line "<class>:'list' is not an array!" for a value that is not nil.
KSArray* listValue(VLAssociation* list, id component, Class cls);

// The same without the log line, for the take-values phase: the line was
// written when the list was shown.
KSArray* quietListValue(VLAssociation* list, id component);

// The value itself when it is an array, a one-entry array of it
// otherwise, nil for nil.
KSArray* asArray(id value);

// The entry of list at the position the submitted text gives, nil when
// it is no decimal index below the list's count.
id entryAtSubmittedIndex(KSArray* list, id submitted);

// The entries of list that the submitted positions name, in the order
// submitted; positions that name none are left out.
KSArray* entriesAtSubmittedIndexes(KSArray* list, KSArray* submitted);

// The description of the association's value in component; nil when
// the association or its value is nil.
KSString* textOf(VLAssociation* association, id component);

// Whether the control's entries go by their values' texts rather than
// their positions: "value" is bound or the component asks for 3.5 request
// handling.
bool byValue(VLInput* control, VLContext* context);

// The list controls' "takeValuesFromRequest:inContext:": sends
// "_slowTakeValuesFromRequest:inContext:" when they go by value, else
// "_fastTakeValuesFromRequest:inContext:".
void takeListValues(VLInput* self, SEL, VLRequest* request, VLContext* context);

}  // namespace vl
