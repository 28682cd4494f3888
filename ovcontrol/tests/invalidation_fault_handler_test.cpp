// Tests of the invalidation fault handler: an object left behind by a freed
// editing context stays a fault, answers what a fault answers, and raises
// with its address and real class on any message that would fire it.
#include <gtest/gtest.h>

#include <cstdio>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/_OVInvalidationFaultHandler.h"
#include "ovcontrol_fixtures.h"
#include "class_description_fixtures.h"

namespace invalidation_fault_handler_test {

namespace {

TEST(InvalidationFaultHandler, FiringRaisesWithTheObjectAndItsClass) {
  ks::AutoreleasePool pool;
  TestRecord* record = makeRecord(makeDescription("Item", {"name"}));
  record->takeStoredValue_forKey(key("x"), key("name"));
  _OVInvalidationFaultHandler* handler = _OVInvalidationFaultHandler::class_()->new_();
  OVFault::class_()->makeObjectIntoFault_withHandler(record, handler);
  handler->release();
  EXPECT_TRUE(OVFault::class_()->isFault(record));
  char expected[160];
  snprintf(expected, sizeof expected,
           "Attempt to send message to object 0x%lx of class TestRecord after its EditingContext was freed",
           static_cast<unsigned long>(ks::pointerBits(record)));
  Raised raised = raisedBy([&] { ks::rootFace(record)->storedValueForKey(key("name")); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, expected);
  // Still a fault: the next message raises the same way.
  EXPECT_TRUE(OVFault::class_()->isFault(record));
  EXPECT_EQ(raisedBy([&] { ks::rootFace(record)->attributeKeys(); }).reason, expected);
}

}  // namespace

}  // namespace invalidation_fault_handler_test
