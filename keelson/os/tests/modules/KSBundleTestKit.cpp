// The library of the bundle tests' framework: two classes, registered in
// this order, so the gadget is the last class the runtime reports.
#include "keelson/objects/KSObject.h"

struct KSBundleTestKitWidget : KSObject {
  KS_CLASS_FACE(KSBundleTestKitWidget)
};
struct KSBundleTestKitGadget : KSObject {
  KS_CLASS_FACE(KSBundleTestKitGadget)
};

KS_CLASS_DEFINITION(KSBundleTestKitWidget, KSObject);
KS_REGISTER_CLASS(KSBundleTestKitWidget, {});
KS_CLASS_DEFINITION(KSBundleTestKitGadget, KSObject);
KS_REGISTER_CLASS(KSBundleTestKitGadget, {});
