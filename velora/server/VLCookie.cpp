// The cookie's accessors, its refusals and its header string. Every part a
// cookie holds passed the refusal when it was given, so headerString writes
// the parts as they are. Expiry dates are written with the one shared date
// formatter's format, taken under the formatters' lock, always in GMT.
#include "velora/server/VLCookie.h"

#include <cstring>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

constexpr const char* kLineBreaks = "\r\n";
constexpr const char* kLineBreaksAndSemicolon = "\r\n;";

KSDateFormatter* sharedFormatter() {
  static KSDateFormatter* const formatter = KSDateFormatter::class_()->alloc()->initWithDateFormat_allowNaturalLanguage(
      ks::str<"%A, %d-%b-%Y %H:%M:%S GMT">(), NO);
  return formatter;
}

bool refused(KSString* text, bool nameOrValue) {
  return velora::holdsAnyOf(text, nameOrValue ? kLineBreaksAndSemicolon : kLineBreaks);
}

// Refuses text that would end the header line early or, for the name and
// the value, start an attribute of its own.
void check(Class cls, KSString* text, const char* part, bool nameOrValue) {
  if (!refused(text, nameOrValue)) return;
  ks::raise(KSInvalidArgumentException, "<%@>: The cookie %s '%@' may not hold %s.", ks::classAsObject(cls), part,
            text, nameOrValue ? "a carriage return, a line feed or \";\"" : "a carriage return or a line feed");
}

void replace(KSString** slot, KSString* text) {
  KSRetain(text);
  KSRelease(*slot);
  *slot = text;
}

id initWithAll(VLCookie* self, SEL, KSString* name, KSString* value, KSString* path, KSString* domain, KSDate* expires,
               BOOL isSecure) {
  self = ks::sendSuper<VLCookie*>(&VLCookie::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  Class cls = self->isa;
  if (refused(name, true) || refused(value, true) || refused(path, false) || refused(domain, false)) {
    KSRelease(self);
    check(cls, name, "name", true);
    check(cls, value, "value", true);
    check(cls, path, "path", false);
    check(cls, domain, "domain", false);
  }
  self->_name = KSRetain(name);
  self->_value = KSRetain(value);
  self->_path = KSRetain(path);
  self->_domain = KSRetain(domain);
  self->_expires = KSRetain(expires);
  self->_isSecure = isSecure;
  return self;
}

id cookieWithNameValue(Class self, SEL, KSString* name, KSString* value) {
  return ks::asClass<VLCookie>(self)
      ->alloc()
      ->initWithName_value_path_domain_expires_isSecure(name, value, nil, nil, nil, NO)
      ->autorelease();
}

id cookieWithAll(Class self, SEL, KSString* name, KSString* value, KSString* path, KSString* domain, KSDate* expires,
                 BOOL isSecure) {
  return ks::asClass<VLCookie>(self)
      ->alloc()
      ->initWithName_value_path_domain_expires_isSecure(name, value, path, domain, expires, isSecure)
      ->autorelease();
}

void dealloc(VLCookie* self, SEL) {
  KSRelease(self->_name);
  KSRelease(self->_value);
  KSRelease(self->_domain);
  KSRelease(self->_path);
  KSRelease(self->_expires);
  ks::sendSuper<void>(&VLCookie::_obrt_class, self, sel<"dealloc">());
}

KSString* name(VLCookie* self, SEL) { return self->_name; }
KSString* value(VLCookie* self, SEL) { return self->_value; }
KSString* domain(VLCookie* self, SEL) { return self->_domain; }
KSString* path(VLCookie* self, SEL) { return self->_path; }
KSDate* expires(VLCookie* self, SEL) { return self->_expires; }
BOOL isSecure(VLCookie* self, SEL) { return self->_isSecure; }

void setName(VLCookie* self, SEL, KSString* name) {
  check(self->isa, name, "name", true);
  replace(&self->_name, name);
}
void setValue(VLCookie* self, SEL, KSString* value) {
  check(self->isa, value, "value", true);
  replace(&self->_value, value);
}
void setDomain(VLCookie* self, SEL, KSString* domain) {
  check(self->isa, domain, "domain", false);
  replace(&self->_domain, domain);
}
void setPath(VLCookie* self, SEL, KSString* path) {
  check(self->isa, path, "path", false);
  replace(&self->_path, path);
}
void setExpires(VLCookie* self, SEL, KSDate* expires) {
  KSRetain(expires);
  KSRelease(self->_expires);
  self->_expires = expires;
}
void setIsSecure(VLCookie* self, SEL, BOOL isSecure) { self->_isSecure = isSecure; }

KSString* expiryText(KSDate* date) {
  KSDateFormatter* formatter = sharedFormatter();
  KSTimeZone* gmt = KSTimeZone::class_()->timeZoneForSecondsFromGMT(0);
  ks::HeldLock held(formatter);  // the formatters' one lock
  return date->descriptionWithCalendarFormat_timeZone_locale(formatter->dateFormat(), gmt, nil);
}

KSString* headerString(VLCookie* self, SEL) {
  KSMutableString* text = KSMutableString::class_()->stringWithCapacity(64);
  text->appendFormat(ks::str<"%@=%@;">(), self->_name, self->_value);
  if (self->_expires) text->appendFormat(ks::str<" expires=%@;">(), expiryText(self->_expires));
  if (self->_path) text->appendFormat(ks::str<" path=%@;">(), self->_path);
  if (self->_domain) text->appendFormat(ks::str<" domain=%@;">(), self->_domain);
  if (self->_isSecure) text->appendString(ks::str<" secure;">());
  return KSString::class_()->stringWithString(text);
}

KSString* description(VLCookie* self, SEL) {
  return KSString::class_()->stringWithFormat(
      ks::str<"<%@: 0x%x name=%@ value=%@ domain=%@ path=%@ expires=%@ isSecure=%d>">(), ks::classAsObject(self->isa),
      static_cast<const void*>(self), self->_name, self->_value, self->_domain, self->_path, self->_expires,
      self->_isSecure ? 1 : 0);
}

}  // namespace

namespace velora {
// One walk over the characters, a window at a time: asking for each
// character in turn searched the whole text once per character, and every
// header of every response is checked so.
bool holdsAnyOf(KSString* text, const char* chars) {
  if (!text) return false;
  uint32_t length = text->length();
  if (const char* bytes = text->_fastCStringContents(); bytes && text->cStringLength() == length) {
    // The characters asked for are controls and punctuation below 64: one
    // bit each, so that a byte costs a compare and a shift, not a search.
    uint64_t below64 = 0;
    bool allBelow64 = true;
    for (const char* c = chars; *c; c++) {
      unsigned char u = static_cast<unsigned char>(*c);
      if (u < 64) below64 |= uint64_t(1) << u;
      else allBelow64 = false;
    }
    for (uint32_t i = 0; i < length; i++) {
      unsigned char u = static_cast<unsigned char>(bytes[i]);
      if (u < 64 ? (below64 >> u) & 1 : !allBelow64 && u && std::strchr(chars, bytes[i])) return true;
    }
    return false;
  }
  constexpr uint32_t kWindow = 64;
  unichar window[kWindow];
  for (uint32_t at = 0; at < length; at += kWindow) {
    uint32_t n = length - at < kWindow ? length - at : kWindow;
    text->getCharacters_range(window, KSRange{at, n});
    for (uint32_t i = 0; i < n; i++)
      for (const char* c = chars; *c; c++)
        if (window[i] == static_cast<unsigned char>(*c)) return true;
  }
  return false;
}
}  // namespace velora

KS_CLASS_DEFINITION(VLCookie, KSObject);
KS_REGISTER_CLASS(VLCookie,
                  {
                      ks::method<initWithAll>("initWithName:value:path:domain:expires:isSecure:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<name>("name"),
                      ks::method<setName>("setName:"),
                      ks::method<value>("value"),
                      ks::method<setValue>("setValue:"),
                      ks::method<domain>("domain"),
                      ks::method<setDomain>("setDomain:"),
                      ks::method<path>("path"),
                      ks::method<setPath>("setPath:"),
                      ks::method<expires>("expires"),
                      ks::method<setExpires>("setExpires:"),
                      ks::method<isSecure>("isSecure"),
                      ks::method<setIsSecure>("setIsSecure:"),
                      ks::method<headerString>("headerString"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<cookieWithNameValue>("cookieWithName:value:"),
                      ks::method<cookieWithAll>("cookieWithName:value:path:domain:expires:isSecure:"),
                  },
                  {
                      ks::ivar<&VLCookie::_name>("_name"),
                      ks::ivar<&VLCookie::_value>("_value"),
                      ks::ivar<&VLCookie::_domain>("_domain"),
                      ks::ivar<&VLCookie::_path>("_path"),
                      ks::ivar<&VLCookie::_expires>("_expires"),
                      ks::ivar<&VLCookie::_isSecure>("_isSecure"),
                  });
