// The mapping records: one JavaInfo per Java class the bridge knows, saying
// which runtime class stands for it (nil for a type mapping, a Java class
// whose values become plain runtime values such as selectors) and how its
// values convert. Records are found by Java class name and by runtime
// class (a side table keyed by class), live as long as the process and are
// guarded by the registry lock, which lookups share.
//
//   JavaInfo* info = _BRIDGEJavaInfoForObrtClass(cls, NO);   // inherited
//   if (info && info->toJava) handle = ((KSToJavaFunction)info->toJava)(object);
#pragma once

#include <jni.h>

#include <cstdint>
#include <shared_mutex>

#include "runtime/obrt_types.h"

extern "C" {

// A conversion function: a class mapping's toJava is a KSToJavaFunction
// and its fromJava a KSFromJavaFunction; a type mapping's toJava reads
// the value from an argument frame (KSFrameToJavaFunction).
typedef void (*BRIDGEConversionFunction)(void);
typedef jobject (*KSToJavaFunction)(id object);
typedef id (*KSFromJavaFunction)(jobject handle);
typedef jobject (*KSFrameToJavaFunction)(void* pointer, uint32_t* bytesOut);

// One entry of a constructor table: an init selector and the Java argument
// signature of its constructor, such as "(Ljava/lang/String;)".
struct BRIDGEConstructorEntry {
  SEL selector;
  const char* javaSignature;
};

struct JavaInfo {
  BRIDGEConversionFunction toJava;
  BRIDGEConversionFunction fromJava;
  const char* javaClassName;  // slashed; kept for the process
  jclass javaClass;           // a global reference, resolved on first need
  Class obrtClass;            // nil for a type mapping
  int32_t count;              // constructor entries; a type mapping's value size (0: one word)
  const void* table;          // constructor table, or a type mapping's runtime type string
};

// The record of cls itself, or (exact NO) of its nearest superclass that
// has one; null for nil or none.
JavaInfo* _BRIDGEJavaInfoForObrtClass(Class cls, BOOL exact);
// The record of the Java class's name, or (exact NO) of its nearest Java
// superclass that has one.
JavaInfo* _BRIDGEJavaInfoForJavaClass(jclass javaClass, BOOL exact);
// As above by slashed name; not exact, a name without a record of its own
// is looked up in the machine and searched from its class.
JavaInfo* _BRIDGEJavaInfoForJavaClassName(const char* javaClassName, BOOL exact);
// A new zero-filled record of name and class, linked to the class when it
// is non-nil and replacing any earlier record of the name in the name
// table (the earlier one stays the record of its own class).
JavaInfo* _BRIDGECreateJavaInfo(const char* javaClassName, Class cls);

// The record's Java class, resolved by its name on first use (null when
// the machine lacks it).
jclass _BRIDGEResolvedJavaClass(JavaInfo* info);

// Stores a constructor table on the class's own record (which must exist).
void KSRegisterJavaConstructors(Class cls, int32_t count, const BRIDGEConstructorEntry* table);
// The Java argument signature registered for the init selector on the real
// class's own record; "()" for init when none, else null.
const char* KSGetJavaConstructorSignature(Class cls, SEL selector);
// The selector of the first entry whose signature equals the given one but
// for its last character (so "(Ljava/lang/String;)V" finds
// "(Ljava/lang/String;)"); init for a signature beginning "()", else null.
SEL KSSelectorForJavaConstructor(Class cls, const char* javaSignature);

// The bridge's marks of a class. The runtime's flag word has no bits to
// spare (it keeps its own bookkeeping at 0x200, 0x400 and 0x800), so the
// marks live in the class record's spare word, read and set atomically.
enum : uint32_t {
  BRIDGEGeneratedClassMark = 0x200,   // generated for a Java class
  BRIDGEHandleCarryingMark = 0x400,   // instances carry their Java handle
  BRIDGERedirectedCountingMark = 0x800,  // retain and release redirected
};
uint32_t _BRIDGEClassMarks(Class cls);
// Whether the class has any of the marks (the hot paths ask about one mark
// each, with one load and no lock).
BOOL _BRIDGEClassHasMarks(Class cls, uint32_t marks);
void _BRIDGEMarkClass(Class cls, uint32_t marks);

// Walks up while the class was generated for a Java class.
Class __KSRealObrtClassForClass(Class cls);
Class __KSRealObrtClassForId(id object);
}

namespace trestle {
// The lock of the mapping records and of the selector registry: lookups
// hold it shared, registrations alone. No Java call and no message to a
// runtime object is made while holding it.
std::shared_mutex& registryLock();
// The name kept for the process (the registries keep names by pointer).
const char* keptString(const char* text);
// The record of cls itself / of the name itself, with the lock held by the
// caller.
JavaInfo* ownRecordLocked(Class cls);
JavaInfo* ownRecordLocked(const char* javaClassName);
JavaInfo* createRecordLocked(const char* javaClassName, Class cls);
// Moves cls's own record to another Java name (its resolved class
// cleared); the lock held by the caller.
void repointRecordLocked(JavaInfo* info, const char* javaClassName);
}  // namespace trestle
