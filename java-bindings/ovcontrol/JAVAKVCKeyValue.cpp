// The binders the bridge asks first for a Java-backed object's key: a
// method of the runtime class (the bridge's methods for the Java methods
// among them) or, when the class allows it, a field of the Java class, in
// the orders below. Nothing binds: nil, and the control layer's own search
// goes on. The names are built only when the control layer's cache misses,
// once per runtime class and key.
#include <jni.h>

#include <cctype>
#include <cstring>
#include <string>

#include "java-bindings/ovcontrol/JAVAKVCBinding.h"
#include "java-bindings/ovcontrol/OVControlJava.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaReflection.h"
#include "runtime/obrt.h"
#include "runtime/obrt_frame.h"
#include "runtime/obrt_send.h"
#include "trestle/KSJavaObject.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConfiguration.h"

namespace {

// For the key name: _name, name, _getName, getName, _setName:, setName:.
// Only a lower-case first letter is raised (URL gives getURL).
enum NameKind { kUnderscore, kPlain, kUnderscoreGetter, kGetter, kUnderscoreSetter, kSetter };

struct Names {
  std::string underscore, underscoreGetter, underscoreSetter;
  explicit Names(const char* key) {
    underscore = std::string("_") + key;
    std::string raised = key;
    if (!raised.empty() && std::islower(static_cast<unsigned char>(raised[0])))
      raised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(raised[0])));
    underscoreGetter = "_get" + raised;
    underscoreSetter = "_set" + raised + ":";
  }
  const char* operator[](NameKind kind) const {
    switch (kind) {
      case kUnderscore: return underscore.c_str();
      case kPlain: return underscore.c_str() + 1;
      case kUnderscoreGetter: return underscoreGetter.c_str();
      case kGetter: return underscoreGetter.c_str() + 1;
      case kUnderscoreSetter: return underscoreSetter.c_str();
      case kSetter: return underscoreSetter.c_str() + 1;
    }
    return nullptr;
  }
};

struct Candidate {
  bool method;  // else a field of the Java class
  NameKind name;
};

constexpr Candidate storedRead[] = {{true, kUnderscoreGetter}, {true, kUnderscore}, {false, kUnderscore},
                                    {false, kPlain},           {true, kGetter},     {true, kPlain}};
constexpr Candidate plainRead[] = {{true, kGetter},     {true, kPlain},  {true, kUnderscoreGetter},
                                   {true, kUnderscore}, {false, kPlain}, {false, kUnderscore}};
constexpr Candidate storedWrite[] = {{true, kUnderscoreSetter}, {false, kUnderscore}, {false, kPlain}, {true, kSetter}};
constexpr Candidate plainWrite[] = {{true, kSetter}, {true, kUnderscoreSetter}, {false, kPlain}, {false, kUnderscore}};

// The instance method registered under the name, with the argument count
// asked (2 for a getter, 3 for a setter), or null.
obrt_method* methodNamed(Class cls, const char* name, unsigned arguments, const obrt_signature** signatureOut) {
  SEL sel = sel_getUid(name);
  if (!sel) return nullptr;
  obrt_method* method = class_getInstanceMethod(cls, sel);
  if (!method) return nullptr;
  const obrt_signature* signature = obrt_signatureForTypes(method->method_types);
  if (!signature || signature->argumentCount != arguments) return nullptr;
  *signatureOut = signature;
  return method;
}

// A method that manages memory or acts is no reader, as in the control
// layer's own search: the key retain would otherwise leak a reference at
// each read, and release free the object read.
id makeSelGetBinding(Class cls, const char* name) {
  if (ov::refusesReaderNamed(name)) return nil;
  const obrt_signature* signature = nullptr;
  obrt_method* method = methodNamed(cls, name, 2, &signature);
  if (!method) return nil;
  // A void method binds too: reading calls it and answers nil.
  const ov::Conversions* conversions = ov::conversionsForType(method->method_types);
  if (!conversions || !conversions->getWithMethod) return nil;
  return _JAVAKVCSelectorGetBinding::class_()
      ->alloc()
      ->initWithFunc_forImp_selector(conversions->getWithMethod, method->method_imp, method->method_name)
      ->autorelease();
}

id makeSelSetBinding(Class cls, const char* name) {
  const obrt_signature* signature = nullptr;
  obrt_method* method = methodNamed(cls, name, 3, &signature);
  if (!method || signature->returnsInMemory) return nil;
  const ov::Conversions* conversions = ov::conversionsForType(signature->arguments[2].type);
  if (!conversions || !conversions->setWithMethod) return nil;
  return _JAVAKVCSelectorSetBinding::class_()
      ->alloc()
      ->initWithSetFunc_forImp_selector(conversions->setWithMethod, method->method_imp, method->method_name)
      ->autorelease();
}

const javavm::Field* fieldNamed(JNIEnv* ee, jclass javaClass, const char* name) {
  const javavm::Field* field = JAVAFieldLookup(ee, javaClass, name, nullptr);
  if (ee->ExceptionCheck()) ee->ExceptionClear();  // a lookup that failed is no candidate
  return field && !field->signature.empty() ? field : nullptr;
}

id makeJavaIvarGetBinding(JNIEnv* ee, jclass javaClass, const char* name) {
  const javavm::Field* field = fieldNamed(ee, javaClass, name);
  ovjava::FieldReader reader = field ? ovjava::fieldReaderFor(field->signature.c_str()) : nullptr;
  if (!reader) return nil;
  return _JAVAKVCIvarGetBinding::class_()->allocWithZone(nullptr)->initWithFunc_javaField(reader, field)->autorelease();
}

id makeJavaIvarSetBinding(JNIEnv* ee, jclass javaClass, const char* name) {
  const javavm::Field* field = fieldNamed(ee, javaClass, name);
  ovjava::FieldWriter writer = field ? ovjava::fieldWriterFor(field->signature.c_str()) : nullptr;
  if (!writer) return nil;
  return _JAVAKVCIvarSetBinding::class_()->allocWithZone(nullptr)->initWithFunc_javaField(writer, field)->autorelease();
}

template <size_t N>
id search(JNIEnv* ee, jobject handle, id object, KSString* key, const Candidate (&order)[N],
          id (*makeMethodBinding)(Class, const char*), id (*makeFieldBinding)(JNIEnv*, jclass, const char*)) {
  if (!ee || !handle || !object || !key) return nil;
  Class cls = ks::send<Class>(object, ks::sel<"class">());
  jclass javaClass = ee->GetObjectClass(handle);
  bool fields = ks::send<BOOL>(ks::classAsObject(cls), ks::sel<"accessInstanceVariablesDirectly">());
  Names names(key->UTF8String());
  id binding = nil;
  for (const Candidate& candidate : order) {
    if (!candidate.method && !fields) continue;
    binding = candidate.method ? makeMethodBinding(cls, names[candidate.name])
                               : makeFieldBinding(ee, javaClass, names[candidate.name]);
    if (binding) break;
  }
  ee->DeleteLocalRef(javaClass);
  return binding;
}

}  // namespace

extern "C" id _JAVAKVCGetBindingForKey(JNIEnv* ee, jobject handle, id object, KSString* key, BOOL useStoredAccessor) {
  return useStoredAccessor ? search(ee, handle, object, key, storedRead, makeSelGetBinding, makeJavaIvarGetBinding)
                           : search(ee, handle, object, key, plainRead, makeSelGetBinding, makeJavaIvarGetBinding);
}

extern "C" id _JAVAKVCSetBindingForKey(JNIEnv* ee, jobject handle, id object, KSString* key, BOOL useStoredAccessor) {
  return useStoredAccessor ? search(ee, handle, object, key, storedWrite, makeSelSetBinding, makeJavaIvarSetBinding)
                           : search(ee, handle, object, key, plainWrite, makeSelSetBinding, makeJavaIvarSetBinding);
}

extern "C" void JAVAKVCKeyValueInitialization(void) {
  _BRIDGENeedsAGetBinder = _JAVAKVCGetBindingForKey;
  _BRIDGENeedsASetBinder = _JAVAKVCSetBindingForKey;
  BRIDGEBypassKeyValueCoding = YES;
}

extern "C" void _useStandardBRIDGEKeyValueCoding(BOOL flag) { BRIDGEBypassKeyValueCoding = !flag; }
