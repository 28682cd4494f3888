// The string operations the Informix model description reads catalog
// text with: a name as a quoted literal for a catalog query, and the next
// character of a set (compared literally, no folding or composition).
#include "adaptors/informix/InformixSQLExpression.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace {

KSString* informixSQLStringValue(KSString* self, SEL) {
  return InformixSQLExpression::class_()->formatStringValue(self);
}

uint32_t indexOfCharacterFromSet(KSString* self, SEL, KSCharacterSet* set, uint32_t from) {
  for (uint32_t i = from, n = self->length(); i < n; ++i)
    if (set->characterIsMember(self->characterAtIndex(i))) return i;
  return KSNotFound;
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, OVInformixDescriptionPrivate,
                     {
                         ks::method<informixSQLStringValue>("informixSQLStringValue"),
                         ks::method<indexOfCharacterFromSet>("indexOfCharacterFromSet:fromIndex:"),
                     });
