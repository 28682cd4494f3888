// Each registration checks and inserts under one hold of the registry
// lock, so two libraries registering the same name at once cannot both
// succeed. Complaints are written after the lock is let go.
#include "trestle/TrestleClassRegistry.h"

#include <mutex>
#include <string>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "runtime/obrt.h"
#include "trestle/TrestleLog.h"

namespace {

const char* nameOf(Class cls) { return cls ? cls->name : "<nil>"; }
const char* ownerName(const JavaInfo* info) { return info->obrtClass ? info->obrtClass->name : "an Obrt type"; }

constexpr const char* alreadyMapped =
    "Trestle: a mapping for %s to %s already exists; cannot create overloaded mapping to %s";

// The conflict a new class mapping meets, written as its complaint; empty
// when there is none. The lock is held by the caller.
std::string conflictLocked(const char* javaClassName, Class cls) {
  if (JavaInfo* own = trestle::ownRecordLocked(cls))
    return ks::formatText(alreadyMapped, cls->name, own->javaClassName, javaClassName);
  if (JavaInfo* named = trestle::ownRecordLocked(javaClassName))
    return ks::formatText(alreadyMapped, javaClassName, ownerName(named), cls->name);
  return {};
}

JavaInfo* mapClass(const char* javaClassName, Class cls, KSFromJavaFunction fromJava, KSToJavaFunction toJava) {
  std::string conflict;
  JavaInfo* made = nullptr;
  {
    std::unique_lock<std::shared_mutex> hold(trestle::registryLock());
    conflict = conflictLocked(javaClassName, cls);
    if (conflict.empty()) {
      made = trestle::createRecordLocked(javaClassName, cls);
      made->fromJava = reinterpret_cast<BRIDGEConversionFunction>(fromJava);
      made->toJava = reinterpret_cast<BRIDGEConversionFunction>(toJava);
    }
  }
  if (!made) _BRIDGEComplain(0, "%s", conflict.c_str());
  return made;
}

}  // namespace

extern "C" JavaInfo* KSSetJavaClassForObrtClass(const char* javaClassName, Class cls) {
  if (!javaClassName || !cls) {
    _BRIDGEComplain(0, "Trestle: can't map Java class %s to Obrt class %s", javaClassName ? javaClassName : "(null)",
                    nameOf(cls));
    return nullptr;
  }
  return mapClass(javaClassName, cls, nullptr, nullptr);
}

extern "C" void KSSetJavaClassAndConstructorsForObrtClass(const char* javaClassName, const char* obrtClassName,
                                                          int32_t count,
                                                          const BRIDGEConstructorEntry* constructorTable) {
  Class cls = obrtClassName ? obrt_lookUpClass(obrtClassName) : nullptr;
  if (!cls) {
    _BRIDGEComplain(0, "Trestle: can't find Obrt class `%s' for mapping to java class `%s'",
                    obrtClassName ? obrtClassName : "(null)", javaClassName ? javaClassName : "(null)");
    return;
  }
  JavaInfo* made = KSSetJavaClassForObrtClass(javaClassName, cls);
  if (made && count) KSRegisterJavaConstructors(cls, count, constructorTable);
}

extern "C" void KSSetJavaClassMappings(const char* javaClassName, const char* obrtClassName,
                                       KSFromJavaFunction fromJava, KSToJavaFunction toJava) {
  Class cls = obrtClassName ? obrt_lookUpClass(obrtClassName) : nullptr;
  if (!cls || !javaClassName) {
    _BRIDGEComplain(0, "Trestle: can't map %s to %s - unknown Obrt class", javaClassName ? javaClassName : "(null)",
                    obrtClassName ? obrtClassName : "(null)");
    return;
  }
  mapClass(javaClassName, cls, fromJava, toJava);
}

extern "C" void KSSetOverloadedJavaClassMappings(const char* javaClassName, const char* obrtClassName,
                                                 KSFromJavaFunction fromJava, KSToJavaFunction toJava) {
  Class cls = obrtClassName ? obrt_lookUpClass(obrtClassName) : nullptr;
  if (!cls || !javaClassName) {
    _BRIDGEComplain(0, "Trestle: can't map %s to %s - unknown Obrt class", javaClassName ? javaClassName : "(null)",
                    obrtClassName ? obrtClassName : "(null)");
    return;
  }
  bool refused = false;
  {
    std::unique_lock<std::shared_mutex> hold(trestle::registryLock());
    JavaInfo* named = trestle::ownRecordLocked(javaClassName);
    if (named && !named->obrtClass) {
      refused = true;
    } else {
      JavaInfo* info = trestle::ownRecordLocked(cls);
      if (info)
        trestle::repointRecordLocked(info, javaClassName);
      else
        info = trestle::createRecordLocked(javaClassName, cls);
      info->fromJava = reinterpret_cast<BRIDGEConversionFunction>(fromJava);
      info->toJava = reinterpret_cast<BRIDGEConversionFunction>(toJava);
    }
  }
  if (refused)
    _BRIDGEComplain(0,
                    "Trestle: cannot overload %s to %s mapping since a type mapping to that Java class has already "
                    "been specified.",
                    javaClassName, obrtClassName);
}

extern "C" JavaInfo* BRIDGESetJavaTypeMapping(const char* javaClassName, BRIDGEConversionFunction fromJava,
                                              KSFrameToJavaFunction toJava, int32_t size) {
  if (!javaClassName) return nullptr;
  std::string owner;
  JavaInfo* made = nullptr;
  {
    std::unique_lock<std::shared_mutex> hold(trestle::registryLock());
    if (JavaInfo* named = trestle::ownRecordLocked(javaClassName)) {
      owner = ownerName(named);
    } else {
      made = trestle::createRecordLocked(javaClassName, nullptr);
      made->fromJava = fromJava;
      made->toJava = reinterpret_cast<BRIDGEConversionFunction>(toJava);
      made->count = size;
    }
  }
  if (!made)
    _BRIDGEComplain(0, "Trestle: a mapping for %s to %s already exists; cannot create an overloaded type mapping.",
                    javaClassName, owner.c_str());
  return made;
}

extern "C" void BRIDGESetObrtTypeStringForJavaClass(const char* javaClassName, const char* typeString) {
  Class mappedTo = nullptr;
  bool found = false;
  {
    std::unique_lock<std::shared_mutex> hold(trestle::registryLock());
    if (JavaInfo* named = trestle::ownRecordLocked(javaClassName)) {
      found = true;
      mappedTo = named->obrtClass;
      if (!mappedTo) named->table = trestle::keptString(typeString);
    }
  }
  const char* name = javaClassName ? javaClassName : "(null)";
  if (!found)
    _BRIDGEComplain(0,
                    "Trestle: no mapping for the Java class %s to an Obrt type has been specified.  You have to "
                    "specify a mapping before you can set the Obrt type string.  This is dumb, I know, but the best "
                    "I can do on short notice given the complexity of this code and our proximity to "
                    "absolutly-no-questions-asked-no-leeway-given code freeze.",
                    name);
  else if (mappedTo)
    _BRIDGEComplain(0,
                    "Trestle: BRIDGESetObrtTypeStringForJavaClass() called for the Java class %s that is not "
                    "actually a type morphing -- it is a mapping to the Obrt class %s!",
                    name, mappedTo->name);
}

extern "C" void KSSetJavaTypeMappings(const char* javaClassName, BRIDGEConversionFunction fromJava,
                                      KSFrameToJavaFunction toJava) {
  _BRIDGEComplain(1,
                  "KSSetJavaTypeMappings() is obsolete and incorrect - struct returns will not work!  Use "
                  "BRIDGESetJavaTypeMapping().  Besides, this function will be going away in the next release.");
  if (!javaClassName) return;
  std::string owner;
  {
    std::unique_lock<std::shared_mutex> hold(trestle::registryLock());
    if (JavaInfo* named = trestle::ownRecordLocked(javaClassName)) {
      owner = ownerName(named);
    } else {
      JavaInfo* made = trestle::createRecordLocked(javaClassName, nullptr);
      made->fromJava = fromJava;
      made->toJava = reinterpret_cast<BRIDGEConversionFunction>(toJava);
    }
  }
  if (!owner.empty())
    _BRIDGEComplain(0, "Trestle: a mapping for %s to %s already exists; cannot create overloaded type mapping",
                    javaClassName, owner.c_str());
}

extern "C" void ClassInitialization(void) {}
