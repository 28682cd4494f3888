// Proxies of plain Java objects: key-value coding as one table of keys
// (method before field, a getter with an argument ignored, the setter's
// name, strings to Numbers, every scalar width), validation, the proxy's
// life down to its deallocation, and the raises of bad input.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/ks_arglist.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt.h"
#include "trestle/KSJavaException.h"
#include "trestle/KSJavaObject.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleKeyValue.h"
#include "trestle/TrestleObjects.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using trestletest::raised;

KSString* text(const char* chars) { return ks::stringFromText(chars); }

using trestletest::named;

id made(const char* name) {
  Class cls = named(name);
  if (!cls) return nil;
  id object = ks::send<id>(ks::send<id>(ks::classAsObject(cls), ks::sel<"alloc">()), ks::sel<"init">());
  return object ? ks::rootFace(object)->autorelease() : nil;
}

using trestletest::describe;

// Deallocations of the classes a test counts: a dealloc of their own in
// front of KSJavaObject's.
int deallocs = 0;
void countingDealloc(id self, SEL cmd) {
  ++deallocs;
  reinterpret_cast<void (*)(id, SEL)>(class_lookupMethod(KSJavaObject::class_(), cmd))(self, cmd);
}
void countDeallocs(Class cls) {
  static std::set<Class> counted;
  if (!counted.insert(cls).second) return;
  class_addMethods(cls, ks::makeMethodList({ks::method<countingDealloc>("dealloc")}));
}

class JavaObjectKeyValue : public trestletest::BridgeTest {};

TEST_F(JavaObjectKeyValue, KeysReachMethodsBeforeFieldsAndSettersByName) {
  id keyed = made("trestletest.Keyed");
  ASSERT_NE(keyed, nullptr);
  struct Read {
    const char* key;
    const char* expected;
  } reads[] = {
      {"both", "method"},       // a no-argument method beats the field
      {"withArgument", "7"},    // a getter taking an argument is ignored for the field
      {"count", "42"},          // an int method
      {"title", "untitled"},    // a String field
      {"small", "-3"},          // short, char, byte and boolean fields as ints
      {"letter", "65"},
      {"tiny", "-1"},
      {"flag", "1"},
      {"big", "1099511627776"}, // a long field
      {"part", "0.25"},         // a float field widened
      {"third", "0.3333333333333333"},
  };
  for (const Read& each : reads)
    EXPECT_EQ(describe(ks::rootFace(keyed)->valueForKey(text(each.key))), each.expected) << each.key;

  struct Write {
    const char* key;
    id value;
    const char* readKey;
    const char* expected;
  } writes[] = {
      // "set" + the key with its first letter upper-cased: setWritten adds 1000.
      {"written", KSNumber::class_()->numberWithInt(5), "written", "1005"},
      {"amount", text("2.5"), "amountClass", "java.lang.Double"},
      {"amount", text("2"), "amountClass", "java.lang.Integer"},
      {"title", text("named"), "title", "named"},
      {"big", KSNumber::class_()->numberWithLongLong(-(1LL << 50)), "big", "-1125899906842624"},
      {"part", KSNumber::class_()->numberWithDouble(1.5), "part", "1.5"},
      {"letter", KSNumber::class_()->numberWithInt(66), "letter", "66"},
  };
  for (const Write& each : writes) {
    ks::rootFace(keyed)->takeValue_forKey(each.value, text(each.key));
    EXPECT_EQ(describe(ks::rootFace(keyed)->valueForKey(text(each.readKey))), each.expected) << each.key;
  }
  EXPECT_EQ(describe(ks::rootFace(keyed)->valueForKey(text("amount"))), "2");
  // An array property has no accessor kind: no such key.
  EXPECT_FALSE(BRIDGEValueForKey(static_cast<KSJavaObject*>(keyed)->_javaHandle, text("numbers"), nullptr));
}

TEST_F(JavaObjectKeyValue, ValidationAnswersAnExceptionResultAndReplacesTheValueOtherwise) {
  auto* keyed = static_cast<KSJavaObject*>(made("trestletest.Keyed"));
  ASSERT_NE(keyed, nullptr);
  id value = text("fine");
  EXPECT_EQ(keyed->validateValue_forKey(&value, text("title")), nullptr);
  EXPECT_EQ(describe(value), "FINE");
  value = text("bad");
  id error = keyed->validateValue_forKey(&value, text("title"));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(ks::rootFace(error)->isKindOfClass(KSException::class_()));
  EXPECT_STREQ(static_cast<KSException*>(error)->name()->UTF8String(), "KSValidationException");
  EXPECT_EQ(describe(value), "bad");
  // A Java object without the method: nothing to say.
  auto* list = static_cast<KSJavaObject*>(made("java.util.ArrayList"));
  EXPECT_EQ(list->validateValue_forKey(&value, text("title")), nullptr);
  EXPECT_EQ(describe(value), "bad");
}

TEST_F(JavaObjectKeyValue, AProxyReleasedToCountOneIsDeallocatedAndItsJavaObjectUnpinned) {
  Class linked = named("java.util.LinkedList");
  ASSERT_NE(linked, nullptr);
  countDeallocs(linked);
  jclass javaClass = env->FindClass("java/util/LinkedList");
  jobject handle = env->NewGlobalRef(env->NewObject(javaClass, env->GetMethodID(javaClass, "<init>", "()V")));
  id proxy = nil;
  {
    ks::AutoreleasePool inner;
    proxy = KSJavaHandleToId(handle);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(ks::rootFace(proxy)->isa, linked);
    ks::rootFace(proxy)->retain();
  }
  // Held by this test and by the association.
  EXPECT_EQ(ks::rootFace(proxy)->retainCount(), 2u);
  EXPECT_TRUE(KSJavaObjectIsRetained(handle));
  EXPECT_EQ(KSJavaLookupHandle(handle), proxy);
  int before = deallocs;
  ks::rootFace(proxy)->release();
  EXPECT_EQ(deallocs, before + 1);
  EXPECT_FALSE(KSJavaObjectIsRetained(handle));
  EXPECT_EQ(KSJavaLookupHandle(handle), nullptr);
  env->DeleteGlobalRef(handle);
}

TEST_F(JavaObjectKeyValue, NewWithSignatureBuildsTheJavaObjectFromEitherArgumentForm) {
  Class keyed = named("trestletest.Keyed");
  ASSERT_NE(keyed, nullptr);
  const char* signature = "(Ljava/lang/String;FJ)";
  // Variable arguments: the float comes as a C variadic would pass it.
  id fromList = ks::send<id>(ks::classAsObject(keyed), ks::sel<"newWithSignature:">(), signature,
                             ks::ArgPack<KSString*, double, long long>(text("listed"), 0.75, 1LL << 41).list());
  // Packed words: the float as its 4 bytes.
  uint64_t words[3] = {};
  KSString* title = text("packed");
  float part = 1.25f;
  std::memcpy(&words[0], &title, sizeof title);
  std::memcpy(&words[1], &part, sizeof part);
  words[2] = 7;
  id fromWords = ks::send<id>(ks::classAsObject(keyed), ks::sel<"newWithSignature:arguments:">(), signature,
                              static_cast<void*>(words));
  // The C variadic function of the conversions agrees.
  id fromVariadic = KSCreateJavaObject("trestletest/Keyed", signature, text("variadic"), 0.5f, 3LL);
  ASSERT_NE(fromList, nullptr);
  ASSERT_NE(fromWords, nullptr);
  ASSERT_NE(fromVariadic, nullptr);
  ks::rootFace(fromVariadic)->retain();
  struct Row {
    id object;
    const char* title;
    const char* part;
    const char* big;
  } rows[] = {{fromList, "listed", "0.75", "2199023255552"},
              {fromWords, "packed", "1.25", "7"},
              {fromVariadic, "variadic", "0.5", "3"}};
  for (const Row& row : rows) {
    EXPECT_EQ(describe(ks::rootFace(row.object)->valueForKey(text("title"))), row.title);
    EXPECT_EQ(describe(ks::rootFace(row.object)->valueForKey(text("part"))), row.part) << row.title;
    EXPECT_EQ(describe(ks::rootFace(row.object)->valueForKey(text("big"))), row.big) << row.title;
    ks::rootFace(row.object)->release();
  }
}

class JavaObjectBadInput : public trestletest::BridgeTest {};

TEST_F(JavaObjectBadInput, EachRaisesItsClearException) {
  id keyed = made("trestletest.Keyed");
  ASSERT_NE(keyed, nullptr);
  KSException* caught = nullptr;
  EXPECT_EQ(raised([&] { ks::rootFace(keyed)->takeValue_forKey(KSNumber::class_()->numberWithInt(3), text("title")); },
                   &caught),
            "java/lang/IllegalAccessError: attempt to set trestletest/Keyed::title java/lang/String with object of "
            "type java/lang/Integer");
  EXPECT_TRUE(caught && ks::rootFace(caught)->isKindOfClass(KSJavaException::class_()));
  EXPECT_EQ(describe(ks::rootFace(keyed)->valueForKey(text("title"))), "untitled") << "nothing stored";
  // An unknown key raises only through valueForKey:.
  EXPECT_EQ(raised([&] { ks::rootFace(keyed)->valueForKey(text("nothing")); }),
            "KSInvalidArgumentException: -[trestletest/Keyed valueForKey:nothing]: object has no such key.");
  EXPECT_EQ(raised([&] { ks::rootFace(keyed)->takeValue_forKey(text("x"), text("nothing")); }), "");
  id value = text("left");
  EXPECT_FALSE(BRIDGEValueForKey(static_cast<KSJavaObject*>(keyed)->_javaHandle, text("nothing"), &value));
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(raised([&] { BRIDGEValueForKey(nullptr, text("name"), &value); }, &caught),
            "java/lang/NullPointerException: attempt to get key name from null Java object");
  EXPECT_TRUE(caught && ks::rootFace(caught)->isKindOfClass(KSJavaException::class_()));
  EXPECT_EQ(raised([&] { BRIDGETakeValueForKey(nullptr, value, text("name")); }),
            "java/lang/NullPointerException: attempt to set key name in null Java object");
  EXPECT_EQ(raised([&] { ks::send<id>(keyed, ks::sel<"copyWithZone:">(), static_cast<void*>(nullptr)); }),
            "KSInvalidArgumentException: *** -[trestletest/Keyed copyWithZone:]: selector not recognized.  (That "
            "would be clone() in the Java world!)");
  EXPECT_EQ(raised([&] { ks::send<void>(keyed, ks::sel<"encodeWithCoder:">(), static_cast<id>(nil)); }),
            "KSInvalidArgumentException: -[trestletest/Keyed encodeWithCoder:]: archiving Java objects through "
            "coders is not built");
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(JavaObjectBadInput, AnUnarchiverInitWithoutItsConstructorRaisesAndFreesTheProxy) {
  Class named_ = named("trestletest.OnlyNamed");
  ASSERT_NE(named_, nullptr);
  countDeallocs(named_);
  int before = deallocs;
  id object = ks::send<id>(ks::classAsObject(named_), ks::sel<"alloc">());
  id unarchiver = ks::toId(KSObject::class_()->alloc()->init());
  std::string what = raised([&] { ks::send<id>(object, ks::sel<"initWithKeyValueUnarchiver:">(), unarchiver); });
  EXPECT_NE(what.find("OVKeyValueUnarchiver"), std::string::npos) << what;
  EXPECT_EQ(deallocs, before + 1);
  EXPECT_FALSE(env->ExceptionCheck());
  ks::rootFace(unarchiver)->release();
}

TEST_F(JavaObjectBadInput, AnInitNoConstructorMapsRaisesAndFreesTheObject) {
  Class named_ = named("trestletest.OnlyNamed");
  ASSERT_NE(named_, nullptr);
  countDeallocs(named_);
  int before = deallocs;
  id object = ks::send<id>(ks::classAsObject(named_), ks::sel<"alloc">());
  std::string what = raised([&] { ks::send<id>(object, ks::sel<"init">()); });
  EXPECT_NE(what.find("KSInvalidArgumentException"), std::string::npos) << what;
  EXPECT_EQ(deallocs, before + 1);
  EXPECT_FALSE(env->ExceptionCheck());
}

}  // namespace

namespace {

// Threads finding and using the kept accessors of one class at once.
TEST(JavaObjectThreads, KeysReadFromThreadsAtOnceAnswerAlike) {
  KSJavaVirtualMachine* vm = trestletest::machine();
  ASSERT_NE(vm, nullptr);
  std::atomic<int> wrong{0};
  onThreads(4, [&](int) {
    ks::AutoreleasePool pool;
    if (!vm->attachCurrentThread()) {
      ++wrong;
      return;
    }
    {
      ks::AutoreleasePool inner;
      id keyed = made("trestletest.Keyed");
      for (int round = 0; round < 50 && keyed; ++round) {
        if (describe(ks::rootFace(keyed)->valueForKey(text("count"))) != "42") ++wrong;
        if (describe(ks::rootFace(keyed)->valueForKey(text("both"))) != "method") ++wrong;
        ks::rootFace(keyed)->takeValue_forKey(KSNumber::class_()->numberWithInt(round), text("written"));
        if (describe(ks::rootFace(keyed)->valueForKey(text("written"))) != std::to_string(round + 1000)) ++wrong;
      }
      if (!keyed) ++wrong;
    }
    vm->detachCurrentThread();
  });
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
