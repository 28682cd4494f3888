// KSAbsoluteURL, the URL made from a string with a scheme: the scheme as
// written, without its colon, and the resource specifier after it as the
// URL's string. It never has a base; every other answer is KSURL's.
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSString.h"

namespace {

KSURL* initWithStringRelativeToURL(KSAbsoluteURL* self, SEL _cmd, KSString* string, KSURL* base) {
  if (!string) ks::url::refuseInitialization(self, _cmd, "%@: nil string parameter");
  if (base)
    ks::url::refuseInitialization(
        self, _cmd, "%@: illegal to provide a non-nil base URL parameter when creating an absolute URL.");
  KSRange scheme = ks::url::ParsedString(string, true)[KSURLSchemeComponent];
  if (!scheme.length)
    ks::url::refuseInitialization(self, _cmd, "%@: must provide a scheme when creating an absolute URL");
  self = ks::sendSuper<KSAbsoluteURL*>(&KSAbsoluteURL::_obrt_class, self, ks::sel<"init">());
  self->_scheme = KSRetain(string->substringToIndex(scheme.length));
  self->_urlString = KSRetain(string->substringFromIndex(scheme.length + 1));
  return self;
}

void dealloc(KSAbsoluteURL* self, SEL _cmd) {
  KSRelease(self->_scheme);
  ks::sendSuper<void>(&KSAbsoluteURL::_obrt_class, self, _cmd);
}

KSString* relativeString(KSAbsoluteURL* self, SEL) { return ks::format("%@:%@", self->_scheme, self->_urlString); }
KSString* scheme(KSAbsoluteURL* self, SEL) { return self->_scheme->stringByRemovingPercentEscapes(); }

}  // namespace

KS_CLASS_DEFINITION(KSAbsoluteURL, KSURL);
KS_REGISTER_CLASS(KSAbsoluteURL,
                  {
                      ks::method<initWithStringRelativeToURL>("initWithString:relativeToURL:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<relativeString>("relativeString"),
                      ks::method<scheme>("scheme"),
                  },
                  {}, {ks::ivar<&KSAbsoluteURL::_scheme>("_scheme")});
