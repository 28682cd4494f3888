// KSDebugString: the mark a localized string carries while the
// localization switches are on. It wraps an immutable copy made in its own
// zone and answers that copy's characters; it never changes, so a copy of
// it is itself.
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSBundle.h"

namespace {

uint32_t length(KSDebugString* self, SEL) { return self->string->length(); }
unichar characterAtIndex(KSDebugString* self, SEL, uint32_t index) { return self->string->characterAtIndex(index); }
void getCharacters(KSDebugString* self, SEL, unichar* buffer, KSRange range) {
  self->string->getCharacters_range(buffer, range);
}
id copyWithZone(KSDebugString* self, SEL, KSZone*) { return self->retain(); }

void dealloc(KSDebugString* self, SEL cmd) {
  KSRelease(self->string);
  ks::sendSuper<void>(&KSDebugString::_obrt_class, self, cmd);
}

}  // namespace

extern "C" {

KSString* _KSLocalizedString(KSString* s) {
  if (!s || _KSIsLocalizedString(s)) return s;
  KSDebugString* marked = KSDebugString::class_()->alloc();
  marked->string = ks::as<KSString>(s->copyWithZone(marked->zone()));
  return KSAutorelease(marked);
}

BOOL _KSIsLocalizedString(KSString* s) { return s && ks::rootFace(s)->isKindOfClass(KSDebugString::class_()); }

}  // extern "C"

KS_CLASS_DEFINITION(KSDebugString, KSString);
KS_REGISTER_CLASS(KSDebugString,
                  {
                      ks::method<length>("length"),
                      ks::method<characterAtIndex>("characterAtIndex:"),
                      ks::method<getCharacters>("getCharacters:range:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&KSDebugString::string>("string")});
