// KSURL, a URL held as the string it was made from, optionally relative to a
// base URL, and KSAbsoluteURL, the URL whose string has a scheme, kept apart
// from the resource specifier after its colon. URLs are immutable: every
// component is parsed from the string again when asked for, and a base is
// always stored as the base's absolute URL, so it never has a base itself.
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRange.h"

typedef uint16_t unichar;

struct KSData;
struct KSMapTable;
struct KSNumber;
struct KSURLHandle;

struct KSURL : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Autoreleased; a string with a scheme answers a KSAbsoluteURL.
    Self* URLWithString(KSString* string) { return ks::send<Self*>(this, ks::sel<"URLWithString:">(), string); }
    Self* URLWithString_relativeToURL(KSString* string, KSURL* base) {
      return ks::send<Self*>(this, ks::sel<"URLWithString:relativeToURL:">(), string, base);
    }
    // file://localhost/dir/file for /dir/file; a directory gets a trailing "/".
    Self* fileURLWithPath(KSString* path) { return ks::send<Self*>(this, ks::sel<"fileURLWithPath:">(), path); }
  };
  KS_CLASS_FACE(KSURL)

  KSString* _urlString;  // the specifier alone for an absolute URL
  KSURL* _baseURL;       // an absolute URL, or nil
  KSMapTable* _clients;  // clients of background loads; made on demand
  void* _reserved;

  KSURL* initWithString(KSString* string) {
    return ks::send<KSURL*>(this, ks::sel<"initWithString:">(), string);
  }
  KSURL* initWithString_relativeToURL(KSString* string, KSURL* base) {
    return ks::send<KSURL*>(this, ks::sel<"initWithString:relativeToURL:">(), string, base);
  }
  KSURL* initFileURLWithPath(KSString* path) {
    return ks::send<KSURL*>(this, ks::sel<"initFileURLWithPath:">(), path);
  }
  KSURL* initWithScheme_host_path(KSString* scheme, KSString* host, KSString* path) {
    return ks::send<KSURL*>(this, ks::sel<"initWithScheme:host:path:">(), scheme, host, path);
  }
  KSURL* copy() { return ks::send<KSURL*>(this, ks::sel<"copy">()); }

  KSString* relativeString() { return ks::send<KSString*>(this, ks::sel<"relativeString">()); }
  KSString* resourceSpecifier() { return ks::send<KSString*>(this, ks::sel<"resourceSpecifier">()); }
  KSURL* baseURL() { return ks::send<KSURL*>(this, ks::sel<"baseURL">()); }
  KSString* absoluteString() { return ks::send<KSString*>(this, ks::sel<"absoluteString">()); }
  KSURL* absoluteURL() { return ks::send<KSURL*>(this, ks::sel<"absoluteURL">()); }
  KSString* scheme() { return ks::send<KSString*>(this, ks::sel<"scheme">()); }
  KSString* host() { return ks::send<KSString*>(this, ks::sel<"host">()); }
  KSNumber* port() { return ks::send<KSNumber*>(this, ks::sel<"port">()); }
  KSString* user() { return ks::send<KSString*>(this, ks::sel<"user">()); }
  // As written: a password is never unescaped.
  KSString* password() { return ks::send<KSString*>(this, ks::sel<"password">()); }
  KSString* parameterString() { return ks::send<KSString*>(this, ks::sel<"parameterString">()); }
  KSString* query() { return ks::send<KSString*>(this, ks::sel<"query">()); }
  KSString* fragment() { return ks::send<KSString*>(this, ks::sel<"fragment">()); }
  // URL paths: the relative string's own, and the one merged with the base's.
  KSString* _relativeURLPath() { return ks::send<KSString*>(this, ks::sel<"_relativeURLPath">()); }
  KSString* _absoluteURLPath() { return ks::send<KSString*>(this, ks::sel<"_absoluteURLPath">()); }
  // Native paths; nil when a component would decode to "/" or NUL.
  KSString* relativePath() { return ks::send<KSString*>(this, ks::sel<"relativePath">()); }
  KSString* path() { return ks::send<KSString*>(this, ks::sel<"path">()); }
  BOOL isFileURL() { return ks::send<BOOL>(this, ks::sel<"isFileURL">()); }
  KSURL* standardizedURL() { return ks::send<KSURL*>(this, ks::sel<"standardizedURL">()); }
  KSURL* URLRelativeToBaseURL(KSURL* base) {
    return ks::send<KSURL*>(this, ks::sel<"URLRelativeToBaseURL:">(), base);
  }
  KSURL* initWithCoder(KSCoder* coder) { return ks::send<KSURL*>(this, ks::sel<"initWithCoder:">(), coder); }

  // Loading (category KSURLLoading, KSURL+Loading.cpp). The handle for the
  // URL: the cached one, or a new autoreleased one that does not cache.
  KSURLHandle* URLHandleUsingCache(BOOL cached) {
    return ks::send<KSURLHandle*>(this, ks::sel<"URLHandleUsingCache:">(), cached);
  }
  KSData* resourceDataUsingCache(BOOL cached) {
    return ks::send<KSData*>(this, ks::sel<"resourceDataUsingCache:">(), cached);
  }
  id propertyForKey(KSString* key) { return ks::send<id>(this, ks::sel<"propertyForKey:">(), key); }
  BOOL setResourceData(KSData* data) { return ks::send<BOOL>(this, ks::sel<"setResourceData:">(), data); }
  BOOL setProperty_forKey(id property, KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"setProperty:forKey:">(), property, key);
  }
  // The client is told, each only when it answers it: URL:resourceDataDidBecomeAvailable:,
  // URLResourceDidFinishLoading:, URLResourceDidCancelLoading:, URL:resourceDidFailLoadingWithReason:.
  void loadResourceDataNotifyingClient_usingCache(id client, BOOL cached) {
    ks::send<void>(this, ks::sel<"loadResourceDataNotifyingClient:usingCache:">(), client, cached);
  }
};

struct KSAbsoluteURL : KSURL {
  KS_CLASS_FACE(KSAbsoluteURL)

  KSString* _scheme;  // as written, without the colon

  KS_INIT_AS_FACE(KSURL, initWithString)
  KS_INIT_AS_FACE(KSURL, initWithString_relativeToURL)
};

// The nine components the generic parser finds, in its argument order.
enum KSURLComponent : uint32_t {
  KSURLSchemeComponent,
  KSURLUserComponent,
  KSURLPasswordComponent,
  KSURLHostComponent,
  KSURLPortComponent,
  KSURLPathComponent,
  KSURLParametersComponent,
  KSURLQueryComponent,
  KSURLFragmentComponent,
  KSURLComponentCount
};

extern "C" {
extern KSString* const KSURLFileScheme;  // "file"

// Finds the nine components of string as ranges into it (any out-range may
// be null) without making a substring; always answers YES. An absent
// component is an empty range where it would stand.
BOOL _KSParseStringToGenericURLComponents(KSString* string, KSRange* scheme, KSRange* user, KSRange* password,
                                          KSRange* host, KSRange* port, KSRange* path, KSRange* parameters,
                                          KSRange* query, KSRange* fragment);
// "%" and two upper-case hexadecimal digits of the character's low 8 bits.
KSString* _KSURLEscapeSequenceForCharacter(unichar character);
}
