// Images are archived by name: a KSCustomResource of the image's name
// stands in for it, and becomes the image of that name again when read.
// An image without a name has nothing to be found by, so archiving one
// raises KSInvalidArgumentException rather than lose it silently.
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSCustomResource.h"
#include "platform/glasswork/KSImage.h"

namespace {

id replacementObjectForCoder(KSImage* self, SEL, KSCoder*) {
  KSString* name = self->name();
  if (!name) ks::raise(KSInvalidArgumentException, "*** an image without a name cannot be archived: %@", self);
  return KSCustomResource::class_()->alloc()->initWithName(name)->autorelease();
}

}  // namespace

KS_REGISTER_CATEGORY(KSImage, Coding, {ks::method<replacementObjectForCoder>("replacementObjectForCoder:")});
