// The test binding library: a runtime class TSStubSample with a method of
// each kind, its Java class trestletest.StubSample (natives generated from
// StubSample.stubs) and the entry the bridge calls when Java loads the
// library by name. The counters tell the Java driver what reached the
// runtime side: sends to the instance methods, inits and deallocs.
#include <jni.h>

#include <atomic>
#include <cstdint>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleStub.h"

struct TSStubSample : KSObject {
  KS_CLASS_FACE(TSStubSample)
  int _count;
};

namespace {

std::atomic<int> sends{0}, inits{0}, deallocs{0}, entryCalls{0};

// The init's answers by count: below 0 nil, 666 a raise, 667 a raise
// after releasing the receiver (as a failing init does), 1000 another
// object (the receiver released), else the receiver with the count.
id initWithCount(TSStubSample* self, SEL, int count) {
  if (count == 667) {
    self->release();
    KSException::class_()->raise_format(KSInvalidArgumentException, ks::stringFromText("init refuses %d"), count);
  }
  if (count == 666) {
    KSException::class_()->raise_format(KSInvalidArgumentException, ks::stringFromText("init refuses %d"), count);
  }
  if (count < 0) {
    self->release();
    return nil;
  }
  if (count == 1000 && self->_count != 1000) {
    self->release();
    TSStubSample* other = TSStubSample::class_()->alloc();
    other->_count = 1000;
    ++inits;
    return reinterpret_cast<id>(other);
  }
  ++inits;
  self->_count = count;
  return ks::sendSuper<id>(&TSStubSample::_obrt_class, self, ks::sel<"init">());
}

void dealloc(TSStubSample* self, SEL cmd) {
  ++deallocs;
  ks::sendSuper<void>(&TSStubSample::_obrt_class, self, cmd);
}

int count(TSStubSample* self, SEL) {
  ++sends;
  return self->_count;
}
void setCount(TSStubSample* self, SEL, int value) { self->_count = value; }
// A scalar method that autoreleases a temporary: the native's own level
// releases it before the native returns. Answers the deallocs before.
int madeTemporary(TSStubSample*, SEL) {
  ++sends;
  TSStubSample::class_()->alloc()->init()->autorelease();
  return deallocs.load();
}
// Key-value coding of the one key, as the control layer would give it.
id valueForKey(TSStubSample* self, SEL, KSString* key) {
  if (!key || !key->isEqualToString(ks::stringFromText("count"))) return nil;
  return KSNumber::class_()->numberWithInt(self->_count);
}
void takeValueForKey(TSStubSample* self, SEL, id value, KSString* key) {
  if (key && key->isEqualToString(ks::stringFromText("count")) && value) {
    self->_count = static_cast<KSNumber*>(value)->intValue();
  }
}
id copyWithZone(TSStubSample* self, SEL, void*) {
  TSStubSample* copy = TSStubSample::class_()->alloc()->init();
  copy->_count = self->_count;
  return reinterpret_cast<id>(copy);
}
KSString* description(TSStubSample* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::stringFromText("sample %d"), self->_count);
}
int add(TSStubSample* self, SEL, int amount) {
  ++sends;
  self->_count += amount;
  return self->_count;
}
// A BOOL of 2 is true too: what Java gets is true for any non-zero answer.
BOOL echoBoolean(TSStubSample*, SEL, BOOL value) {
  ++sends;
  return value ? 2 : NO;
}
int codeOfChar(TSStubSample*, SEL, uint16_t value) {
  ++sends;
  return value;
}
double half(TSStubSample*, SEL, double value) {
  ++sends;
  return value / 2;
}
KSString* greet(TSStubSample*, SEL, KSString* name) {
  ++sends;
  if (!name) return nil;
  return KSString::class_()->stringWithFormat(ks::stringFromText("hello, %@"), name);
}
// The argument outlives its native only by the method's own retain: kept
// reads it back from a later native.
KSString* keptString = nil;
KSString* keep(TSStubSample*, SEL, KSString* value) {
  ++sends;
  if (value) KSRetain(value);
  if (keptString) KSRelease(keptString);
  keptString = value;
  return value;
}
KSString* kept(TSStubSample*, SEL) {
  ++sends;
  return keptString;
}
KSNumber* twice(TSStubSample*, SEL, KSNumber* number) {
  ++sends;
  return number ? KSNumber::class_()->numberWithInt(number->intValue() * 2) : nil;
}
Class classNamed(TSStubSample*, SEL, KSString* name) {
  ++sends;
  return name ? obrt_getClass(name->UTF8String()) : nil;
}
KSString* nameOfClass(TSStubSample*, SEL, Class cls) {
  ++sends;
  return cls ? ks::stringFromText(class_getName(cls)) : nil;
}
KSString* selectorName(TSStubSample*, SEL, SEL selector) {
  ++sends;
  return selector ? ks::stringFromText(sel_getName(selector)) : nil;
}
SEL selectorFor(TSStubSample*, SEL, KSString* name) {
  ++sends;
  return name ? sel_registerName(name->UTF8String()) : nullptr;
}
KSException* exceptionNamed(TSStubSample*, SEL, KSString* name) {
  ++sends;
  return KSException::class_()->exceptionWithName_reason_userInfo(name, ks::stringFromText("made here"), nil);
}
KSString* nameOfException(TSStubSample*, SEL, KSException* exception) {
  ++sends;
  return exception ? exception->name() : nil;
}
id same(TSStubSample*, SEL, id object) {
  ++sends;
  return object;
}
void fail(TSStubSample*, SEL, KSString* reason) {
  ++sends;
  KSException::class_()->raise_format(KSInvalidArgumentException, ks::stringFromText("%@"), reason);
}

// Unsigned and 64-bit codes for invokeSelector; lowWord: is typed 'L' by
// hand (no C++ type has that code), pointAt: takes a structure and
// takeClass: a class ('#'), neither of which invokeSelector converts.
uint32_t twiceUnsigned(TSStubSample*, SEL, uint32_t value) { return value * 2; }
uint32_t lowWord(TSStubSample*, SEL, uint32_t value) { return value & 0xffff; }
uint64_t plusLong(TSStubSample*, SEL, uint64_t value) { return value + 1; }
struct TSPoint {
  int x, y;
};
void pointAt(TSStubSample*, SEL, TSPoint) {}
void takeClass(TSStubSample*, SEL, Class) {}

int classSum(id, SEL, int a, int b) { return a + b; }
int classSends(id, SEL) { return sends.load(); }
int classInits(id, SEL) { return inits.load(); }
int classDeallocs(id, SEL) { return deallocs.load(); }
int classEntryCalls(id, SEL) { return entryCalls.load(); }

}  // namespace

KS_CLASS_DEFINITION(TSStubSample, KSObject);
KS_REGISTER_CLASS(TSStubSample,
                  {ks::method<initWithCount>("initWithCount:"), ks::method<dealloc>("dealloc"),
                   ks::method<count>("count"), ks::method<setCount>("setCount:"),
                   ks::method<madeTemporary>("madeTemporary"),
                   ks::method<valueForKey>("valueForKey:"), ks::method<takeValueForKey>("takeValue:forKey:"),
                   ks::method<copyWithZone>("copyWithZone:"), ks::method<description>("description"), ks::method<add>("add:"), ks::method<echoBoolean>("echoBoolean:"),
                   ks::method<codeOfChar>("codeOfChar:"), ks::method<half>("half:"), ks::method<greet>("greet:"),
                   ks::method<keep>("keep:"), ks::method<kept>("kept"),
                   ks::method<twice>("twice:"), ks::method<classNamed>("classNamed:"),
                   ks::method<nameOfClass>("nameOfClass:"), ks::method<selectorName>("selectorName:"),
                   ks::method<selectorFor>("selectorFor:"), ks::method<exceptionNamed>("exceptionNamed:"),
                   ks::method<nameOfException>("nameOfException:"), ks::method<same>("same:"),
                   ks::method<fail>("fail:"), ks::method<twiceUnsigned>("twiceUnsigned:"),
                   obrt_method{reinterpret_cast<SEL>(const_cast<char*>("lowWord:")), "L24@0:8L16",
                               reinterpret_cast<IMP>(lowWord)},
                   ks::method<plusLong>("plusLong:"),
                   obrt_method{reinterpret_cast<SEL>(const_cast<char*>("pointAt:")), "v24@0:8{TSPoint=ii}16",
                               reinterpret_cast<IMP>(pointAt)},
                   ks::method<takeClass>("takeClass:")},
                  {ks::method<classSum>("sum::"), ks::method<classSends>("sends"), ks::method<classInits>("inits"),
                   ks::method<classDeallocs>("deallocs"), ks::method<classEntryCalls>("entryCalls")},
                  {ks::ivar<&TSStubSample::_count>("_count")});

void TrestleStubTestRegisterNatives(JNIEnv* ee);

// The hand-written native of the table: the runtime object associated
// with the handle, as an address (0 for none), in the same guard.
extern "C" JNIEXPORT jlong JNICALL Java_trestletest_StubSample_associatedAddress_stub(JNIEnv* ee, jclass,
                                                                                    jobject handle) {
  return trestle::stub::guarded<jlong>(
      ee, [&] { return static_cast<jlong>(reinterpret_cast<intptr_t>(KSJavaLookupHandle(handle))); });
}

// The machine KSJavaVirtualMachine answers, compared with the caller's.
extern "C" JNIEXPORT jboolean JNICALL Java_trestletest_StubSample_bridgeMachineIsThisOne_stub(JNIEnv* ee, jclass) {
  return trestle::stub::guarded<jboolean>(ee, [&]() -> jboolean {
    JavaVM* mine = nullptr;
    if (ee->GetJavaVM(&mine) != JNI_OK) return JNI_FALSE;
    KSJavaVirtualMachine* bridge = KSJavaVirtualMachine::class_()->defaultVirtualMachine();
    return bridge && bridge->record() && bridge->record()->vm == mine ? JNI_TRUE : JNI_FALSE;
  });
}

extern "C" JNIEXPORT void TrestleStubTestInitialization(void) {
  ++entryCalls;
  static const BRIDGEConstructorEntry constructors[] = {{sel_registerName("initWithCount:"), "(I)"}};
  KSSetJavaClassAndConstructorsForObrtClass("trestletest/StubSample", "TSStubSample", 1, constructors);
  TrestleStubTestRegisterNatives(javavm::EE());
}
