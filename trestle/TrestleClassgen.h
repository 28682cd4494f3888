// Runtime classes generated for Java classes: a plain Java class becomes a
// subclass of KSJavaObject whose instances are proxies (a "pure" class);
// its methods are closures (obrt_makeIMP) over the Java signature that
// call the one Java method they were made for. A class is made on first
// need from the Java class's reflection data, once per name: generation
// runs under ClassgenLock, and the class is added to the runtime and its
// mapping registered before the lock is let go, so a thread looking a
// class up sees no class or the finished one. Generated classes live for
// the process.
//
//   Class list = KSClassFromString(ks::stringFromText("java.util.ArrayList"));  // java/util/ArrayList
#pragma once

#include <jni.h>

#include <string>
#include <vector>

#include "runtime/obrt_types.h"

struct KSString;

// One member of a Java class as reflection reports it: a field's type
// signature ("I", "Ljava/lang/String;"), a method's "(...)R" or a
// constructor's "(...)V".
struct BRIDGEReflectedMember {
  int modifiers = 0;
  std::string name;  // empty for a constructor
  std::string signature;
};

struct BRIDGEJavaClassGoop {
  std::vector<BRIDGEReflectedMember> fields, methods, constructors;
};

extern "C" {

// The runtime class for a Java class nobody mapped, made now, or the one
// already made for that name; nil when none can be made (an interface, a
// class whose superclass has none, reflection failing). name is the
// slashed Java name. Called by KSJavaClassToObrtClass with create, under
// ClassgenLock; the mapping is registered before the lock is let go.
Class _BRIDGECreateObrtClassForJavaClass(jclass javaClass, const char* name);

// The declared fields, methods and constructors of the Java class, through
// KSVMBugWorkarounds. NO (with a complaint) when a class-object call
// fails; a member whose own call fails raises
// KSInternalInconsistencyException. Logged with
// BRIDGEShowInterestingGoopForCreatedClasses.
BOOL _BRIDGEInterestingGoopForJavaClass(JNIEnv* ee, jclass javaClass, BRIDGEJavaClassGoop* goop);
BOOL JAVAInterestingGoopForJavaClass(JNIEnv* ee, jclass javaClass, BRIDGEJavaClassGoop* goop);

// Called with every class just generated, before it is added to the
// runtime; answering another class makes that one stand for the Java class
// instead (the generated one is freed). Null by default.
extern Class (*_BRIDGEWillAddJavaClassToObrtRuntime)(JNIEnv* ee, jclass javaClass, Class generated);

// KSJavaClassToObrtClass's create path: the own record's class, else a
// class generated under ClassgenLock and registered; nil when none can be
// made or the bridge's class generation has not started.
Class _BRIDGEObrtClassForJavaClassCreating(jclass javaClass);

// The framework's own implementation of an init no Java constructor maps
// to (the real class's), which a hybrid object standing for a Java object
// runs.
IMP _BRIDGEFunctionAddressForUnmappedInitMethod(id object, SEL selector);

// The key-value and binder implementations a hybrid class gets (the Java
// object's accessors first, unless BRIDGEBypassKeyValueCoding; else the
// framework's).
id _BRIDGEHybridValueForKey(id self, SEL sel, KSString* key);
void _BRIDGEHybridTakeValueForKey(id self, SEL sel, id value, KSString* key);
id _BRIDGE_ovkvcGetBindingForKey(id self, SEL sel, KSString* key, BOOL useStoredAccessor);
id _BRIDGE_ovkvcSetBindingForKey(id self, SEL sel, KSString* key, BOOL useStoredAccessor);

// Start steps: the reflection entry points of KSVMBugWorkarounds, and the
// class-name hook (KSClassFromString finds Java classes). Each missing
// piece raises KSInternalInconsistencyException, as does a class-name hook
// somebody else set before the bridge started.
void ReflectionInitialization(void);
void ClassgenInitialization(void);
}

namespace trestle {
// The methods the first hybrid class below a framework class gets besides
// its Java methods.
std::vector<obrt_method> hybridExtraMethods();
}  // namespace trestle
