// The library of the bundle tests' concurrent load: one class.
#include "keelson/objects/KSObject.h"

struct KSBundleTestExtraPiece : KSObject {
  KS_CLASS_FACE(KSBundleTestExtraPiece)
};

KS_CLASS_DEFINITION(KSBundleTestExtraPiece, KSObject);
KS_REGISTER_CLASS(KSBundleTestExtraPiece, {});
