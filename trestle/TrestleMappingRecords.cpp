// The records live in two tables under one reader/writer lock: by Java
// class name and by runtime class. Name lookups and class generation run
// on any attached thread while libraries still register, so neither table
// is read without the lock. Java calls (finding a class, its name, its
// superclass) are made outside it.
#include "trestle/TrestleMappingRecords.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "keelson/objects/KSObject.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/JavaReflection.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"

namespace {

struct Tables {
  std::shared_mutex lock;
  std::deque<JavaInfo> records;  // every record made, replaced ones too: never freed
  std::unordered_map<std::string, JavaInfo*> byName;
  std::unordered_map<Class, JavaInfo*> byClass;
  std::unordered_set<std::string> kept;
};

Tables& tables() {
  static Tables* made = new Tables;  // lives as long as the process, as the records do
  return *made;
}

JavaInfo* inheritedRecordLocked(Class cls) {
  for (; cls; cls = cls->super_class)
    if (JavaInfo* info = trestle::ownRecordLocked(cls)) return info;
  return nullptr;
}

// The slashed name of a Java class, or "" when the machine cannot say.
std::string slashedName(JNIEnv* ee, jclass cls) {
  std::string name = javavm::className(ee, cls);
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  for (char& c : name)
    if (c == '.') c = '/';
  return name;
}

// The class of the name as JAVAFindClass keeps it, or null with nothing
// raised or pending: lookups of unknown classes answer null.
jclass findClassQuietly(JNIEnv* ee, const char* name) {
  jclass local = ee->FindClass(name);
  if (!local) {
    ee->ExceptionClear();
    return nullptr;
  }
  ee->DeleteLocalRef(local);
  return JAVAFindClass(ee, name);
}

}  // namespace

namespace trestle {

std::shared_mutex& registryLock() { return tables().lock; }

const char* keptString(const char* text) {
  if (!text) return nullptr;
  Tables& t = tables();
  static std::mutex keptLock;  // the kept names have a lock of their own: callers may hold the registry's
  std::lock_guard<std::mutex> hold(keptLock);
  return t.kept.emplace(text).first->c_str();
}

JavaInfo* ownRecordLocked(Class cls) {
  if (!cls) return nullptr;
  auto& byClass = tables().byClass;
  auto it = byClass.find(cls);
  return it == byClass.end() ? nullptr : it->second;
}

JavaInfo* ownRecordLocked(const char* javaClassName) {
  if (!javaClassName) return nullptr;
  auto& byName = tables().byName;
  auto it = byName.find(javaClassName);
  return it == byName.end() ? nullptr : it->second;
}

JavaInfo* createRecordLocked(const char* javaClassName, Class cls) {
  JavaInfo* info = &tables().records.emplace_back();
  info->javaClassName = keptString(javaClassName);
  info->obrtClass = cls;
  if (cls) tables().byClass[cls] = info;
  tables().byName[info->javaClassName] = info;
  return info;
}

void repointRecordLocked(JavaInfo* info, const char* javaClassName) {
  info->javaClassName = keptString(javaClassName);
  info->javaClass = nullptr;  // the old global reference stays: another thread may still use it
  tables().byName[info->javaClassName] = info;
}

}  // namespace trestle

extern "C" JavaInfo* _BRIDGEJavaInfoForObrtClass(Class cls, BOOL exact) {
  if (!cls) return nullptr;
  std::shared_lock<std::shared_mutex> hold(trestle::registryLock());
  return exact ? trestle::ownRecordLocked(cls) : inheritedRecordLocked(cls);
}

extern "C" JavaInfo* _BRIDGEJavaInfoForJavaClass(jclass javaClass, BOOL exact) {
  JNIEnv* ee = javavm::EE();
  if (!javaClass || !ee) return nullptr;
  jclass cls = static_cast<jclass>(ee->NewLocalRef(javaClass));
  JavaInfo* found = nullptr;
  while (cls && !found) {
    std::string name = slashedName(ee, cls);
    {
      std::shared_lock<std::shared_mutex> hold(trestle::registryLock());
      found = trestle::ownRecordLocked(name.c_str());
    }
    if (found || exact) break;
    jclass super = ee->GetSuperclass(cls);
    ee->DeleteLocalRef(cls);
    cls = super;
  }
  if (cls) ee->DeleteLocalRef(cls);
  return found;
}

extern "C" JavaInfo* _BRIDGEJavaInfoForJavaClassName(const char* javaClassName, BOOL exact) {
  if (!javaClassName) return nullptr;
  {
    std::shared_lock<std::shared_mutex> hold(trestle::registryLock());
    if (JavaInfo* info = trestle::ownRecordLocked(javaClassName)) return info;
  }
  JNIEnv* ee = javavm::EE();
  if (exact || !ee) return nullptr;
  jclass cls = findClassQuietly(ee, javaClassName);
  return cls ? _BRIDGEJavaInfoForJavaClass(cls, NO) : nullptr;
}

extern "C" JavaInfo* _BRIDGECreateJavaInfo(const char* javaClassName, Class cls) {
  std::unique_lock<std::shared_mutex> hold(trestle::registryLock());
  return trestle::createRecordLocked(javaClassName, cls);
}

extern "C" jclass _BRIDGEResolvedJavaClass(JavaInfo* info) {
  if (!info) return nullptr;
  const char* name;
  {
    std::shared_lock<std::shared_mutex> hold(trestle::registryLock());
    if (info->javaClass) return info->javaClass;
    name = info->javaClassName;
  }
  JNIEnv* ee = javavm::EE();
  if (!ee || !name) return nullptr;
  jclass found = findClassQuietly(ee, name);  // a global reference the call cache keeps
  if (!found) return nullptr;
  std::unique_lock<std::shared_mutex> hold(trestle::registryLock());
  if (info->javaClassName == name) info->javaClass = found;  // unless re-pointed meanwhile
  return found;
}

extern "C" void KSRegisterJavaConstructors(Class cls, int32_t count, const BRIDGEConstructorEntry* table) {
  std::unique_lock<std::shared_mutex> hold(trestle::registryLock());
  if (JavaInfo* info = trestle::ownRecordLocked(cls)) {
    info->count = count;
    info->table = table;
  }
}

extern "C" const char* KSGetJavaConstructorSignature(Class cls, SEL selector) {
  Class real = __KSRealObrtClassForClass(cls);
  {
    std::shared_lock<std::shared_mutex> hold(trestle::registryLock());
    if (JavaInfo* info = trestle::ownRecordLocked(real)) {
      auto* entries = static_cast<const BRIDGEConstructorEntry*>(info->table);
      for (int32_t i = 0; entries && i < info->count; ++i)
        if (entries[i].selector == selector) return entries[i].javaSignature;
    }
  }
  return selector == sel_registerName("init") ? "()" : nullptr;
}

extern "C" SEL KSSelectorForJavaConstructor(Class cls, const char* javaSignature) {
  if (!javaSignature) return nullptr;
  // The arguments up to their ')', so that a signature with its result, as
  // the machine reports it, finds the entry registered without one; a
  // shorter prefix would let "(Ljava/lang/String;)" find an entry
  // "(Ljava/lang/String;I)".
  auto arguments = [](const char* signature) {
    const char* close = std::strchr(signature, ')');
    return close ? std::string(signature, close + 1) : std::string(signature);
  };
  std::string wanted = arguments(javaSignature);
  if (wanted.empty() || wanted.back() != ')') return nullptr;
  Class real = __KSRealObrtClassForClass(cls);
  {
    std::shared_lock<std::shared_mutex> hold(trestle::registryLock());
    if (JavaInfo* info = trestle::ownRecordLocked(real)) {
      auto* entries = static_cast<const BRIDGEConstructorEntry*>(info->table);
      for (int32_t i = 0; entries && i < info->count; ++i)
        if (entries[i].javaSignature && arguments(entries[i].javaSignature) == wanted) return entries[i].selector;
    }
  }
  return wanted == "()" ? sel_registerName("init") : nullptr;
}

// A class's bridge marks live in its record's spare word, which the
// runtime leaves to one library's own record per class: a conversion asks
// for a mark on every call, so the answer takes one load and no lock.
// Marks are only ever added.
namespace {
uintptr_t* marksWord(Class cls) { return reinterpret_cast<uintptr_t*>(&cls->spare); }
}  // namespace

extern "C" uint32_t _BRIDGEClassMarks(Class cls) {
  if (!cls) return 0;
  return static_cast<uint32_t>(__atomic_load_n(marksWord(cls), __ATOMIC_ACQUIRE));
}

extern "C" BOOL _BRIDGEClassHasMarks(Class cls, uint32_t marks) {
  return (_BRIDGEClassMarks(cls) & marks) ? YES : NO;
}

extern "C" void _BRIDGEMarkClass(Class cls, uint32_t marks) {
  if (!cls) return;
  __atomic_fetch_or(marksWord(cls), static_cast<uintptr_t>(marks), __ATOMIC_RELEASE);
}

extern "C" Class __KSRealObrtClassForClass(Class cls) {
  while (cls && _BRIDGEClassHasMarks(cls, BRIDGEGeneratedClassMark)) cls = cls->super_class;
  return cls;
}

extern "C" Class __KSRealObrtClassForId(id object) {
  return object ? __KSRealObrtClassForClass(ks::rootFace(object)->isa) : nullptr;
}
