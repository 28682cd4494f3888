// KSCustomResource, what an archived interface keeps in place of an image
// it names: only the name. Decoded, it becomes the image through
// loadImageWithName:, which answers KSImage's imageNamed: here; a category
// that replaces that method changes where every such image is looked for.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSImage;
struct KSString;

struct KSCustomResource : KSObject {
  KS_CLASS_FACE(KSCustomResource)

  KSString* _resourceName;  // retained

  // A resource standing for the image of name.
  KSCustomResource* initWithName(KSString* name) {
    return ks::send<KSCustomResource*>(this, ks::sel<"initWithName:">(), name);
  }
  KSString* resourceName() { return ks::send<KSString*>(this, ks::sel<"resourceName">()); }
  // The image of name (nil when none).
  KSImage* loadImageWithName(KSString* name) {
    return ks::send<KSImage*>(this, ks::sel<"loadImageWithName:">(), name);
  }
};
