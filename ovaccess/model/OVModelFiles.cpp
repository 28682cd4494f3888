// Model file paths from names: every entity, fetch specification and stored
// procedure file goes through modelFilePath, which refuses any name that
// could name a file outside the model directory.
#include "ovaccess/model/OVModelFiles.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace ov {

KSString* modelFilePath(KSString* name, KSString* extension, KSString* modelPath) {
  uint32_t length = name->length();
  bool refused = length == 0 || name->isEqualToString(ks::str<".">()) || name->isEqualToString(ks::str<"..">());
  for (uint32_t i = 0; i < length && !refused; i++) {
    unichar c = name->characterAtIndex(i);
    refused = c == '/' || c == 0;
  }
  if (refused)
    ks::raise(KSInvalidArgumentException, "Refusing the model file name \"%@.%@\" in %@\n", name, extension, modelPath);
  return modelPath->stringByAppendingPathComponent(name->stringByAppendingPathExtension(extension));
}

bool isEntityStub(id held) { return held && ks::rootFace(held)->isKindOfClass(KSDictionary::class_()); }

}  // namespace ov
