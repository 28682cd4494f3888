// A body names the classes the server allocates. Only the names the class
// mapping registers may be read; every other name, even one the mapper's
// naming rules, the runtime or its class-name hook would answer, is
// refused before anything is allocated.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovjavaclient/OVClassMapper.h"
#include "ovjavaclient/OVReferenceRecordingCoder.h"
#include "ovjavaclient/tests/coder_fixtures.h"
#include "ovjavaclient/tests/mapper_fixtures.h"

// A class only the runtime's class-name hook knows by its client name.
struct ClassMapperHookedClass : KSObject {
  KS_CLASS_FACE(ClassMapperHookedClass)
};
KS_CLASS_DEFINITION(ClassMapperHookedClass, KSObject);
KS_REGISTER_CLASS(ClassMapperHookedClass, {});

namespace {

using ovtest::raisedBy;
using ovtest::S;
using ovtest::textOf;

// Allocations of the classes a hostile body names, counted through the
// runtime's allocation hook while a test watches.
int watchedAllocations = 0;
id (*plainAlloc)(Class, uint32_t, KXZone*) = nullptr;

bool watched(Class cls) {
  for (const char* name : {"KSTask", "KSConcreteTask", "OVEditingContext", "ClassMapperHookedClass"})
    if (cls == obrt_getClass(name)) return true;
  return false;
}

id countingAlloc(Class cls, uint32_t extra, KXZone* zone) {
  if (watched(cls)) watchedAllocations++;
  return plainAlloc(cls, extra, zone);
}

Class hookedClassFor(KSString* name) {
  return textOf(name) == "client.Hooked" ? ClassMapperHookedClass::class_() : nil;
}

using ovtest::hexOfText;
using ovtest::u32;

class ClassMapperAttack : public ::testing::Test {
 protected:
  void SetUp() override {
    mapper = OVClassMapper::class_()->alloc()->initWithContentsOfFile(S(ovtest::shippedClassMappingPath().string()));
    coder = OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(YES, mapper);
    savedHook = _KSAltClassNameFromString;
    _KSAltClassNameFromString = hookedClassFor;
    plainAlloc = _zoneAlloc;
    _zoneAlloc = countingAlloc;
    watchedAllocations = 0;
  }
  void TearDown() override {
    _zoneAlloc = plainAlloc;
    _KSAltClassNameFromString = savedHook;
    KSRelease(coder);
    KSRelease(mapper);
  }
  ks::AutoreleasePool pool;
  OVClassMapper* mapper = nullptr;
  OVReferenceRecordingCoder* coder = nullptr;
  Class (*savedHook)(KSString*) = nullptr;
};

TEST_F(ClassMapperAttack, NamesTheMappingDoesNotRegisterAreRefusedBeforeAllocation) {
  const std::pair<const char*, const char*> cases[] = {
      {"KSTask", "KSTask"},
      {"Task", "KSTask"},
      {"x.y.Task", "KSTask"},
      {"OVEditingContext", "OVEditingContext"},
      {"client.Hooked", "ClassMapperHookedClass"},
  };
  for (auto [name, serverClass] : cases) {
    // The naming rules still find the class for other callers, and that
    // answer is registered; the body may name it all the same not.
    _zoneAlloc = plainAlloc;
    Class found = mapper->classForName(S(name));
    EXPECT_EQ(found ? class_getName(found) : "nil", std::string(serverClass)) << name;
    _zoneAlloc = countingAlloc;
    int16_t classesBefore = coder->_nextClassNumber;
    // Object 1 of a class announced by name, then an empty body.
    std::string body = u32(1) + "FFFF" + u32(uint32_t(strlen(name))) + hexOfText(name) + u32(0) + u32(0);
    ovtest::Raised raised = raisedBy([&] { ovtest::readObject(coder, body); });
    EXPECT_EQ(raised.name, "KSGenericException") << name;
    EXPECT_EQ(raised.reason, std::string("no class for decoded name ") + name);
    EXPECT_EQ(watchedAllocations, 0) << name;
    EXPECT_EQ(coder->_nextClassNumber, classesBefore) << name;
  }
  // A listed name still reads.
  std::string listed = "brisen.client.ovcontrol.Null";
  id null = ovtest::readObject(coder, u32(1) + "FFFF" + u32(uint32_t(listed.size())) + hexOfText(listed));
  EXPECT_EQ(null ? class_getName(null->isa) : "nil", std::string("OVNull"));
}

}  // namespace
