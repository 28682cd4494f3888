// Component definitions: the class, template and settings a name finds,
// observers, and the failures of making definitions and instances.
#include <gtest/gtest.h>

#include <string>

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/tests/components_test_support.h"
#include "velora/server/VLContext.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::S;
using vltest::text;

namespace {

class VLComponentDefinitionTest : public ::testing::Test {
 protected:
  vltest::ComponentWorld world;
  VLContext* context = world.newContext();
};

TEST_F(VLComponentDefinitionTest, ANameFindsItsClassTemplateAndSettingsByItsLastComponent) {
  struct Case {
    const char* name;
    const char* dir;
    Class expected;
    const char* rendered;
  } cases[] = {
      {"Sub/VLDefTestPage", "Sub/VLDefTestPage.vl", VLDefTestPage::class_(), "<b>hello</b>"},
      // A runtime class of that name that is no component is passed over.
      {"VLNotAComponent", "Plain.vl", VLComponent::class_(), ""},
      {"Plain", "Plain.vl", VLComponent::class_(), "<p>plain</p>"},
  };
  for (const Case& c : cases) {
    VLComponentDefinition* definition = world.define(c.name, c.dir);
    EXPECT_EQ(definition->componentClass(), c.expected) << c.name;
    EXPECT_EQ(text(definition->_templateName), std::string(c.name).substr(std::string(c.name).rfind('/') + 1));
    VLComponent* page = world.page(c.name, context);
    EXPECT_EQ(page->isa, c.expected) << c.name;
    EXPECT_EQ(text(page->name()), c.name);
    EXPECT_EQ(world.render(page, context), c.rendered) << c.name;
  }
}

TEST_F(VLComponentDefinitionTest, ObserversAreToldInRegistrationOrderAndThoseWithoutTheOperationSkipped) {
  VLComponentDefinition* definition = world.define("Plain");
  VLTestComponentObserver* first = KSAutorelease(VLTestComponentObserver::class_()->alloc()->init());
  VLTestComponentObserver* second = KSAutorelease(VLTestComponentObserver::class_()->alloc()->init());
  first->_label = "first";
  second->_label = "second";
  definition->_registerObserver(reinterpret_cast<id>(first));
  definition->_registerObserver(reinterpret_cast<id>(KSAutorelease(KSObject::class_()->alloc()->init())));
  definition->_registerObserver(reinterpret_cast<id>(second));
  definition->_registerObserver(nil);
  vltest::componentLog();
  world.page("Plain", context);
  EXPECT_EQ(vltest::componentLog(), "first:Plain second:Plain");
}

// The class side registers with the definition of the component current in
// the application's context, and with nothing when no context is current.
TEST_F(VLComponentDefinitionTest, TheClassSideRegistersWithTheCurrentComponentsDefinition) {
  world.define("Plain");
  world.define("Empty");
  VLComponent* current = world.page("Empty", context);
  VLTestComponentObserver* early = KSAutorelease(VLTestComponentObserver::class_()->alloc()->init());
  VLTestComponentObserver* late = KSAutorelease(VLTestComponentObserver::class_()->alloc()->init());
  early->_label = "early";
  late->_label = "late";
  VLComponent::class_()->_registerObserver(reinterpret_cast<id>(early));  // no current context yet
  context->_setCurrentComponent(current);
  world.app()->_setContext(context);
  VLComponent::class_()->_registerObserver(reinterpret_cast<id>(late));
  world.app()->_setContext(nil);
  vltest::componentLog();
  world.page("Plain", context);
  world.page("Empty", context);
  EXPECT_EQ(vltest::componentLog(), "late:Empty");
}

TEST_F(VLComponentDefinitionTest, FailuresOfDefinitionsAndInstancesNameTheirCause) {
  world.define("VLSkipsSuperInit", "Plain.vl");
  VLComponentDefinition* plain = world.define("Plain");
  std::string noDirectory = vltest::componentFixture("NoSuch.vl");
  struct Case {
    const char* what;
    std::function<void()> block;
    std::string expected;
  } cases[] = {
      {"nil context", [&] { plain->componentInstanceInContext(nil); },
       "KSGenericException: Attempt to create component instance without a VLContext object."},
      {"skipped super init",
       [&] { world.page("VLSkipsSuperInit", context); },
       "KSGenericException: Component named \"VLSkipsSuperInit\" was improperly initialized.  It appears that the "
       "-init method of this component did not call [super init]."},
      {"made directly", [] { KSRelease(VLComponent::class_()->alloc()->init()); },
       "KSInvalidArgumentException: <VLComponent>: Cannot initialize because:\n<VLComponent>: Cannot determine "
       "component name."},
      {"no name",
       [] {
         VLComponentDefinition::class_()->alloc()->initWithName_path_baseURL_frameworkName(nil, nil, nil, nil);
       },
       "KSInvalidArgumentException: <VLComponentDefinition>: Cannot initialize because:\n"
       "<VLComponentDefinition>: No name was provided."},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::raised(c.block), c.expected) << c.what;
  // A name left pending stays: a nil context raises before the hand-over.
  VLGlobalComponentName = ks::str<"pending">();
  vltest::raised([&] { plain->componentInstanceInContext(nil); });
  EXPECT_EQ(text(VLGlobalComponentName), "pending");
  VLGlobalComponentName = nil;
  std::string bundle = vltest::raised([&] {
    VLComponentDefinition::class_()->alloc()->initWithName_path_baseURL_frameworkName(S("X"), S(noDirectory.c_str()),
                                                                                    S("/base"), nil);
  });
  EXPECT_TRUE(bundle.starts_with("KSInvalidArgumentException: <VLComponentDefinition>: Cannot initialize because:\n"
                                 "<VLComponentDefinition>: Bundle could not be created for path '" +
                                 noDirectory + "':\n"))
      << bundle;
  // Every path gave the creation lock up: another thread takes it at once.
  EXPECT_EQ(vltest::raised([&] { plain->componentInstanceInContext(context); }), "");
}

TEST_F(VLComponentDefinitionTest, SettingsThatCannotBeAppliedNameTheComponent) {
  // A plain VLComponent under that name has no "greeting" to set.
  world.define("VLDefTestPage", "Sub/VLDefTestPage.vl");
  std::string got = vltest::raised([&] {
    VLGlobalComponentName = S("VLDefTestPage");
    VLGlobalContext = context;
    KSRelease(VLComponent::class_()->alloc()->init());
  });
  EXPECT_TRUE(got.starts_with("KSGenericException: <VLComponent>: Cannot initialize because:\n"
                              "Errors initializing component 'VLDefTestPage' from archive file:\n"))
      << got;
}

}  // namespace
