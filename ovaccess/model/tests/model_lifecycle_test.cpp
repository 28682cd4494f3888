// The model's own reference count with its allocation events, and the
// prototype cache filled from the group's prototype entities.
#include <gtest/gtest.h>

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess_fixtures.h"

namespace model_lifecycle_test {

namespace {

std::vector<uint32_t> eventsFor;
uintptr_t watched = 0;
void recordEvent(uint32_t code, uintptr_t a, uintptr_t, uintptr_t, uintptr_t) {
  if (a == watched) eventsFor.push_back(code);
}

TEST(OVModelLifecycle, OwnCountCountsBeyondTheFirstAndRecordsItsEvents) {
  OVModel* model = OVModel::class_()->alloc()->init();
  EXPECT_EQ(model->retainCount(), 1u);
  watched = ks::pointerBits(model);
  KSAllocationEventRecorder old = _KSSetAllocationEventRecorder(recordEvent);
  BOOL keep = KSKeepAllocationStatistics;
  KSKeepAllocationStatistics = YES;
  model->retain();
  EXPECT_EQ(model->retainCount(), 2u);
  EXPECT_EQ(model->_extraRefCount, 1u);
  model->release();
  KSKeepAllocationStatistics = keep;
  _KSSetAllocationEventRecorder(old);
  EXPECT_EQ(eventsFor, (std::vector<uint32_t>{ks::objectRetained, ks::objectReleased}));
  EXPECT_EQ(model->retainCount(), 1u);
  model->release();
}

OVEntity* prototypes(const char* name, std::initializer_list<const char*> attributes) {
  OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
  entity->setName(KSString::class_()->stringWithUTF8String(name));
  for (const char* a : attributes) {
    OVAttribute* attribute = OVAttribute::class_()->alloc()->init()->autorelease();
    attribute->setName(KSString::class_()->stringWithUTF8String(a));
    entity->addAttribute(attribute);
  }
  return entity;
}

TEST(OVModelLifecycle, PrototypesComeFromTheGroupsPrototypeEntitiesInOrder) {
  ks::AutoreleasePool pool;
  OVModelGroup* group = OVModelGroup::class_()->alloc()->init();
  OVModel* model = OVModel::class_()->alloc()->init();
  model->setName(KSString::class_()->stringWithUTF8String("Protos"));
  model->setAdaptorName(KSString::class_()->stringWithUTF8String("Flat"));
  OVEntity* generic = prototypes("OVPrototypes", {"id", "amount", "hidden"});
  OVEntity* own = prototypes("OVFlatPrototypes", {"amount", "date"});
  model->addEntity(generic);
  model->addEntity(own);
  model->addEntity(prototypes("OVPrototypesToHide", {"date"}));
  group->addModel(model);
  EXPECT_EQ(text(model->availablePrototypeAttributeNames()->componentsJoinedByString(
                KSString::class_()->stringWithUTF8String(","))),
            "amount,date,hidden,id");
  // The adaptor's own entity comes last and wins.
  EXPECT_EQ(model->prototypeAttributeNamed(KSString::class_()->stringWithUTF8String("amount"))->entity(), own);
  EXPECT_TRUE(model->isPrototypesEntity(generic));
  EXPECT_FALSE(model->isPrototypesEntity(prototypes("Plain", {})));
  group->removeModel(model);
  model->release();
  group->release();
}

}  // namespace

}  // namespace model_lifecycle_test
