// The list controls' shared helpers (see VLListEntries.h).
#include "velora/pages/forms/VLListEntries.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/forms/VLInput.h"

namespace vl {

KSArray* listValue(VLAssociation* list, id component, Class cls) {
  id value = list ? list->valueInComponent(component) : nil;
  if (!value) return nil;
  if (ks::rootFace(value)->isKindOfClass(KSArray::class_())) return ks::as<KSArray>(value);
  KSLog(ks::str<"%@:'list' is not an array!">(), KSStringFromClass(cls));
  return nil;
}

KSArray* quietListValue(VLAssociation* list, id component) {
  id value = list ? list->valueInComponent(component) : nil;
  return value && ks::rootFace(value)->isKindOfClass(KSArray::class_()) ? ks::as<KSArray>(value) : nil;
}

KSArray* asArray(id value) {
  if (!value) return nil;
  if (ks::rootFace(value)->isKindOfClass(KSArray::class_())) return ks::as<KSArray>(value);
  return KSArray::class_()->arrayWithObject(value);
}

id entryAtSubmittedIndex(KSArray* list, id submitted) {
  if (!list || !submitted) return nil;
  KSString* text = ks::rootFace(submitted)->description();
  uint32_t length = text ? text->length() : 0, count = list->count();
  if (!length) return nil;
  uint64_t index = 0;
  for (uint32_t i = 0; i < length; i++) {
    unichar c = text->characterAtIndex(i);
    if (c < '0' || c > '9') return nil;
    index = index * 10 + (c - '0');
    if (index >= count) return nil;  // also keeps a long run of digits from wrapping
  }
  return list->objectAtIndex(static_cast<uint32_t>(index));
}

KSArray* entriesAtSubmittedIndexes(KSArray* list, KSArray* submitted) {
  KSMutableArray* chosen = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = submitted ? submitted->count() : 0; i < n; i++)
    if (id entry = entryAtSubmittedIndex(list, submitted->objectAtIndex(i))) chosen->addObject(entry);
  return chosen;
}

KSString* textOf(VLAssociation* association, id component) {
  id value = association ? association->valueInComponent(component) : nil;
  return value ? ks::rootFace(value)->description() : nil;
}

bool byValue(VLInput* control, VLContext* context) {
  return control->_value || control->_requiresVLF35RequestHandlingInContext(context);
}

void takeListValues(VLInput* self, SEL, VLRequest* request, VLContext* context) {
  SEL half = byValue(self, context) ? ks::sel<"_slowTakeValuesFromRequest:inContext:">()
                                    : ks::sel<"_fastTakeValuesFromRequest:inContext:">();
  ks::send<void>(self, half, request, context);
}

}  // namespace vl
