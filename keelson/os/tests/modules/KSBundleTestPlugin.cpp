// The library of the bundle tests' loadable bundle: one class.
#include "keelson/objects/KSObject.h"

struct KSBundleTestPluginThing : KSObject {
  KS_CLASS_FACE(KSBundleTestPluginThing)
};

KS_CLASS_DEFINITION(KSBundleTestPluginThing, KSObject);
KS_REGISTER_CLASS(KSBundleTestPluginThing, {});
