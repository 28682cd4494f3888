// VLCookie, one cookie the application sends to the browser: a name and a
// value with the optional path, domain, expiry date and secure flag, written
// as the value of one "set-cookie" header line. A cookie never holds text
// that could end its header line or add attributes of its own: a carriage
// return or line feed in any part, or a ";" in the name or value, is refused
// with KSInvalidArgumentException when it is given.
//
//   VLCookie* c = VLCookie::class_()->cookieWithName_value(ks::str<"vlsid">(), sessionID);  // autoreleased
//   response->addCookie(c);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDate;
struct KSString;

struct VLCookie : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Autoreleased; no path, domain or expiry date, not secure.
    Self* cookieWithName_value(KSString* name, KSString* value) {
      return ks::send<Self*>(this, ks::sel<"cookieWithName:value:">(), name, value);
    }
    Self* cookieWithName_value_path_domain_expires_isSecure(KSString* name, KSString* value, KSString* path,
                                                            KSString* domain, KSDate* expires, BOOL isSecure) {
      return ks::send<Self*>(this, ks::sel<"cookieWithName:value:path:domain:expires:isSecure:">(), name, value, path,
                             domain, expires, isSecure);
    }
  };
  KS_CLASS_FACE(VLCookie)

  KSString* _name;     // retained
  KSString* _value;    // retained
  KSString* _domain;   // retained; nil: no domain attribute
  KSString* _path;     // retained; nil: no path attribute
  KSDate* _expires;    // retained; nil: lasts as long as the browser session
  BOOL _isSecure;

  // Every object is retained as given (nil allowed); refused text raises and frees the receiver.
  VLCookie* initWithName_value_path_domain_expires_isSecure(KSString* name, KSString* value, KSString* path,
                                                            KSString* domain, KSDate* expires, BOOL isSecure) {
    return ks::send<VLCookie*>(this, ks::sel<"initWithName:value:path:domain:expires:isSecure:">(), name, value, path,
                               domain, expires, isSecure);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  void setName(KSString* name) { ks::send<void>(this, ks::sel<"setName:">(), name); }
  KSString* value() { return ks::send<KSString*>(this, ks::sel<"value">()); }
  void setValue(KSString* value) { ks::send<void>(this, ks::sel<"setValue:">(), value); }
  KSString* domain() { return ks::send<KSString*>(this, ks::sel<"domain">()); }
  void setDomain(KSString* domain) { ks::send<void>(this, ks::sel<"setDomain:">(), domain); }
  KSString* path() { return ks::send<KSString*>(this, ks::sel<"path">()); }
  void setPath(KSString* path) { ks::send<void>(this, ks::sel<"setPath:">(), path); }
  KSDate* expires() { return ks::send<KSDate*>(this, ks::sel<"expires">()); }
  void setExpires(KSDate* expires) { ks::send<void>(this, ks::sel<"setExpires:">(), expires); }
  BOOL isSecure() { return ks::send<BOOL>(this, ks::sel<"isSecure">()); }
  void setIsSecure(BOOL isSecure) { ks::send<void>(this, ks::sel<"setIsSecure:">(), isSecure); }

  // The value of one set-cookie header line: "name=value;" and then, each
  // only when set, " expires=<date in GMT>;", " path=...;", " domain=...;"
  // and " secure;".
  KSString* headerString() { return ks::send<KSString*>(this, ks::sel<"headerString">()); }
};

namespace velora {
// Whether text holds any of the bytes of chars (nil text holds none).
bool holdsAnyOf(KSString* text, const char* chars);
}  // namespace velora
