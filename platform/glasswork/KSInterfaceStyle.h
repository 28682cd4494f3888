// The interface style in force: the responder's own style when it has one,
// else the user default under the key (a per-key override), else the user
// default "KSInterfaceStyle" (Keelson registers "windows"). A default may
// hold a style's name ("windows", "classic", "none") or its number.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSResponder;

enum : int {
  KSNoInterfaceStyle = 0,
  KSClassicInterfaceStyle = 1,
  KSWindowsInterfaceStyle = 2,
};

extern "C" {
// The key of the controls' per-key style.
extern KSString* const KSControlInterfaceStyleDefault;
// key and responder may be nil.
int KSInterfaceStyleForKey(KSString* key, KSResponder* responder);
}
