// Mutable strings passed by reference: the proxy they arrive as fetches
// characters in one request, and the category KSDistantString gives the
// string the side of that request that runs where the string lives.
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSDistantObjectPrivate.h"
#include "keelson/os/KSPortCoder.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

id replacementObjectForPortCoder(KSMutableString* self, SEL, KSPortCoder* coder) {
  if (!coder->isByref()) return self;
  return KSMutableStringProxy::class_()->proxyWithLocal_connection(self, ks::send<KSConnection*>(coder, sel<"connection">()));
}

id getCharactersAsString(KSString* self, SEL, KSRange range) { return self->substringWithRange(range); }

void getCharactersInRange(KSDistantObject* self, SEL, unichar* buffer, KSRange range) {
  auto* part = ks::distant::sendOn<KSString*>(self, KSString::class_(), sel<"_getCharactersAsStringInRange:">(), range);
  if (part) part->getCharacters_range(buffer, KSRange{0, range.length});
}

void getCharacters(KSDistantObject* self, SEL, unichar* buffer) {
  uint32_t length = ks::distant::sendOn<uint32_t>(self, KSString::class_(), sel<"length">());
  getCharactersInRange(self, nullptr, buffer, KSRange{0, length});
}

}  // namespace

KS_REGISTER_CATEGORY(KSMutableString, KSDistantString,
                     {ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:")});
KS_REGISTER_CATEGORY(KSString, KSDistantString,
                     {ks::method<getCharactersAsString>("_getCharactersAsStringInRange:")});
KS_REGISTER_CATEGORY(KSMutableStringProxy, Characters,
                     {
                         ks::method<getCharactersInRange>("getCharacters:range:"),
                         ks::method<getCharacters>("getCharacters:"),
                     });
