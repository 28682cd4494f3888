// Elements: the root's default phases, conditions, the element-ID walk a
// container keeps, and the record page generation reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLDynamicElement.h"
#include "velora/pages/elements/tests/component_test_support.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// A container that keeps the walk every element with children keeps, over
// children that note the element ID they were visited with.
struct VLWalkTestContainer : VLElement {
  KS_CLASS_FACE(VLWalkTestContainer)
  KSArray* _children;
};

struct VLWalkTestChild : VLElement {
  KS_CLASS_FACE(VLWalkTestChild)
  std::vector<std::string>* _seen;
  id _answer;  // what the action phase answers
};

namespace {

using ks::sel;
using vltest::S;
using vltest::text;

std::string elementIDText(VLContext* context) { return text(context->elementID()); }

void note(VLWalkTestChild* self, VLContext* context, const char* phase) {
  self->_seen->push_back(std::string(phase) + " " + elementIDText(context));
}

void childTakeValues(VLWalkTestChild* self, SEL, VLRequest*, VLContext* c) { note(self, c, "take"); }
id childInvoke(VLWalkTestChild* self, SEL, VLRequest*, VLContext* c) {
  note(self, c, "invoke");
  return self->_answer;
}
void elementChildAppend(VLWalkTestChild* self, SEL, VLResponse*, VLContext* c) { note(self, c, "append"); }

void containerTakeValues(VLWalkTestContainer* self, SEL, VLRequest* request, VLContext* context) {
  context->appendZeroElementIDComponent();
  for (uint32_t i = 0; i < self->_children->count(); i++) {
    ks::as<VLElement>(self->_children->objectAtIndex(i))->takeValuesFromRequest_inContext(request, context);
    context->incrementLastElementIDComponent();
  }
  context->deleteLastElementIDComponent();
}

id containerInvoke(VLWalkTestContainer* self, SEL, VLRequest* request, VLContext* context) {
  id result = nil;
  context->appendZeroElementIDComponent();
  for (uint32_t i = 0; i < self->_children->count() && !result; i++) {
    result = ks::as<VLElement>(self->_children->objectAtIndex(i))->invokeActionForRequest_inContext(request, context);
    context->incrementLastElementIDComponent();
  }
  context->deleteLastElementIDComponent();
  return result;
}

void containerAppend(VLWalkTestContainer* self, SEL, VLResponse* response, VLContext* context) {
  context->appendZeroElementIDComponent();
  for (uint32_t i = 0; i < self->_children->count(); i++) {
    ks::as<VLElement>(self->_children->objectAtIndex(i))->appendToResponse_inContext(response, context);
    context->incrementLastElementIDComponent();
  }
  context->deleteLastElementIDComponent();
}

}  // namespace

KS_CLASS_DEFINITION(VLWalkTestContainer, VLElement);
KS_REGISTER_CLASS(VLWalkTestContainer,
                  {ks::method<containerTakeValues>("takeValuesFromRequest:inContext:"),
                   ks::method<containerInvoke>("invokeActionForRequest:inContext:"),
                   ks::method<containerAppend>("appendToResponse:inContext:")},
                  {});
KS_CLASS_DEFINITION(VLWalkTestChild, VLElement);
KS_REGISTER_CLASS(VLWalkTestChild,
                  {ks::method<childTakeValues>("takeValuesFromRequest:inContext:"),
                   ks::method<childInvoke>("invokeActionForRequest:inContext:"),
                   ks::method<elementChildAppend>("appendToResponse:inContext:")},
                  {});

namespace {

TEST(VLElement, RootPhasesDoNothingAndAnswerNil) {
  ks::AutoreleasePool pool;
  VLElement* element = VLElement::class_()->alloc()->init()->autorelease();
  VLContext* context = vltest::contextIn(vltest::component("Main"));
  context->appendElementIDComponent(S("3"));
  element->takeValuesFromRequest_inContext(nil, context);
  EXPECT_EQ(element->invokeActionForRequest_inContext(nil, context), nil);
  element->appendToResponse_inContext(nil, context);
  EXPECT_EQ(elementIDText(context), "3");
}

TEST(VLDynamicElement, ConditionsFollowIntValue) {
  ks::AutoreleasePool pool;
  VLBindingsTestComponent* main = vltest::component("Main");
  VLContext* context = vltest::contextIn(main);
  VLDynamicElement* element = VLDynamicElement::class_()->alloc()->initWithName_associations_template(
      S("VLConditional"), nil, nil)->autorelease();
  struct Case {
    const char* what;
    id value;
    BOOL expected;
  } const cases[] = {
      {"YES", KSNumber::class_()->_sharedUnsignedInt(1), YES},
      {"NO", nil, NO},
      {"\"0\"", S("0"), NO},
      {"\"\"", S(""), NO},
      {"\"abc\"", S("abc"), NO},
      {"\"12\"", S("12"), YES},
      {"0.5", KSNumber::class_()->numberWithDouble(0.5), NO},
      {"empty array", KSArray::class_()->array(), YES},
  };
  for (const Case& c : cases) {
    VLAssociation* constant = VLAssociation::class_()->associationWithValue(c.value);
    EXPECT_EQ(element->_evaluateCondition_inContext(constant, context), c.expected) << c.what;
    // The same value read through a key path in the current component.
    ks::rootFace(main)->takeValue_forKey(c.value, S("item"));
    VLAssociation* path = VLAssociation::class_()->associationWithKeyPath(S("item"));
    EXPECT_EQ(element->_evaluateCondition_inContext(path, context), c.expected) << "item = " << c.what;
  }
}

TEST(VLDynamicElement, AsksTheCurrentComponentFor35Handling) {
  ks::AutoreleasePool pool;
  VLBindingsTestComponent* main = vltest::component("Main");
  VLContext* context = vltest::contextIn(main);
  VLDynamicElement* element =
      VLDynamicElement::class_()->alloc()->initWithName_associations_template(S("X"), nil, nil)->autorelease();
  for (BOOL flag : {NO, YES}) {
    main->_requiresVLF35 = flag;
    EXPECT_EQ(element->_requiresVLF35RequestHandlingInContext(context), flag);
  }
}

TEST(VLElement, ContainersNumberTheirChildrenInEveryPhase) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* what;
    int answering;  // index of the first child whose action answers, -1 for none
    std::vector<std::string> invoked;
  } const cases[] = {
      {"no answer", -1, {"invoke 4.0", "invoke 4.1", "invoke 4.2"}},
      {"second answers", 1, {"invoke 4.0", "invoke 4.1"}},
      {"first answers", 0, {"invoke 4.0"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    KSMutableArray* children = KSMutableArray::class_()->arrayWithCapacity(3);
    VLElement* page = VLElement::class_()->alloc()->init()->autorelease();
    for (int i = 0; i < 3; i++) {
      VLWalkTestChild* child = VLWalkTestChild::class_()->alloc()->init()->autorelease();
      child->_seen = &seen;
      // Children after the first answering one answer too: the walk must not reach them.
      child->_answer = c.answering >= 0 && i >= c.answering ? page : nil;
      children->addObject(child);
    }
    VLWalkTestContainer* container = VLWalkTestContainer::class_()->alloc()->init()->autorelease();
    container->_children = children;
    VLContext* context = vltest::contextIn(vltest::component("Main"));
    context->appendElementIDComponent(S("4"));

    container->takeValuesFromRequest_inContext(nil, context);
    EXPECT_EQ(elementIDText(context), "4") << c.what;
    id result = container->invokeActionForRequest_inContext(nil, context);
    EXPECT_EQ(elementIDText(context), "4") << c.what;
    EXPECT_EQ(result, c.answering >= 0 ? page : nil) << c.what;
    container->appendToResponse_inContext(nil, context);
    EXPECT_EQ(elementIDText(context), "4") << c.what;

    std::vector<std::string> expected = {"take 4.0", "take 4.1", "take 4.2"};
    expected.insert(expected.end(), c.invoked.begin(), c.invoked.end());
    expected.insert(expected.end(), {"append 4.0", "append 4.1", "append 4.2"});
    EXPECT_EQ(seen, expected) << c.what;
  }
}

class VLElementsTreeTableTest : public ::testing::Test {
 protected:
  vltest::EngineWorld world;
  VLApplication* app = ks::as<VLApplication>(VLApp);
  ks::AutoreleasePool pool;
};

TEST_F(VLElementsTreeTableTest, RecordsElementsOnlyWhileATableExists) {
  KSDictionary* associations = KSDictionary::class_()->dictionaryWithObject_forKey(
      VLAssociation::class_()->associationWithKeyPath(S("title")), S("value"));
  VLElement* element = VLElement::class_()->alloc()->init()->autorelease();
  VLElement* child = VLElement::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(app->_VLGlobalElementsTreeTable(), nullptr);
  element->_insertInElementsTreeTableWithName_associations_contents(S("title"), associations,
                                                                     KSArray::class_()->arrayWithObject(child));
  EXPECT_EQ(app->_VLGlobalElementsTreeTable(), nullptr);

  app->_createVLGlobalElementsTreeTable();
  KSMapTable* table = app->_VLGlobalElementsTreeTable();
  ASSERT_NE(table, nullptr);
  struct Case {
    const char* what;
    KSArray* contents;
    bool hasContents;
  } const cases[] = {
      {"one child", KSArray::class_()->arrayWithObject(child), true},
      {"empty contents", KSArray::class_()->array(), false},
      {"no contents", nil, false},
  };
  for (const Case& c : cases) {
    // Each registration replaces the element's earlier entry.
    element->_insertInElementsTreeTableWithName_associations_contents(S("title"), associations, c.contents);
    EXPECT_EQ(KSCountMapTable(table), 1u) << c.what;
    auto* entry = static_cast<KSDictionary*>(KSMapGet(table, element));
    ASSERT_NE(entry, nullptr) << c.what;
    EXPECT_EQ(entry->objectForKey(S("value")), associations->objectForKey(S("value"))) << c.what;
    EXPECT_EQ(text(ks::as<KSString>(entry->objectForKey(S("VeloridTagName")))), "title") << c.what;
    EXPECT_EQ(entry->objectForKey(S("VeloridContents")) != nil, c.hasContents) << c.what;
    EXPECT_EQ(entry->count(), c.hasContents ? 3u : 2u) << c.what;
  }
  app->_freeVLGlobalElementsTreeTable();
  EXPECT_EQ(app->_VLGlobalElementsTreeTable(), nullptr);
  // Left made: the application frees it when it goes.
  app->_createVLGlobalElementsTreeTable();
  element->_insertInElementsTreeTableWithName_associations_contents(S("title"), associations, nil);
}

}  // namespace
