// The extension group: its children's element IDs in every phase, the
// action phase stopping at the first answer, and an empty group.
#include <gtest/gtest.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "velora/pages/dynamic/VXHTMLStaticGroup.h"
#include "velora/pages/templates/tests/template_test_support.h"
#include "velora/server/VLContext.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;

VXHTMLStaticGroup* staticGroup(std::initializer_list<id> children) {
  KSMutableArray* list = KSMutableArray::class_()->arrayWithCapacity(3);
  for (id child : children) list->addObject(child);
  return KSAutorelease(VXHTMLStaticGroup::class_()->alloc()->initWithContentElements(list));
}

TEST(VXHTMLStaticGroupTest, NumbersItsChildrenAndStopsAtTheFirstAction) {
  vltest::EngineWorld world;
  vltest::visits();
  VXHTMLStaticGroup* three =
      staticGroup({vltest::testTag("a"), vltest::testTag("b", false, true), vltest::testTag("c")});
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(vltest::testPage()));
  context->appendElementIDComponent(S("4"));
  three->takeValuesFromRequest_inContext(nil, context);
  EXPECT_EQ(vltest::visits(), "a:take:4.0 b:take:4.1 c:take:4.2");
  EXPECT_EQ(three->invokeActionForRequest_inContext(nil, context), three->_children()->objectAtIndex(1));
  EXPECT_EQ(vltest::visits(), "a:invoke:4.0 b:invoke:4.1");
  EXPECT_EQ(vltest::rendered(three, nullptr, context), "[a][b][c]");
  EXPECT_EQ(vltest::visits(), "a:append:4.0 b:append:4.1 c:append:4.2");
  EXPECT_EQ(vltest::text(reinterpret_cast<KSString*>(context->elementID())), "4");

  VXHTMLStaticGroup* empty = staticGroup({});
  EXPECT_EQ(vltest::rendered(empty, nullptr, context), "");
  EXPECT_EQ(empty->invokeActionForRequest_inContext(nil, context), nil);
  EXPECT_EQ(vltest::text(reinterpret_cast<KSString*>(context->elementID())), "4");
}

}  // namespace
