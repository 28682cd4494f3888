// KSInterfaceStyleForKey: a style name or number read from the user
// defaults; an unknown word counts as no style, so the next source decides.
#include "platform/glasswork/KSInterfaceStyle.h"

#include <cstdlib>
#include <cstring>

#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSResponder.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSControlInterfaceStyleDefault);
}

namespace {

int styleNamed(KSString* text) {
  if (!text) return KSNoInterfaceStyle;
  const char* s = text->UTF8String();
  if (!s) return KSNoInterfaceStyle;
  if (strcasecmp(s, "windows") == 0) return KSWindowsInterfaceStyle;
  if (strcasecmp(s, "classic") == 0) return KSClassicInterfaceStyle;
  char* end = nullptr;
  long n = strtol(s, &end, 10);
  if (end != s && *end == 0 && n > 0 && n <= KSWindowsInterfaceStyle) return static_cast<int>(n);
  return KSNoInterfaceStyle;
}

}  // namespace

extern "C" int KSInterfaceStyleForKey(KSString* key, KSResponder* responder) {
  if (responder)
    if (int own = responder->interfaceStyle()) return own;
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  if (key)
    if (int style = styleNamed(defaults->stringForKey(key))) return style;
  return styleNamed(defaults->stringForKey(ks::str<"KSInterfaceStyle">()));
}
