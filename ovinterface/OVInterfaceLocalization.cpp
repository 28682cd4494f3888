// The interface library's strings table, found through a class of its own
// (___OVDummy: the bundle of the library that defines it).
#include "ovinterface/OVInterfaceLocalization.h"

#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSAlertPanel.h"

// The marker class; it has no operations.
struct ___OVDummy : KSObject {
  KS_CLASS_FACE(___OVDummy)
};

KS_CLASS_DEFINITION(___OVDummy, KSObject);
KS_REGISTER_CLASS(___OVDummy, {}, {}, {});

KSString* _OVLocalString(KSString* key) {
  if (!key) return nullptr;
  KSBundle* bundle = KSBundle::class_()->bundleForClass(___OVDummy::class_());
  if (!bundle) return key;
  return bundle->localizedStringForKey_value_table(key, key, nullptr);
}

int _OVLocalPanel(KSString* title, KSString* message, KSString* defaultButton, KSString* alternateButton,
                  KSString* otherButton) {
  return KSRunAlertPanel(_OVLocalString(title), ks::str<"%@">(), _OVLocalString(defaultButton),
                         _OVLocalString(alternateButton), _OVLocalString(otherButton), _OVLocalString(message));
}

int _OVLocalPanel1(KSString* title, KSString* message, KSString* defaultButton, KSString* alternateButton,
                   KSString* otherButton, id argument) {
  return KSRunAlertPanel(_OVLocalString(title), _OVLocalString(message), _OVLocalString(defaultButton),
                         _OVLocalString(alternateButton), _OVLocalString(otherButton), argument);
}
