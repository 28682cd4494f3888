// The control layer's binding in use: Java loads libOVControlJava.so by
// name the first time the driver touches the package, on the bridge's
// machine (-Xcheck:jni, a warning fails the test). The Java driver
// (ovcontroljavatest.OVControlDriver) runs the cases Java can see for
// itself; the cases here hand it runtime objects or look at the runtime
// side of what it did.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVQualifierVariable.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/tests/JavaMachineFixture.h"
#include "runtime/obrt.h"
#include "trestle/KSJavaBridge.h"
#include "trestle/KSJavaObject.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleObjects.h"
#include "trestle/TrestleRuntimeNatives.h"
#include "java-bindings/ovcontrol/tests/ovcontroljava_library_path.h"
#include "trestle/tests/TrestleFixture.h"

// A class description whose save validation refuses the string "bad" with
// an exception of another name than the validation one.
struct OVJTestDescription : OVClassDescription {
  KS_CLASS_FACE(OVJTestDescription)
  BOOL _refuses;
};

// Counts the firings of the faults it handles.
struct OVJCountingHandler : OVFaultHandler {
  KS_CLASS_FACE(OVJCountingHandler)
  int _fires;
};

// Keeps what is encoded and hands it back in order, as an archive would.
struct OVJRecordingCoder : KSCoder {
  KS_CLASS_FACE(OVJRecordingCoder)
  void* _objects;  // a std::vector<id> of retained objects

  std::vector<id>* objects() { return static_cast<std::vector<id>*>(_objects); }
  size_t _next;
};

// The target of an undo action.
struct OVJUndoTarget : KSObject {
  KS_CLASS_FACE(OVJUndoTarget)
  int _undone;
};

namespace {

id validateObjectForSave(OVJTestDescription* self, SEL, id) {
  if (!self->_refuses) return nil;
  return KSException::class_()->exceptionWithName_reason_userInfo(ks::stringFromText("OtherName"),
                                                                   ks::stringFromText("the description refuses"), nil);
}
void complete(OVJCountingHandler* self, SEL, id fault) {
  self->_fires++;
  OVFault::class_()->clearFault(fault);
}
void undone(OVJUndoTarget* self, SEL, id) { self->_undone++; }

void coderEncode(OVJRecordingCoder* self, SEL, const char* type, const void* address) {
  if (!self->_objects) self->_objects = new std::vector<id>;
  if (type[0] == '@') self->objects()->push_back(KSRetain(*static_cast<const id*>(address)));
}
void coderDecode(OVJRecordingCoder* self, SEL, const char* type, void* address) {
  if (type[0] != '@' || !self->_objects || self->_next >= self->objects()->size())
    ks::raise(KSInvalidArgumentException, "*** recording coder: nothing left for %s", type);
  *static_cast<id*>(address) = KSRetain((*self->objects())[self->_next++]);
}
uint32_t coderVersion(OVJRecordingCoder*, SEL, KSString*) { return 299; }
void coderDealloc(OVJRecordingCoder* self, SEL cmd) {
  if (self->_objects) {
    for (id object : *self->objects()) KSRelease(object);
    delete self->objects();
  }
  ks::sendSuper<void>(&OVJRecordingCoder::_obrt_class, self, cmd);
}

using ovcontroljavatest::libraryPath;

// A function of the loaded binding library (the test links only the bridge).
template <class F>
F libraryFunction(const char* name) {
  return reinterpret_cast<F>(_KSAddressOfFunctionInLibrary(libraryPath().c_str(), name));
}

void JNICALL useStandardKeyValueCoding(JNIEnv*, jclass, jboolean flag) {
  auto set = libraryFunction<void (*)(BOOL)>("_useStandardBRIDGEKeyValueCoding");
  if (set) set(flag ? YES : NO);
}

class Core : public trestletest::BridgeTest {
 protected:
  jclass driver() {
    jclass cls = JAVAFindClass(env, "ovcontroljavatest/OVControlDriver");
    static bool bound = false;
    if (cls && !bound) {
      JNINativeMethod natives[] = {{const_cast<char*>("useStandardKeyValueCoding"), const_cast<char*>("(Z)V"),
                                    reinterpret_cast<void*>(&useStandardKeyValueCoding)}};
      bound = env->RegisterNatives(cls, natives, 1) == JNI_OK;
    }
    return cls;
  }
  // Checks the driver's count line: every case passed, and some ran.
  void expectPasses(jstring answer) {
    ASSERT_FALSE(env->ExceptionCheck());
    ASSERT_NE(answer, nullptr);
    const char* chars = env->GetStringUTFChars(answer, nullptr);
    std::string text(chars);
    env->ReleaseStringUTFChars(answer, chars);
    std::printf("%s\n", text.c_str());
    std::string first = text.substr(0, text.find('\n'));
    EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << text;
    EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
  }
  // A new Person of the driver's, as its runtime object.
  id newPerson() {
    jclass cls = driver();
    jmethodID make = env->GetStaticMethodID(cls, "newPerson", "()Lovcontroljavatest/Person;");
    jobject person = env->CallStaticObjectMethod(cls, make);
    EXPECT_FALSE(env->ExceptionCheck());
    return KSJavaHandleToId(person);
  }
  jobjectArray javaKeys(int count) {
    jobjectArray keys = env->NewObjectArray(count, JAVAFindClass(env, "java/lang/Object"), nullptr);
    for (int i = 0; i < count; ++i) {
      jobject key = KSIdToJavaHandle(KSNumber::class_()->numberWithInt(i));
      env->SetObjectArrayElement(keys, i, key);
      env->DeleteLocalRef(key);
    }
    return keys;
  }
};

TEST_F(Core, JavaDriverPassesEveryCase) {
  jclass cls = driver();
  ASSERT_NE(cls, nullptr);
  jmethodID run = env->GetStaticMethodID(cls, "runAll", "()Ljava/lang/String;");
  expectPasses(static_cast<jstring>(env->CallStaticObjectMethod(cls, run)));
}

// The class description's returning validation through its natives.
TEST_F(Core, ClassDescriptionValidationThrowsOnlyForAnAnsweredException) {
  jclass cls = driver();
  auto* passing = OVJTestDescription::class_()->new_()->autorelease();
  auto* failing = OVJTestDescription::class_()->new_()->autorelease();
  failing->_refuses = YES;
  jmethodID run = env->GetStaticMethodID(
      cls, "runClassDescription",
      "(Lbrisen/amberlin/ovcontrol/OVClassDescription;Lbrisen/amberlin/ovcontrol/OVClassDescription;)Ljava/lang/String;");
  ASSERT_NE(run, nullptr);
  expectPasses(static_cast<jstring>(
      env->CallStaticObjectMethod(cls, run, KSIdToJavaHandle(passing), KSIdToJavaHandle(failing))));
}

// validateValue:forKey: of a Java subclass answers the failure its validate
// method threw, naming the object and key, and leaves the value alone; an
// exception of another kind is raised again.
TEST_F(Core, ReturningValidationAnswersTheFailureAndKeepsTheValue) {
  id person = newPerson();
  ASSERT_NE(person, nil);
  id value = KSNumber::class_()->numberWithInt(-1);
  id passed = value;
  auto* failure = reinterpret_cast<KSException*>(ks::rootFace(person)->validateValue_forKey(&value, ks::stringFromText("age")));
  ASSERT_NE(failure, nullptr);
  EXPECT_STREQ(failure->name()->UTF8String(), "OVValidationException");
  EXPECT_EQ(value, passed) << "the failed value stays the caller's";
  id info = failure->userInfo();
  EXPECT_EQ(ks::send<id>(info, ks::sel<"objectForKey:">(), ks::stringFromText("OVValidatedObjectUserInfoKey")), person);
  EXPECT_TRUE(ks::send<KSString*>(info, ks::sel<"objectForKey:">(), ks::stringFromText("OVValidatedPropertyUserInfoKey"))
                  ->isEqualToString(ks::stringFromText("age")));

  id good = KSNumber::class_()->numberWithInt(4);
  EXPECT_EQ(ks::rootFace(person)->validateValue_forKey(&good, ks::stringFromText("age")), nil);

  id nickname = ks::stringFromText("x");
  std::string text = trestletest::raised([&] { ks::rootFace(person)->validateValue_forKey(&nickname, ks::stringFromText("nickname")); });
  EXPECT_NE(text.find("nicknames are not checked here"), std::string::npos) << text;
}

// A fault crossing to Java becomes an object of its target's Java class
// and stays a fault.
TEST_F(Core, AFaultHandedToJavaStaysAFault) {
  ASSERT_NE(JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVQualifierVariable"), nullptr);  // loads the library
  auto* handler = OVJCountingHandler::class_()->new_()->autorelease();
  id variable = ks::send<id>(ks::send<id>(ks::classAsObject(&OVQualifierVariable::_obrt_class), ks::sel<"alloc">()),
                             ks::sel<"initWithKey:">(), ks::stringFromText("k"));
  OVFault::class_()->makeObjectIntoFault_withHandler(variable, handler);
  jobject handle = KSIdToJavaHandle(variable);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(env->IsInstanceOf(handle, JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVQualifierVariable")));
  EXPECT_TRUE(OVFault::class_()->isFault(variable));
  EXPECT_EQ(handler->_fires, 0);
}

// The Java making of key global IDs equals the runtime's, with no keys and
// with more keys than the stack buffer holds.
TEST_F(Core, GlobalIDsFromJavaEqualTheRuntimeCall) {
  jclass cls = JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVKeyGlobalID");
  ASSERT_NE(cls, nullptr);
  jmethodID make = env->GetStaticMethodID(cls, "globalIDWithEntityName",
                                          "(Ljava/lang/String;[Ljava/lang/Object;)Lbrisen/amberlin/ovcontrol/OVKeyGlobalID;");
  ASSERT_NE(make, nullptr);
  for (int count : {0, 1, 128, 129, 200}) {
    jobject made = env->CallStaticObjectMethod(cls, make, env->NewStringUTF("Person"), javaKeys(count));
    ASSERT_FALSE(env->ExceptionCheck()) << count;
    std::vector<id> keys;
    for (int i = 0; i < count; ++i) keys.push_back(KSNumber::class_()->numberWithInt(i));
    id expected = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(ks::stringFromText("Person"),
                                                                                      keys.data(), count, nullptr);
    id gid = KSJavaHandleToId(made);
    EXPECT_TRUE(ks::rootFace(gid)->isEqual(expected)) << count;
    EXPECT_EQ(ks::send<uint32_t>(gid, ks::sel<"keyCount">()), static_cast<uint32_t>(count));
  }
}

// Java's undo() is the undo: target action with a nil sender.
TEST_F(Core, UndoRunsTheEditingContextsUndoAction) {
  jclass cls = JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVEditingContext");
  ASSERT_NE(cls, nullptr);
  jobject context = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  ASSERT_FALSE(env->ExceptionCheck());
  auto* ec = reinterpret_cast<OVEditingContext*>(KSJavaHandleToId(context));
  KSUndoManager* undo = ec->undoManager();
  ASSERT_NE(undo, nullptr);
  auto* target = OVJUndoTarget::class_()->new_()->autorelease();
  undo->setGroupsByEvent(NO);
  undo->beginUndoGrouping();
  undo->registerUndoWithTarget_selector_object(target, ks::sel<"undone:">(), nil);
  undo->endUndoGrouping();
  env->CallVoidMethod(context, env->GetMethodID(cls, "undo", "()V"));
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(target->_undone, 1);
}

// A custom object archived with its context reads back as the object that
// context holds under its global ID, not as the one allocated for reading.
// (A Java subclass's runtime class is the bridge's, whose coder methods say
// that archiving Java objects is not built.)
TEST_F(Core, AnArchivedCustomObjectReadsBackAsTheObjectItsContextHolds) {
  jclass cls = JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVCustomObject");
  ASSERT_NE(cls, nullptr);
  jmethodID constructor = env->GetMethodID(
      cls, "<init>",
      "(Lbrisen/amberlin/ovcontrol/OVEditingContext;Lbrisen/amberlin/ovcontrol/OVClassDescription;"
      "Lbrisen/amberlin/ovcontrol/OVGlobalID;)V");
  jobject made = env->NewObject(cls, constructor, nullptr, nullptr, nullptr);
  ASSERT_FALSE(env->ExceptionCheck());
  id person = KSJavaHandleToId(made);
  ASSERT_EQ(ks::rootFace(person)->isa, obrt_lookUpClass("OVCustomObject"));
  auto* ec = OVEditingContext::class_()->new_()->autorelease();
  ec->insertObject(person);
  ec->processRecentChanges();
  OVEditingContext::class_()->setUsesContextRelativeEncoding(YES);
  auto* coder = OVJRecordingCoder::class_()->new_()->autorelease();
  ks::send<void>(person, ks::sel<"encodeWithCoder:">(), static_cast<KSCoder*>(coder));
  OVEditingContext::class_()->setUsesContextRelativeEncoding(NO);
  ASSERT_TRUE(coder->_objects && coder->objects()->size() == 2u) << "the context and the global ID";
  EXPECT_EQ((*coder->objects())[0], static_cast<id>(ec));
  id allocated = ks::send<id>(ks::classAsObject(obrt_lookUpClass("OVCustomObject")), ks::sel<"alloc">());
  id read = ks::send<id>(allocated, ks::sel<"initWithCoder:">(), static_cast<KSCoder*>(coder));
  EXPECT_EQ(read, person);
  EXPECT_EQ(ec->objectForGlobalID(ec->globalIDForObject(person)), read);
  KSRelease(read);
}

// A field binding serves objects of its runtime class; one without a Java
// object raises its text, reading and writing alike.
TEST_F(Core, AFieldBindingOnAnObjectWithoutAJavaObjectRaises) {
  id person = newPerson();
  auto getBinder = libraryFunction<id (*)(JNIEnv*, jobject, id, KSString*, BOOL)>("_JAVAKVCGetBindingForKey");
  auto setBinder = libraryFunction<id (*)(JNIEnv*, jobject, id, KSString*, BOOL)>("_JAVAKVCSetBindingForKey");
  ASSERT_TRUE(getBinder && setBinder);
  jobject handle = KSIdToJavaHandle(person);
  id get = getBinder(env, handle, person, ks::stringFromText("age"), YES);
  id set = setBinder(env, handle, person, ks::stringFromText("age"), YES);
  ASSERT_TRUE(get && set);
  EXPECT_EQ(ks::send<KSNumber*>(get, ks::sel<"getValueFromObject:">(), person)->intValue(), 7);
  EXPECT_TRUE(ks::send<BOOL>(set, ks::sel<"isScalarProperty">()));
  id lonely = KSObject::class_()->new_()->autorelease();
  const std::string expected = "There is no Java object corresponding to the Obrt object 0x";
  for (const std::string& text :
       {trestletest::raised([&] { ks::send<id>(get, ks::sel<"getValueFromObject:">(), lonely); }),
        trestletest::raised([&] {
          ks::send<void>(set, ks::sel<"putValue:inObject:">(), KSNumber::class_()->numberWithInt(1), lonely);
        })}) {
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find("of class KSObject.  Can't invoke valueForKey: on this object."), std::string::npos) << text;
  }
}

// Bindings are made once and then shared: Java threads reading and writing
// keys at once, the first reads making the bindings.
class KeyValueThreads : public Core {};

TEST_F(KeyValueThreads, FourJavaThreadsReadAndWriteKeys) {
  jclass cls = driver();
  ASSERT_NE(cls, nullptr);
  jmethodID run = env->GetStaticMethodID(cls, "runThreads", "()Ljava/lang/String;");
  expectPasses(static_cast<jstring>(env->CallStaticObjectMethod(cls, run)));
}

// A mapping made before the library loads conflicts with one row: that row
// is refused with a complaint, and the rows after it are registered.
class Registration : public trestletest::BridgeTest {};

TEST_F(Registration, AConflictingMappingIsRefusedAndTheEntryGoesOn) {
  LogCapture log;
  KSSetJavaClassAndConstructorsForObrtClass("ovcontroljavatest/QueueStandIn", "OVDelayedObserverQueue", 0, nullptr);
  ASSERT_NE(JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVObserverCenter"), nullptr);  // loads the library
  ASSERT_FALSE(env->ExceptionCheck());
  bool complained = false;
  for (const std::string& line : log.captured)
    if (line.find("brisen/amberlin/ovcontrol/OVDelayedObserverQueue") != std::string::npos) complained = true;
  EXPECT_TRUE(complained) << "no complaint about the refused row";
  EXPECT_TRUE(env->IsSameObject(KSObrtClassToJavaClass(obrt_lookUpClass("OVObserverCenter")),
                                JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVObserverCenter")))
      << "the row after the refused one is registered";
  EXPECT_TRUE(env->IsSameObject(KSObrtClassToJavaClass(obrt_lookUpClass("OVOrQualifier")),
                                JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVOrQualifier")))
      << "the last row is registered";
}

// An entry whose row raises: the exception ends the entry, reaches the
// bridge's loader, which logs it under the library's banner, and Java gets
// it; the process goes on. Run in a child, whose class path puts a jar with
// a stand-in OVNullValue lacking its native before the package's jar.
TEST(EntryRaising, TheExceptionOfARowReachesTheLoader) {
  if (!javavmtest::inChild()) {
    std::string output;
    EXPECT_TRUE(javavmtest::runChild("EntryRaising.*", {}, &output)) << output;
    return;
  }
  trestletest::prepareStart();
  {
    ks::AutoreleasePool pool;
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(KSDictionary::class_()->dictionaryWithObject_forKey(
        ks::stringFromText(SHADOWING_JAR ":" TRESTLE_TEST_JAR), ks::stringFromText("KSJavaClassPath")));
  }
  ASSERT_NE(trestletest::machine(), nullptr);
  JNIEnv* env = javavm::EE();
  ks::AutoreleasePool pool;
  LogCapture log;
  jclass shadowed = env->FindClass("brisen/amberlin/ovcontrol/OVNullValue");
  ASSERT_TRUE(env->ExceptionCheck()) << "the class initialized although its library's entry raised";
  jthrowable thrown = env->ExceptionOccurred();
  env->ExceptionClear();
  EXPECT_EQ(shadowed, nullptr);
  jmethodID toString = env->GetMethodID(env->FindClass("java/lang/Object"), "toString", "()Ljava/lang/String;");
  auto text = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
  const char* chars = env->GetStringUTFChars(text, nullptr);
  std::string description(chars);
  env->ReleaseStringUTFChars(text, chars);
  EXPECT_NE(description.find("NoSuchMethodError"), std::string::npos) << description;
  EXPECT_NE(description.find("nullValue"), std::string::npos) << description;
  std::string lines;
  size_t loader = log.captured.size();
  for (size_t i = 0; i < log.captured.size(); ++i) {
    lines += log.captured[i] + "\n";
    if (log.captured[i].rfind("while trying to initialize wrapper library ", 0) == 0 &&
        log.captured[i].find("libOVControlJava.so:") != std::string::npos)
      loader = i;
  }
  ASSERT_LT(loader + 1, log.captured.size()) << "the loader did not log the entry's exception:\n" << lines;
  EXPECT_EQ(log.captured[loader + 1].rfind("caught exception java/lang/NoSuchMethodError: ", 0), 0u) << lines;
  // The process goes on: the runtime still answers and Java still runs.
  EXPECT_NE(JAVAFindClass(env, "java/lang/String"), nullptr);
  EXPECT_FALSE(env->ExceptionCheck());
}

}  // namespace

KS_CLASS_DEFINITION(OVJTestDescription, OVClassDescription);
KS_REGISTER_CLASS(OVJTestDescription, {ks::method<validateObjectForSave>("validateObjectForSave:")}, {},
                  {ks::ivar<&OVJTestDescription::_refuses>("_refuses")});
KS_CLASS_DEFINITION(OVJCountingHandler, OVFaultHandler);
KS_REGISTER_CLASS(OVJCountingHandler, {ks::method<complete>("completeInitializationOfObject:")}, {},
                  {ks::ivar<&OVJCountingHandler::_fires>("_fires")});
KS_CLASS_DEFINITION(OVJRecordingCoder, KSCoder);
KS_REGISTER_CLASS(OVJRecordingCoder,
                  {ks::method<coderEncode>("encodeValueOfObrtType:at:"),
                   ks::method<coderDecode>("decodeValueOfObrtType:at:"),
                   ks::method<coderVersion>("versionForClassName:"), ks::method<coderDealloc>("dealloc")},
                  {},
                  {ks::ivar<&OVJRecordingCoder::_objects>("_objects"), ks::ivar<&OVJRecordingCoder::_next>("_next")});
KS_CLASS_DEFINITION(OVJUndoTarget, KSObject);
KS_REGISTER_CLASS(OVJUndoTarget, {ks::method<undone>("undone:")}, {}, {ks::ivar<&OVJUndoTarget::_undone>("_undone")});
