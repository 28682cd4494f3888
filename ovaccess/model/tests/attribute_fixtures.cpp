// The attribute tests' model: named Company, with an empty prototype cache
// that addPrototype fills; it and the prototypes go when the test ends.
#include "attribute_fixtures.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess_fixtures.h"

namespace attributetest {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

KSDictionary* plist(const char* textForm) { return ks::as<KSDictionary>(s(textForm)->propertyList()); }

KSMutableDictionary* written(OVAttribute* attribute) {
  KSMutableDictionary* out = KSMutableDictionary::class_()->dictionaryWithCapacity(20);
  attribute->encodeIntoPropertyList(out);
  return out;
}

std::string valueOf(KSDictionary* d, const char* key) { return describe(d->objectForKey(s(key))); }

void AttributeTest::SetUp() {
  pool = new ks::AutoreleasePool;
  model = OVModel::class_()->alloc()->init();
  model->setName(s("Company"));
  model->createPrototypeCache();
}

void AttributeTest::TearDown() {
  model->release();
  for (OVAttribute* p : prototypes) p->release();
  delete pool;
}

OVEntity* AttributeTest::addEntity(const char* textForm) {
  OVEntity* entity = OVEntity::class_()->alloc()->initWithPropertyList_owner(plist(textForm), model);
  model->addEntity(entity);
  entity->release();
  return entity;
}

OVAttribute* AttributeTest::addPrototype(const char* textForm) {
  OVAttribute* prototype = OVAttribute::class_()->alloc()->initWithPropertyList_owner(plist(textForm), nil);
  prototypes.push_back(prototype);
  model->addAttributesToPrototypesCache(KSArray::class_()->arrayWithObject(prototype));
  return prototype;
}

OVAttribute* AttributeTest::attributeFrom(const char* textForm) {
  std::string name = "Holder" + std::to_string(holders++);
  std::string entity = "{name = " + name + "; attributes = (" + textForm + ");}";
  KSArray* attributes = addEntity(entity.c_str())->attributes();
  return attributes ? ks::as<OVAttribute>(attributes->objectAtIndex(0)) : nullptr;
}

}  // namespace attributetest
