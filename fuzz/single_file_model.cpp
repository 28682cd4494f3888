// Fuzz target for the single-file model reader: the input read as a text
// property list, a dictionary made into a model, every entity built with its
// attributes and relationships (definitions, destinations, joins, inverses)
// and the whole model encoded again. Model files are outside input: any of
// them must end in a model or in an exception, never in a crash or a loop.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSParser.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"

namespace {

const bool quiet = fuzzing::silenceLog();

// Asks each attribute and relationship what its definition, path and joins
// lead to, so that references between properties are followed.
void buildProperties(OVEntity* entity) {
  KSArray* attributes = entity->attributes();
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; i++) {
    OVAttribute* a = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    a->definition();
    a->isFlattened();
  }
  KSArray* relationships = entity->relationships();
  for (uint32_t i = 0, n = relationships ? relationships->count() : 0; i < n; i++) {
    OVRelationship* r = ks::as<OVRelationship>(relationships->objectAtIndex(i));
    r->destinationEntity();
    r->isToMany();
    r->definition();
    r->joins();
    r->inverseRelationship();
  }
}

void readBuildAndEncode(KSDictionary* plist) {
  OVModel* model = nullptr;
  KS_DURING
    model = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil);
    KSArray* names = model->entityNames();
    for (uint32_t i = 0; i < names->count(); i++)
      buildProperties(model->entityNamed(ks::as<KSString>(names->objectAtIndex(i))));
    KSMutableDictionary* out = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
    model->encodeIntoPropertyList(out);
    fuzzing::check(out->objectForKey(KSString::class_()->stringWithUTF8String("OVModelVersion")) != nil);
  KS_HANDLER
  KS_ENDHANDLER
  if (model) model->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !quiet) return 0;
  ks::AutoreleasePool pool;
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  KSString* text = KSString::class_()->alloc()->initWithData_encoding(bytes, KSUTF8StringEncoding);
  if (!text) return 0;
  id plist = nil;
  KS_DURING
    plist = text->propertyList();
  KS_HANDLER
  KS_ENDHANDLER
  text->release();
  if (ks::rootFace(plist)->isKindOfClass(KSDictionary::class_())) readBuildAndEncode(ks::as<KSDictionary>(plist));
  return 0;
}
