// Components, elements, associations, requests, responses, cookies and
// contexts made and used from Java, without a server: the Java driver
// (velorajavatest.VeloraDriver.runComponents) runs the cases as tables;
// here the runtime side is prepared. A test component's runtime class gets
// a validateValue:forKey: that does what a class description's validation
// does: it replaces a title by its upper case and refuses a negative age
// with a validation exception naming the object and key, so that
// validateTakeValueForKeyPath shows a value answered and set, replaced,
// and refused.
#include <gtest/gtest.h>
#include <jni.h>

#include "java-bindings/velora/tests/velorajava_test_support.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassgen.h"

namespace {

id validateValueForKey(id self, SEL sel, id* value, KSString* key) {
  if (key && key->isEqualToString(ks::str<"title">())) {
    *value = ks::send<id>(*value, ks::sel<"uppercaseString">());
    return nil;
  }
  if (key && key->isEqualToString(ks::str<"age">()) && ks::send<int>(*value, ks::sel<"intValue">()) < 0) {
    id refused = ks::send<id>(velorajavatest::classNamed("KSException"), ks::sel<"exceptionWithName:reason:userInfo:">(),
                              ks::str<"OVValidationException">(), ks::str<"age must not be negative">(), static_cast<id>(nullptr));
    return ks::send<id>(refused, ks::sel<"exceptionRememberingObject:key:">(), self, key);
  }
  IMP general = obrt_lookup(self, obrt_lookUpClass("VLComponent"), sel);
  return ks::callIMP<id>(general, self, sel, value, key);
}

class Components : public velorajavatest::Core {};

TEST_F(Components, JavaMakesAndUsesTheWebClassesNatives) {
  load();
  jclass component = JAVAFindClass(env, "velorajavatest/TestComponent");
  ASSERT_NE(component, nullptr);
  Class cls = _BRIDGEObrtClassForJavaClassCreating(component);
  ASSERT_NE(cls, nullptr);
  class_addMethods(cls, ks::makeMethodList({ks::method<validateValueForKey>("validateValue:forKey:")}));
  LogCapture log;
  expectPasses(call("runComponents"));
  // Every native opens its autorelease level, the hand-written one too: a
  // new Java thread has none of its own, and what the call autoreleased
  // would leak.
  EXPECT_EQ(log.count("autoreleased with no pool"), 0u);
}

}  // namespace
