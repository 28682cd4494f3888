// KSURL: creation, the components of the resource specifier, equality,
// description and coding. The URL holds only its string and base; every
// component is read again by the generic parser, with no scheme looked for
// in the specifier, and the authority's parts come from the base when the
// specifier names no authority.
#include "keelson/os/KSURL.h"

#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

KS_DEFINE_CONSTANT_STRING_TEXT(KSURLFileScheme, "file");

namespace {

using ks::url::ParsedString;

bool hasScheme(KSString* string) {
  KSRange scheme;
  _KSParseStringToGenericURLComponents(string, &scheme, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
  return scheme.length > 0;
}

// ---- Creation.

id URLWithString(Class cls, SEL, KSString* string) {
  return ks::asClass<KSURL>(cls)->alloc()->initWithString(string)->autorelease();
}

id URLWithStringRelativeToURL(Class cls, SEL, KSString* string, KSURL* base) {
  return ks::asClass<KSURL>(cls)->alloc()->initWithString_relativeToURL(string, base)->autorelease();
}

id fileURLWithPath(Class cls, SEL, KSString* path) {
  return ks::asClass<KSURL>(cls)->alloc()->initFileURLWithPath(path)->autorelease();
}

KSURL* initWithString(KSURL* self, SEL, KSString* string) { return self->initWithString_relativeToURL(string, nil); }

KSURL* initWithStringRelativeToURL(KSURL* self, SEL _cmd, KSString* string, KSURL* base) {
  if (!string) ks::url::refuseInitialization(self, _cmd, "%@: nil string parameter");
  if (hasScheme(string)) {
    KSZone* zone = self->zone();
    self->release();
    return KSAbsoluteURL::class_()->allocWithZone(zone)->initWithString_relativeToURL(string, nil);
  }
  self = ks::sendSuper<KSURL*>(&KSURL::_obrt_class, self, ks::sel<"init">());
  self->_urlString = string->copy();
  self->_baseURL = KSRetain(base->absoluteURL());
  return self;
}

// The path must be a URL path from the root: one that starts otherwise
// (a tilde, say) would run into the host.
KSURL* initWithSchemeHostPath(KSURL* self, SEL _cmd, KSString* scheme, KSString* host, KSString* path) {
  if (!path->hasPrefix(ks::str<"/">()))
    ks::url::refuseInitialization(self, _cmd, "%@: path %@ is not absolute.", path);
  KSString* escapedScheme = scheme->stringByAddingPercentEscapes();
  KSString* escapedHost = host->stringByAddingPercentEscapes();
  KSString* urlPath = path->standardizedURLPath();
  if (!escapedScheme || !escapedHost || !urlPath) {
    self->release();
    return nil;
  }
  return self->initWithString(ks::format("%@://%@%@", escapedScheme, escapedHost, urlPath));
}

// A path that does not start at the root is standardised first, which also
// expands a leading tilde.
KSURL* initFileURLWithPath(KSURL* self, SEL _cmd, KSString* path) {
  if (!path || path->length() == 0)
    ks::url::refuseInitialization(self, _cmd, "%@: must supply a non=empty path");
  if (path->characterAtIndex(0) != '/') path = path->stringByStandardizingPath();
  BOOL isDirectory = NO;
  if (!path->hasSuffix(ks::str<"/">()) &&
      KSFileManager::class_()->defaultManager()->fileExistsAtPath_isDirectory(path, &isDirectory) && isDirectory)
    path = path->stringByAppendingString(ks::str<"/">());
  if (path->length() && path->characterAtIndex(0) == '/')
    return self->initWithScheme_host_path(KSURLFileScheme, ks::str<"localhost">(), path);
  KSString* urlPath = path->standardizedURLPath();
  if (!urlPath) {
    self->release();
    return nil;
  }
  return self->initWithString(urlPath);
}

void dealloc(KSURL* self, SEL _cmd) {
  KSRelease(self->_urlString);
  KSRelease(self->_baseURL);
  if (self->_clients) KSFreeMapTable(self->_clients);
  ks::sendSuper<void>(&KSURL::_obrt_class, self, _cmd);
}

id copyWithZone(KSURL* self, SEL, KSZone*) { return KSRetain(self); }

// ---- Accessors.

KSString* relativeString(KSURL* self, SEL) { return self->_urlString; }
KSString* resourceSpecifier(KSURL* self, SEL) { return self->_urlString; }
KSURL* baseURL(KSURL* self, SEL) { return self->_baseURL; }
// A base without a scheme resolves to a string without one, which makes a
// URL without a base rather than an absolute URL that raises.
KSURL* absoluteURL(KSURL* self, SEL) {
  if (!self->_baseURL) return self;
  return KSURL::class_()->URLWithString(self->absoluteString());
}
KSString* scheme(KSURL* self, SEL) { return self->_baseURL->scheme(); }

// A component of the authority; when it is empty and the specifier names
// no authority, the base's answer.
template <KSURLComponent Which, bool Unescape>
KSString* authorityPart(KSURL* self, SEL _cmd) {
  ParsedString parsed(self->_urlString, false);
  KSRange range = parsed[Which];
  if (range.length) {
    KSString* text = parsed.substring(range);
    return Unescape && parsed.holds(range, '%') ? text->stringByRemovingPercentEscapes() : text;
  }
  if (parsed[KSURLPathComponent].location == 0) return ks::send<KSString*>(self->_baseURL, _cmd);
  return nil;
}

KSNumber* port(KSURL* self, SEL) {
  ParsedString parsed(self->_urlString, false);
  KSRange range = parsed[KSURLPortComponent];
  if (range.length) return KSNumber::class_()->numberWithInt(parsed.substring(range)->intValue());
  if (parsed[KSURLPathComponent].location == 0) return self->_baseURL->port();
  return nil;
}

// The parameters or the query as written; when nothing stands before it in
// the specifier, the base's.
template <KSURLComponent Which>
KSString* trailingPart(KSURL* self, SEL _cmd) {
  ParsedString parsed(self->_urlString, false);
  KSRange range = parsed[Which];
  if (range.length) return parsed.substring(range);
  if (range.location == 0) return ks::send<KSString*>(self->_baseURL, _cmd);
  return nil;
}

KSString* fragment(KSURL* self, SEL) {
  ParsedString parsed(self->_urlString, false);
  KSRange range = parsed[KSURLFragmentComponent];
  if (!range.length) return nil;
  KSString* text = parsed.substring(range);
  return parsed.holds(range, '%') ? text->stringByRemovingPercentEscapes() : text;
}

KSString* relativeURLPath(KSURL* self, SEL) {
  ParsedString parsed(self->_urlString, false);
  KSRange range = parsed[KSURLPathComponent];
  if (range.length) return parsed.substring(range);
  if (self->_baseURL) return nil;
  if (parsed.length() >= 2 && parsed.characters()[0] == '/' && parsed.characters()[1] == '/') return ks::str<"/">();
  return nil;
}

KSString* relativePath(KSURL* self, SEL) { return self->_relativeURLPath()->standardizedNativePath(); }
KSString* path(KSURL* self, SEL) { return self->_absoluteURLPath()->standardizedNativePath(); }
BOOL isFileURL(KSURL* self, SEL) { return self->scheme()->isEqualToString(KSURLFileScheme); }

// ---- Equality and description.

BOOL isEqual(KSURL* self, SEL, id other) {
  if (ks::rootFace(other) == self) return YES;
  if (!other || !ks::rootFace(other)->isKindOfClass(KSURL::class_())) return NO;
  KSURL* url = ks::as<KSURL>(other);
  KSURL* base = self->baseURL();
  KSURL* otherBase = url->baseURL();
  if ((base == nil) != (otherBase == nil)) return NO;
  if (base && !base->isEqual(otherBase)) return NO;
  return self->relativeString()->isEqualToString(url->relativeString());
}

uint32_t hash(KSURL* self, SEL) { return KSHashString(self->relativeString()); }

// Descriptions go into log lines and failure reasons: a password is shown
// as "***".
KSString* description(KSURL* self, SEL) {
  KSString* relative = self->relativeString();
  ParsedString parsed(self->_urlString, false);
  KSRange password = parsed[KSURLPasswordComponent];
  if (password.length) {
    uint32_t offset = relative->length() - parsed.length();
    ks::url::Text text;
    text.append(relative->substringToIndex(offset))
        .append(parsed, 0, password.location)
        .append(ks::str<"***">())
        .append(parsed, password.location + password.length, parsed.length());
    relative = text.string();
  }
  KSURL* base = self->baseURL();
  return base ? ks::format("%@ -- %@", relative, base) : relative;
}

// ---- Coding: a flag (type "c", 1 with a base), the base when there is
// one, then the relative string.

void encodeWithCoder(KSURL* self, SEL, KSCoder* coder) {
  KSURL* base = self->baseURL();
  char flag = base ? 1 : 0;
  coder->encodeValueOfObrtType_at("c", &flag);
  if (flag) coder->encodeObject(base);
  coder->encodeObject(self->relativeString());
}

// An archive comes from outside: objects of the wrong class, or a string an
// absolute URL cannot be made from, give nil rather than an exception.
id initWithCoder(KSURL* self, SEL, KSCoder* coder) {
  char flag = 0;
  coder->decodeValueOfObrtType_at("c", &flag);
  id base = flag ? coder->decodeObject() : nil;
  id string = coder->decodeObject();
  bool usable = string && ks::rootFace(string)->isKindOfClass(KSString::class_()) &&
                (!base || ks::rootFace(base)->isKindOfClass(KSURL::class_()));
  if (usable && self->isKindOfClass(KSAbsoluteURL::class_()))
    usable = !base && hasScheme(ks::as<KSString>(string));
  if (!usable) {
    self->dealloc();
    return nil;
  }
  return self->initWithString_relativeToURL(ks::as<KSString>(string), ks::as<KSURL>(base));
}

}  // namespace

KS_CLASS_DEFINITION(KSURL, KSObject);
KS_REGISTER_CLASS(KSURL,
                  {
                      ks::method<initWithString>("initWithString:"),
                      ks::method<initWithStringRelativeToURL>("initWithString:relativeToURL:"),
                      ks::method<initWithSchemeHostPath>("initWithScheme:host:path:"),
                      ks::method<initFileURLWithPath>("initFileURLWithPath:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<relativeString>("relativeString"),
                      ks::method<resourceSpecifier>("resourceSpecifier"),
                      ks::method<baseURL>("baseURL"),
                      ks::method<absoluteURL>("absoluteURL"),
                      ks::method<scheme>("scheme"),
                      ks::method<authorityPart<KSURLHostComponent, true>>("host"),
                      ks::method<authorityPart<KSURLUserComponent, true>>("user"),
                      ks::method<authorityPart<KSURLPasswordComponent, false>>("password"),
                      ks::method<port>("port"),
                      ks::method<trailingPart<KSURLParametersComponent>>("parameterString"),
                      ks::method<trailingPart<KSURLQueryComponent>>("query"),
                      ks::method<fragment>("fragment"),
                      ks::method<relativeURLPath>("_relativeURLPath"),
                      ks::method<relativePath>("relativePath"),
                      ks::method<path>("path"),
                      ks::method<isFileURL>("isFileURL"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<hash>("hash"),
                      ks::method<description>("description"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {
                      ks::method<URLWithString>("URLWithString:"),
                      ks::method<URLWithStringRelativeToURL>("URLWithString:relativeToURL:"),
                      ks::method<fileURLWithPath>("fileURLWithPath:"),
                  },
                  {
                      ks::ivar<&KSURL::_urlString>("_urlString"),
                      ks::ivar<&KSURL::_baseURL>("_baseURL"),
                      ks::ivar<&KSURL::_clients>("_clients"),
                      ks::ivar<&KSURL::_reserved>("_reserved"),
                  });
