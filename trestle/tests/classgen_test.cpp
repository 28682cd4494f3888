// Runtime classes generated for plain Java classes: found by name through
// KSClassFromString (dotted or slashed), proxies answering messages
// through closures over the Java signatures, methods that never become
// runtime methods, and two threads asking for the same new class at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/JavaReflection.h"
#include "runtime/obrt.h"
#include "runtime/obrt_frame.h"
#include "trestle/KSJavaObject.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassgen.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleObjects.h"
#include "trestle/TrestleMappingRecords.h"
#include "platform/javavm/tests/JavaMachineFixture.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using trestletest::raised;

using trestletest::named;

id made(Class cls) {
  id object = ks::send<id>(ks::classAsObject(cls), ks::sel<"alloc">());
  object = ks::send<id>(object, ks::sel<"init">());
  return object ? ks::rootFace(object)->autorelease() : nil;
}

// The selectors of the class's own method lists.
std::vector<std::string> ownSelectors(Class cls) {
  std::vector<std::string> names;
  void* iterator = nullptr;
  while (obrt_method_list* list = class_nextMethodList(cls, &iterator))
    for (int i = 0; i < list->method_count; ++i) names.push_back(sel_getName(list->method_list[i].method_name));
  return names;
}

using trestletest::describe;

bool has(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& each : names)
    if (each == name) return true;
  return false;
}

class ClassgenProxies : public trestletest::BridgeTest {};

TEST_F(ClassgenProxies, JavaClassNamesFindTheirGeneratedClassesAndStringFindsNone) {
  Class list = named("java.util.ArrayList");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->name, "java/util/ArrayList");
  EXPECT_EQ(named("java/util/ArrayList"), list);
  // Its Java superclasses are generated too, up to the proxy root.
  ASSERT_NE(list->super_class, nullptr);
  EXPECT_STREQ(list->super_class->name, "java/util/AbstractList");
  Class up = list;
  while (up && up != KSJavaObject::class_()) up = up->super_class;
  EXPECT_EQ(up, KSJavaObject::class_());
  EXPECT_TRUE(_BRIDGEClassHasMarks(list, BRIDGEHandleCarryingMark));
  EXPECT_EQ(named("String"), nullptr);
  EXPECT_EQ(named("parseString"), nullptr);
  EXPECT_EQ(named("no.such.Klass"), nullptr);
  EXPECT_EQ(named(""), nullptr);
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(ClassgenProxies, AProxyOfAPlainJavaObjectAnswersMessages) {
  id list = made(named("java.util.ArrayList"));
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(ks::rootFace(list)->isa->name, "java/util/ArrayList");
  EXPECT_TRUE(ks::send<BOOL>(list, ks::sel<"add:">(), ks::stringFromText("one")));
  EXPECT_TRUE(ks::send<BOOL>(list, ks::sel<"add:">(), ks::stringFromText("two")));
  EXPECT_EQ(ks::send<int>(list, ks::sel<"size">()), 2);
  // An overload of another arity has a selector of its own.
  ks::send<void>(list, ks::sel<"add::">(), 0, ks::stringFromText("zero"));
  auto* first = ks::send<KSString*>(list, ks::sel<"get:">(), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->UTF8String(), "zero");
  EXPECT_STREQ(ks::rootFace(list)->description()->UTF8String(), "[zero, one, two]");
  id copy = ks::send<id>(list, ks::sel<"copyWithZone:">(), static_cast<void*>(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, list);
  EXPECT_EQ(ks::send<int>(copy, ks::sel<"size">()), 3);
  ks::rootFace(copy)->release();
}

TEST_F(ClassgenProxies, ForwardedResultsKeepTheirBitsAndClassMethodsReachStatics) {
  Class keyed = named("trestletest.Keyed");
  ASSERT_NE(keyed, nullptr);
  id object = made(keyed);
  ASSERT_NE(object, nullptr);
  double third = ks::send<double>(object, ks::sel<"third">());
  double expected = 1.0 / 3.0;
  EXPECT_EQ(std::memcmp(&third, &expected, sizeof third), 0);
  EXPECT_EQ(ks::send<int>(object, ks::sel<"count">()), 42);
  EXPECT_EQ(ks::send<int>(ks::classAsObject(keyed), ks::sel<"twice:">(), 21), 42);
}

TEST_F(ClassgenProxies, RetainAndNamesWithADollarNeverBecomeRuntimeMethods) {
  Class keyed = named("trestletest.Keyed");
  ASSERT_NE(keyed, nullptr);
  std::vector<std::string> own = ownSelectors(keyed);
  EXPECT_TRUE(has(own, "count"));
  EXPECT_TRUE(has(own, "third"));
  EXPECT_FALSE(has(own, "retain"));
  for (const std::string& name : own) EXPECT_EQ(name.find('$'), std::string::npos) << name;
  // retain stays the proxy's own counting.
  id object = made(keyed);
  unsigned before = ks::rootFace(object)->retainCount();
  ks::rootFace(object)->retain();
  EXPECT_EQ(ks::rootFace(object)->retainCount(), before + 1);
  ks::rootFace(object)->release();
}

TEST(ClassgenThreads, TwoThreadsAskingForTheSameNewClassGetOneClass) {
  KSJavaVirtualMachine* vm = trestletest::machine();
  ASSERT_NE(vm, nullptr);
  for (int round = 0; round < 8; ++round) {
    std::string name = "trestletest.Races$Race" + std::to_string(round);
    // Fresh in a first run (a repeated run finds the classes made).
    Class seen[2] = {nullptr, nullptr};
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    onThreads(2, [&](int thread) {
      ks::AutoreleasePool pool;
      if (!vm->attachCurrentThread()) {
        ++wrong;
        return;
      }
      ++ready;
      while (ready.load() < 2) {
      }
      seen[thread] = named(name.c_str());
      vm->detachCurrentThread();
    });
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_NE(seen[0], nullptr) << name;
    EXPECT_EQ(seen[0], seen[1]) << name;
    EXPECT_EQ(obrt_lookUpClass(seen[0]->name), seen[0]);
    ASSERT_NE(seen[0]->super_class, nullptr);
    EXPECT_STREQ(seen[0]->super_class->name, ("trestletest/Races$Base" + std::to_string(round)).c_str());
    ks::AutoreleasePool pool;
    id object = made(seen[0]);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(ks::send<int>(object, ks::sel<"depth">()), 2);
  }
}

}  // namespace

namespace {

Class otherHook(KSString*) { return nullptr; }

// In a child run: a class-name hook set before the bridge starts.
TEST(ClassgenHookChild, AHookSetBeforeTheStartMakesTheStartRaise) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "runs in a child run";
  _KSAltClassNameFromString = otherHook;
  ks::AutoreleasePool pool;
  std::string what = raised([] { trestletest::machine(); });
  EXPECT_EQ(what, "KSInternalInconsistencyException: _BRIDGEClassgenInitialization: somebody else is using our "
                  "KSClassFromString() hook!");
  EXPECT_EQ(_KSAltClassNameFromString, otherHook) << "left as it was";
}

TEST(ClassgenHook, AHookSetBeforeTheStartMakesTheStartRaise) {
  if (javavmtest::inChild()) GTEST_SKIP() << "starts the child";
  std::string output;
  EXPECT_TRUE(javavmtest::runChild("ClassgenHookChild.AHookSetBeforeTheStartMakesTheStartRaise", {}, &output))
      << output;
}

}  // namespace

namespace {

// Java subclasses of the test library's framework class TSStubSample.
class ClassgenHybrids : public trestletest::BridgeTest {
 protected:
  void SetUp() override {
    trestletest::BridgeTest::SetUp();
    jclass runtime = JAVAFindClass(env, "brisen/amberlin/keelson/KSRuntime");
    env->CallStaticVoidMethod(runtime, env->GetStaticMethodID(runtime, "loadObrtLibrary", "(Ljava/lang/String;)V"),
                              env->NewStringUTF("TrestleStubTest"));
    ASSERT_FALSE(env->ExceptionCheck());
    ASSERT_NE(obrt_lookUpClass("TSStubSample"), nullptr);
  }
  int frameworkSends() {
    jclass sample = JAVAFindClass(env, "trestletest/StubSample");
    int sends = env->CallStaticIntMethod(sample, env->GetStaticMethodID(sample, "sends", "()I"));
    EXPECT_FALSE(env->ExceptionCheck());
    return sends;
  }
};

TEST_F(ClassgenHybrids, AllocAndAMappedInitCreateTheJavaObjectAndSuperReachesTheFrameworkOnce) {
  Class counted = named("trestletest.CountedSample");
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(counted->super_class, obrt_lookUpClass("TSStubSample"));
  EXPECT_TRUE(_BRIDGEClassHasMarks(counted, BRIDGEGeneratedClassMark));
  EXPECT_FALSE(_BRIDGEClassHasMarks(counted, BRIDGEHandleCarryingMark));
  id object = ks::send<id>(ks::classAsObject(counted), ks::sel<"alloc">());
  object = ks::send<id>(object, ks::sel<"initWithCount:">(), 5);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(ks::rootFace(object)->isa, counted);
  jobject handle = KSJavaLookupId(object);
  ASSERT_NE(handle, nullptr) << "the Java object stands for it";
  EXPECT_TRUE(env->IsInstanceOf(handle, JAVAFindClass(env, "trestletest/CountedSample")));
  int before = frameworkSends();
  // Runtime code's send reaches the Java override, whose super call
  // reaches the framework's count once.
  EXPECT_EQ(ks::send<int>(object, ks::sel<"count">()), 1005);
  EXPECT_EQ(frameworkSends(), before + 1);
  auto* label = ks::send<KSString*>(object, ks::sel<"label">());
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->UTF8String(), "counted");
  ks::rootFace(object)->release();
}

TEST_F(ClassgenHybrids, AKeyValueErrorUnderANativeArrivesInJavaAsAKSException) {
  Class counted = named("trestletest.CountedSample");
  ASSERT_NE(counted, nullptr);
  id object = ks::send<id>(ks::send<id>(ks::classAsObject(counted), ks::sel<"alloc">()), ks::sel<"initWithCount:">(), 1);
  ASSERT_NE(object, nullptr);
  jobject handle = KSJavaLookupId(object);
  ASSERT_NE(handle, nullptr);
  jmethodID through = env->GetMethodID(JAVAFindClass(env, "trestletest/CountedSample"), "titleThroughRuntime",
                                       "(Ljava/lang/Object;)Ljava/lang/String;");
  auto answer = [&](jobject value) {
    auto text = static_cast<jstring>(env->CallObjectMethod(handle, through, value));
    EXPECT_FALSE(env->ExceptionCheck());
    const char* chars = text ? env->GetStringUTFChars(text, nullptr) : nullptr;
    std::string copy = chars ? chars : "(null)";
    if (chars) env->ReleaseStringUTFChars(text, chars);
    return copy;
  };
  jclass integer = JAVAFindClass(env, "java/lang/Integer");
  jobject three = env->CallStaticObjectMethod(integer, env->GetStaticMethodID(integer, "valueOf", "(I)Ljava/lang/Integer;"), 3);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(answer(three), "java/lang/IllegalAccessError: attempt to set trestletest/CountedSample::title "
                           "java/lang/String with object of type java/lang/Integer");
  EXPECT_EQ(describe(ks::rootFace(object)->valueForKey(ks::stringFromText("title"))), "untitled") << "nothing stored";
  ks::rootFace(object)->takeValue_forKey(ks::stringFromText("named"), ks::stringFromText("title"));
  EXPECT_EQ(describe(ks::rootFace(object)->valueForKey(ks::stringFromText("title"))), "named");
  ks::rootFace(object)->release();
}

TEST_F(ClassgenHybrids, AnInitNoConstructorMapsRaisesAndFreesTheObject) {
  Class counted = named("trestletest.CountedSample");
  ASSERT_NE(counted, nullptr);
  jclass sample = JAVAFindClass(env, "trestletest/StubSample");
  jmethodID deallocs = env->GetStaticMethodID(sample, "deallocs", "()I");
  int before = env->CallStaticIntMethod(sample, deallocs);
  ASSERT_FALSE(env->ExceptionCheck());
  id object = ks::send<id>(ks::classAsObject(counted), ks::sel<"alloc">());
  EXPECT_EQ(raised([&] { ks::send<id>(object, ks::sel<"init">()); }),
            "KSInvalidArgumentException: _BRIDGEUnmappedInitMethodImp: the java class trestletest/CountedSample does "
            "not implement any constructor that maps to the Obrt method init.");
  EXPECT_EQ(env->CallStaticIntMethod(sample, deallocs), before + 1) << "freed";
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(ClassgenHybrids, ASubclassOfAJavaSubclassIsHybridToo) {
  Class recounted = named("trestletest.RecountedSample");
  ASSERT_NE(recounted, nullptr);
  Class counted = named("trestletest.CountedSample");
  EXPECT_EQ(recounted->super_class, counted);
  EXPECT_TRUE(_BRIDGEClassHasMarks(recounted, BRIDGEGeneratedClassMark));
  // The extra methods are the first hybrid class's; the one below inherits them.
  for (const char* extra : {"valueForKey:", "takeValue:forKey:", "description", "copyWithZone:", "encodeWithCoder:"}) {
    EXPECT_TRUE(has(ownSelectors(counted), extra)) << extra;
    EXPECT_FALSE(has(ownSelectors(recounted), extra)) << extra;
  }
  id object = ks::send<id>(ks::send<id>(ks::classAsObject(recounted), ks::sel<"alloc">()), ks::sel<"initWithCount:">(), 7);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(ks::rootFace(object)->isa, recounted);
  int before = frameworkSends();
  EXPECT_EQ(ks::send<int>(object, ks::sel<"count">()), 1008);
  EXPECT_EQ(frameworkSends(), before + 1);
  // Key-value coding reaches the Java methods first, then the framework's.
  EXPECT_EQ(describe(ks::rootFace(object)->valueForKey(ks::stringFromText("label"))), "counted");
  EXPECT_EQ(describe(ks::rootFace(object)->valueForKey(ks::stringFromText("count"))), "1008");
  EXPECT_EQ(ks::rootFace(object)->valueForKey(ks::stringFromText("nothing")), nullptr);
  EXPECT_EQ(raised([&] { ks::send<void>(object, ks::sel<"encodeWithCoder:">(), static_cast<id>(nil)); }),
            "KSInvalidArgumentException: -[trestletest/RecountedSample encodeWithCoder:]: archiving Java objects "
            "through coders is not built");
  ks::rootFace(object)->release();
}

}  // namespace

namespace {

Class chosenByHook = nullptr;
Class willAdd(JNIEnv* ee, jclass javaClass, Class generated) {
  return javavm::className(ee, javaClass) == "trestletest/Races$Hooked" ? chosenByHook : generated;
}

TEST_F(ClassgenProxies, TheWillAddHookMayChooseAnotherClass) {
  chosenByHook = named("trestletest.Keyed");
  ASSERT_NE(chosenByHook, nullptr);
  _BRIDGEWillAddJavaClassToObrtRuntime = willAdd;
  Class found = named("trestletest.Races$Hooked");
  Class other = named("trestletest.Races$Base0");
  _BRIDGEWillAddJavaClassToObrtRuntime = nullptr;
  EXPECT_EQ(found, chosenByHook);
  EXPECT_EQ(obrt_lookUpClass("trestletest/Races$Hooked"), nullptr) << "the generated one was not added";
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(other->name, "trestletest/Races$Base0");
}

TEST_F(ClassgenProxies, TheLogShowsTheStepsAndTheMembersRead) {
  LogCapture log;
  BRIDGEShowCreatedClasses = YES;
  BRIDGEShowInterestingGoopForCreatedClasses = YES;
  Class shown = named("trestletest.Races$Shown");
  BRIDGEShowCreatedClasses = NO;
  BRIDGEShowInterestingGoopForCreatedClasses = NO;
  ASSERT_NE(shown, nullptr);
  for (const char* line : {"INTERESTING GOOP FOR trestletest/Races$Shown", "    0 fields", "    3 methods",
                           "    1 constructors", "Creating Obrt class trestletest/Races$Shown : KSJavaObject",
                           "  pure Java class trestletest/Races$Shown : java/lang/Object",
                           "    ignore Java method retain", "    ignoring Java method a$b",
                           "    instance method shown, i0@0:0 for shown()I"})
    EXPECT_EQ(log.count(line), 1u) << line;
}

// In a child run with BRIDGEStopLeakingObjects=NO: the older rule's extra
// reference keeps every proxy.
TEST(ClassgenLeakingChild, AProxyKeepsAnExtraReference) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "runs in a child run";
  ASSERT_NE(trestletest::machine(), nullptr);
  ks::AutoreleasePool pool;
  JNIEnv* env = javavm::EE();
  jclass list = env->FindClass("java/util/ArrayList");
  jobject handle = env->NewObject(list, env->GetMethodID(list, "<init>", "()V"));
  id proxy = nil;
  {
    ks::AutoreleasePool inner;
    proxy = KSJavaHandleToId(handle);
    ASSERT_NE(proxy, nullptr);
    ks::rootFace(proxy)->retain();
  }
  // This test's, the association's and the kept one.
  EXPECT_EQ(ks::rootFace(proxy)->retainCount(), 3u);
  ks::rootFace(proxy)->release();
  EXPECT_EQ(KSJavaLookupHandle(handle), proxy) << "still alive";
}

TEST(ClassgenLeaking, WithStopLeakingObjectsOffAProxyKeepsAnExtraReference) {
  if (javavmtest::inChild()) GTEST_SKIP() << "starts the child";
  std::string output;
  EXPECT_TRUE(javavmtest::runChild("ClassgenLeakingChild.AProxyKeepsAnExtraReference", {"BRIDGEStopLeakingObjects=NO"},
                                   &output))
      << output;
}

}  // namespace
