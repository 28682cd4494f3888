#include "ovaccess/database/adaptor/OVQualifierParts.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "ovcontrol/OVQualifier.h"

KSArray* _OVQualifierPartsArray(const id* parts, uint32_t count) {
  SEL copy = ks::sel<"copyWithZone:">();
  IMP own = class_lookupMethod(OVQualifier::class_(), copy);
  // Batches hold parts of one class: each class is asked once in a row.
  Class asked = nullptr;
  for (uint32_t i = 0; i < count; i++) {
    Class cls = parts[i]->isa;
    if (cls == asked) continue;
    if (class_lookupMethod(cls, copy) != own)
      return KSMutableArray::class_()->arrayWithObjects_count(parts, count);
    asked = cls;
  }
  return KSArray::class_()->arrayWithObjects_count(parts, count);
}
