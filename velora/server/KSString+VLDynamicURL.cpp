// Any string read or edited as a dynamic URL (categories
// VLDynamicURLComponentParsing and VLDynamicURLComponentManipulation), and
// the classification of static URLs (VLStaticURLCompletion). Each reading
// goes through a temporary VLDynamicURLString, released on every way out.
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLDynamicURLString.h"

namespace {

struct TemporaryURL {
  VLDynamicURLString* url;
  explicit TemporaryURL(KSString* text)
      : url(VLDynamicURLString::class_()->alloc()->initWithCString_length(text->cString(), text->cStringLength())) {}
  ~TemporaryURL() { KSRelease(url); }
  TemporaryURL(const TemporaryURL&) = delete;
  TemporaryURL& operator=(const TemporaryURL&) = delete;
};

// A part of the temporary, copied so that it outlives it.
KSString* keep(KSString* part) { return part ? part->copy()->autorelease() : nil; }

void checkURL(KSString* self, SEL) { TemporaryURL(self).url->checkURL(); }
KSString* urlPrefix(KSString* self, SEL) { return keep(TemporaryURL(self).url->urlPrefix()); }
KSString* urlApplicationName(KSString* self, SEL) { return keep(TemporaryURL(self).url->urlApplicationName()); }
int urlApplicationNumber(KSString* self, SEL) { return TemporaryURL(self).url->urlApplicationNumber(); }
KSString* urlRequestHandlerKey(KSString* self, SEL) { return keep(TemporaryURL(self).url->urlRequestHandlerKey()); }
KSString* urlQueryString(KSString* self, SEL) { return keep(TemporaryURL(self).url->urlQueryString()); }
KSString* urlRequestHandlerPath(KSString* self, SEL) { return keep(TemporaryURL(self).url->urlRequestHandlerPath()); }

// One part changed in a temporary, then the receiver's whole text replaced.
template <class Change>
void editPart(KSMutableString* self, Change change) {
  TemporaryURL temporary(self);
  change(temporary.url);
  self->setString(temporary.url->description());
}

void setURLPrefix(KSMutableString* self, SEL, KSString* v) {
  editPart(self, [v](VLDynamicURLString* u) { u->setURLPrefix(v); });
}
void setURLApplicationName(KSMutableString* self, SEL, KSString* v) {
  editPart(self, [v](VLDynamicURLString* u) { u->setURLApplicationName(v); });
}
void setURLApplicationNumber(KSMutableString* self, SEL, int v) {
  editPart(self, [v](VLDynamicURLString* u) { u->setURLApplicationNumber(v); });
}
void setURLRequestHandlerKey(KSMutableString* self, SEL, KSString* v) {
  editPart(self, [v](VLDynamicURLString* u) { u->setURLRequestHandlerKey(v); });
}
void setURLQueryString(KSMutableString* self, SEL, KSString* v) {
  editPart(self, [v](VLDynamicURLString* u) { u->setURLQueryString(v); });
}
void setURLRequestHandlerPath(KSMutableString* self, SEL, KSString* v) {
  editPart(self, [v](VLDynamicURLString* u) { u->setURLRequestHandlerPath(v); });
}

// ---- VLStaticURLCompletion.

BOOL isFragmentURL(KSString* self, SEL) { return self->length() > 0 && self->characterAtIndex(0) == '#'; }

// A "scheme:" URL is absolute; a ":" after a "/" belongs to a relative path.
BOOL isRelativeURL(KSString* self, SEL) {
  uint32_t length = self->length();
  if (length == 0) return YES;
  unichar first = self->characterAtIndex(0);
  if (first == '#') return YES;
  if (first == '/') return NO;
  for (uint32_t i = 0; i < length; i++) {
    unichar c = self->characterAtIndex(i);
    if (c == '/') return YES;
    if (c == ':') return NO;
  }
  return YES;
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, VLDynamicURLComponentParsing,
                     {ks::method<checkURL>("checkURL"), ks::method<urlPrefix>("urlPrefix"),
                      ks::method<urlApplicationName>("urlApplicationName"),
                      ks::method<urlApplicationNumber>("urlApplicationNumber"),
                      ks::method<urlRequestHandlerKey>("urlRequestHandlerKey"),
                      ks::method<urlQueryString>("urlQueryString"),
                      ks::method<urlRequestHandlerPath>("urlRequestHandlerPath")});
KS_REGISTER_CATEGORY(KSMutableString, VLDynamicURLComponentManipulation,
                     {ks::method<setURLPrefix>("setURLPrefix:"),
                      ks::method<setURLApplicationName>("setURLApplicationName:"),
                      ks::method<setURLApplicationNumber>("setURLApplicationNumber:"),
                      ks::method<setURLRequestHandlerKey>("setURLRequestHandlerKey:"),
                      ks::method<setURLQueryString>("setURLQueryString:"),
                      ks::method<setURLRequestHandlerPath>("setURLRequestHandlerPath:")});
KS_REGISTER_CATEGORY(KSString, VLStaticURLCompletion,
                     {ks::method<isFragmentURL>("isFragmentURL"), ks::method<isRelativeURL>("isRelativeURL")});
