// The category LXSDescription of KSArray: the text a script node prints for
// a list of nodes or names, each element's description in turn.
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace {

KSString* descriptionWithSeparator(KSArray* self, SEL, KSString* separator) {
  KSMutableString* text = KSMutableString::class_()->string();
  for (uint32_t i = 0, n = self->count(); i < n; i++) {
    if (i) text->appendString(separator);
    text->appendString(ks::rootFace(self->objectAtIndex(i))->description());
  }
  return text;
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, LXSDescription, {ks::method<descriptionWithSeparator>("descriptionWithSeparator:")});
