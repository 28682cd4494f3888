// The interface library's localized texts and alert panels: keys looked up
// in the default strings table (Localizable.strings) of the library's own
// bundle, the key itself when the table has no entry.
//
//   int answer = _OVLocalPanel(ks::str<"Fetching Objects">(), message, ks::str<"Yes">(), ks::str<"No">(), nil);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;

extern "C" {
KSString* _OVLocalString(KSString* key);
// Localizes the five texts and runs the kit's alert panel with them; the
// message is shown as localized (a "%" in it is no directive). Answers 1
// for the default button, 0 for the alternate, -1 for the other.
int _OVLocalPanel(KSString* title, KSString* message, KSString* defaultButton, KSString* alternateButton,
                  KSString* otherButton);
// The same, the localized message being a format for the one argument,
// which is passed through unlocalized.
int _OVLocalPanel1(KSString* title, KSString* message, KSString* defaultButton, KSString* alternateButton,
                   KSString* otherButton, id argument);
}
