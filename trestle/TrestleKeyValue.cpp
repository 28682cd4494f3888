// Key-value coding on Java objects. The accessor a class has for a key is
// looked up once and kept in a table by key and direction, each entry
// holding its class (a global reference, compared with IsSameObject), so
// that two classes of one name from different loaders never share one.
#include "trestle/TrestleKeyValue.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/JavaReflection.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleObjects.h"

namespace {

struct Accessor {
  jclass cls;  // global
  int kind;
  BOOL isMethod;
  const void* member;  // javavm::Method or javavm::Field, kept for the process
};

std::mutex accessorLock;
auto* accessors = new std::unordered_map<std::string, std::vector<Accessor>>;

int kindOfType(char letter) {
  switch (letter) {
    case 'B': case 'C': case 'I': case 'S': case 'Z': return BRIDGEIntegerAccessor;
    case 'D': case 'F': return BRIDGEFloatingAccessor;
    case 'J': return BRIDGELongAccessor;
    case 'L': return BRIDGEObjectAccessor;
    default: return BRIDGENoAccessor;  // an array
  }
}

// The search itself: the method first, then a field.
Accessor findAccessor(JNIEnv* ee, jclass cls, const char* key, bool forSetting) {
  Accessor found{nullptr, BRIDGENoAccessor, NO, nullptr};
  std::string methodName = key;
  if (forSetting) {
    if (!methodName.empty() && methodName[0] >= 'a' && methodName[0] <= 'z') methodName[0] -= 'a' - 'A';
    methodName = "set" + methodName;
  }
  std::vector<javavm::Method> methods;
  if (!javavm::methodTable(ee, cls, &methods)) ee->ExceptionClear();
  for (const javavm::Method& method : methods) {
    if (method.name != methodName) continue;
    // The first of that name decides; a getter taking arguments does not count.
    const char* signature = method.signature.c_str();
    if (forSetting) {
      if (!method.parameterKinds.empty()) {
        found = {nullptr, kindOfType(signature[1]), YES, new javavm::Method(method)};
        return found;
      }
    } else if (method.parameterKinds.empty()) {
      found = {nullptr, kindOfType(std::strchr(signature, ')')[1]), YES, new javavm::Method(method)};
      return found;
    }
    break;
  }
  std::vector<javavm::Field> fields;
  if (!javavm::fieldTable(ee, cls, &fields)) ee->ExceptionClear();
  for (const javavm::Field& field : fields)
    if (field.name == key) return {nullptr, kindOfType(field.signature[0]), NO, new javavm::Field(field)};
  return found;
}

// A copy: the table's vectors may grow under other threads once the lock
// is let go.
Accessor accessorFor(JNIEnv* ee, jclass cls, const char* key, bool forSetting) {
  // By key and direction; the classes of one key told apart by IsSameObject.
  std::string tableKey = std::string(key) + (forSetting ? "\nset" : "\nget");
  {
    std::lock_guard<std::mutex> hold(accessorLock);
    for (const Accessor& each : (*accessors)[tableKey])
      if (ee->IsSameObject(each.cls, cls)) return each;
  }
  // Searched outside the lock: two threads may search at once, and the
  // first entry stored is the one both use.
  Accessor made = findAccessor(ee, cls, key, forSetting);
  std::lock_guard<std::mutex> hold(accessorLock);
  std::vector<Accessor>& entries = (*accessors)[tableKey];
  for (const Accessor& each : entries)
    if (ee->IsSameObject(each.cls, cls)) {
      // Another thread stored its search first: this one's member goes.
      if (made.isMethod)
        delete static_cast<const javavm::Method*>(made.member);
      else
        delete static_cast<const javavm::Field*>(made.member);
      return each;
    }
  made.cls = static_cast<jclass>(ee->NewGlobalRef(cls));
  entries.push_back(made);
  return entries.back();
}

JNIEnv* env() {
  JNIEnv* ee = javavm::EE();
  if (!ee)
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInternalInconsistencyException,
                                "the calling thread is not attached to the Java virtual machine");
  return ee;
}

// A local frame for one key-value call, popped on every way out.
struct KeyFrame {
  explicit KeyFrame(JNIEnv* e) : ee(e) { ee->PushLocalFrame(16); }
  ~KeyFrame() { ee->PopLocalFrame(nullptr); }
  JNIEnv* ee;
};

// The key's UTF-8 bytes: a short key through a local buffer, without the
// autoreleased copy UTF8String makes.
std::string keyText(KSString* key) {
  if (!key) return "";
  uint32_t length = key->length();
  char buffer[64];
  uint32_t filled = 0;
  if (length < 21 && key->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
                         buffer, sizeof buffer, &filled, KSUTF8StringEncoding, NO, KSMakeRange(0, length), nullptr))
    return std::string(buffer, filled);
  return key->UTF8String();
}

// A no-argument getter's result as a word: integers by value, a float as
// its 4 bytes, a double as its 8, an object as its handle.
javavm::Word callGetter(JNIEnv* ee, jobject handle, const javavm::Method* method) {
  javavm::Word word = 0;
  switch (method->resultKind) {
    case 'Z': word = ee->CallBooleanMethodA(handle, method->id, nullptr); break;
    case 'B': word = static_cast<javavm::Word>(static_cast<int64_t>(ee->CallByteMethodA(handle, method->id, nullptr))); break;
    case 'C': word = ee->CallCharMethodA(handle, method->id, nullptr); break;
    case 'S': word = static_cast<javavm::Word>(static_cast<int64_t>(ee->CallShortMethodA(handle, method->id, nullptr))); break;
    case 'I': word = static_cast<javavm::Word>(static_cast<int64_t>(ee->CallIntMethodA(handle, method->id, nullptr))); break;
    case 'J': word = static_cast<javavm::Word>(ee->CallLongMethodA(handle, method->id, nullptr)); break;
    case 'F': {
      float value = ee->CallFloatMethodA(handle, method->id, nullptr);
      std::memcpy(&word, &value, sizeof value);
      break;
    }
    case 'D': {
      double value = ee->CallDoubleMethodA(handle, method->id, nullptr);
      std::memcpy(&word, &value, sizeof value);
      break;
    }
    default: word = reinterpret_cast<javavm::Word>(ee->CallObjectMethodA(handle, method->id, nullptr)); break;
  }
  _BRIDGERaisePendingJavaException(ee, "BRIDGEValueForKey");
  return word;
}

void callSetter(JNIEnv* ee, jobject handle, const javavm::Method* method, javavm::Word word) {
  javavm::do_execute_java_method_vararg(ee, handle, nullptr, nullptr, method, false, &word, nullptr, false);
  _BRIDGERaisePendingJavaException(ee, "BRIDGETakeValueForKey");
}

bool isStaticField(const javavm::Field* field) { return (field->accessFlags & javavm::accessStatic) != 0; }

// The runtime value as the Java object the target class takes.
jobject objectForTarget(JNIEnv* ee, id value, jclass target, const std::string& targetName) {
  if (!value) return nullptr;
  if (!ks::rootFace(value)->isKindOfClass(KSString::class_())) return KSIdToJavaHandle(value);
  auto* text = static_cast<KSString*>(value);
  if (targetName == "java/lang/Number") {
    int whole = ks::send<int>(value, ks::sel<"intValue">());
    double real = ks::send<double>(value, ks::sel<"doubleValue">());
    javavm::Word word = 0;
    if (real == static_cast<double>(whole)) {
      word = static_cast<javavm::Word>(static_cast<int64_t>(whole));
      return JAVANewObject(ee, JAVAFindClass(ee, "java/lang/Integer"), "(I)", NO, &word);
    }
    std::memcpy(&word, &real, sizeof real);
    return JAVANewObject(ee, JAVAFindClass(ee, "java/lang/Double"), "(D)", NO, &word);
  }
  jstring string = _KSStringToJavaString(text);
  if (JAVAIsSubclassOf(ee, target, JAVAFindClass(ee, "java/lang/Number"))) {
    javavm::Word word = reinterpret_cast<javavm::Word>(string);
    return JAVANewObject(ee, target, "(Ljava/lang/String;)", NO, &word);
  }
  return string;
}

}  // namespace

extern "C" int _BRIDGEHasKey(jobject handle, const char* key, BOOL forSetting, const void** memberOut,
                             BOOL* isMethodOut) {
  if (memberOut) *memberOut = nullptr;
  if (isMethodOut) *isMethodOut = NO;
  if (!handle || !key) return BRIDGENoAccessor;
  JNIEnv* ee = env();
  jclass cls = ee->GetObjectClass(handle);
  Accessor found = accessorFor(ee, cls, key, forSetting);
  ee->DeleteLocalRef(cls);
  if (memberOut) *memberOut = found.member;
  if (isMethodOut) *isMethodOut = found.isMethod;
  return found.kind;
}

namespace {

// Reads the accessor found for the key.
id readAccessor(JNIEnv* ee, jobject handle, int kind, const void* member, BOOL isMethod) {
  KeyFrame frame(ee);
  auto* method = static_cast<const javavm::Method*>(member);
  auto* field = static_cast<const javavm::Field*>(member);
  bool isStatic = !isMethod && isStaticField(field);
  jclass cls = isStatic ? ee->GetObjectClass(handle) : nullptr;
  id value = nil;
  switch (kind) {
    case BRIDGEObjectAccessor: {
      jobject got = isMethod ? reinterpret_cast<jobject>(callGetter(ee, handle, method))
                    : isStatic ? ee->GetStaticObjectField(cls, field->id)
                               : ee->GetObjectField(handle, field->id);
      value = KSJavaHandleToId(got);
      break;
    }
    case BRIDGEIntegerAccessor: {
      int number = 0;
      if (isMethod) {
        javavm::Word word = callGetter(ee, handle, method);
        // Each width read as Java gives it: bytes and booleans signed,
        // shorts signed, chars unsigned.
        switch (method->resultKind) {
          case 'Z': case 'B': number = static_cast<signed char>(word); break;
          case 'S': number = static_cast<int16_t>(word); break;
          case 'C': number = static_cast<uint16_t>(word); break;
          default: number = static_cast<int32_t>(word); break;
        }
      } else {
        switch (field->signature[0]) {
          case 'Z': number = isStatic ? ee->GetStaticBooleanField(cls, field->id) : ee->GetBooleanField(handle, field->id); break;
          case 'B': number = isStatic ? ee->GetStaticByteField(cls, field->id) : ee->GetByteField(handle, field->id); break;
          case 'C': number = isStatic ? ee->GetStaticCharField(cls, field->id) : ee->GetCharField(handle, field->id); break;
          case 'S': number = isStatic ? ee->GetStaticShortField(cls, field->id) : ee->GetShortField(handle, field->id); break;
          default: number = isStatic ? ee->GetStaticIntField(cls, field->id) : ee->GetIntField(handle, field->id); break;
        }
      }
      value = KSNumber::class_()->numberWithInt(number);
      break;
    }
    case BRIDGEFloatingAccessor: {
      double real = 0;
      if (isMethod) {
        javavm::Word word = callGetter(ee, handle, method);
        if (method->resultKind == 'F') {
          float narrow;
          std::memcpy(&narrow, &word, sizeof narrow);
          real = narrow;
        } else {
          std::memcpy(&real, &word, sizeof real);
        }
      } else if (field->signature[0] == 'F') {
        real = isStatic ? ee->GetStaticFloatField(cls, field->id) : ee->GetFloatField(handle, field->id);
      } else {
        real = isStatic ? ee->GetStaticDoubleField(cls, field->id) : ee->GetDoubleField(handle, field->id);
      }
      value = KSNumber::class_()->numberWithDouble(real);
      break;
    }
    default: {
      long long whole = isMethod ? static_cast<long long>(callGetter(ee, handle, method))
                        : isStatic ? ee->GetStaticLongField(cls, field->id)
                                   : ee->GetLongField(handle, field->id);
      value = KSNumber::class_()->numberWithLongLong(whole);
      break;
    }
  }
  // A getter's exception was raised by callGetter; field reads throw none.
  return value;
}

// Proxies' accessors by runtime class and key: a generated proxy class
// stands for one Java class, so the general table's search is skipped.
struct ProxyKey {
  Class cls;
  std::string key;
  bool operator==(const ProxyKey& other) const { return cls == other.cls && key == other.key; }
};
struct ProxyKeyHash {
  size_t operator()(const ProxyKey& k) const {
    return std::hash<std::string>()(k.key) ^ (std::hash<const void*>()(k.cls) << 1);
  }
};
std::shared_mutex proxyLock;
auto* proxyAccessors = new std::unordered_map<ProxyKey, Accessor, ProxyKeyHash>;

}  // namespace

extern "C" BOOL BRIDGEValueForKey(jobject handle, KSString* key, id* valueOut) {
  if (!handle)
    _BRIDGERaiseJavaExceptionByName(NO, nullptr, ks::stringFromText("java/lang/NullPointerException"),
                                    "attempt to get key %@ from null Java object", key);
  if (valueOut) *valueOut = nil;
  std::string name = keyText(key);
  const void* member = nullptr;
  BOOL isMethod = NO;
  int kind = _BRIDGEHasKey(handle, name.c_str(), NO, &member, &isMethod);
  if (kind == BRIDGENoAccessor) return NO;
  id value = readAccessor(env(), handle, kind, member, isMethod);
  if (valueOut) *valueOut = value;
  return YES;
}

BOOL trestle::proxyValueForKey(jobject handle, Class cls, KSString* key, id* valueOut) {
  if (!handle || !cls) return BRIDGEValueForKey(handle, key, valueOut);
  if (valueOut) *valueOut = nil;
  ProxyKey lookup{cls, keyText(key)};
  Accessor found{nullptr, BRIDGENoAccessor, NO, nullptr};
  bool known = false;
  {
    std::shared_lock<std::shared_mutex> hold(proxyLock);
    auto it = proxyAccessors->find(lookup);
    if (it != proxyAccessors->end()) found = it->second, known = true;
  }
  JNIEnv* ee = env();
  // A class chosen by the will-add hook may stand for another Java class:
  // the kept entry serves only objects of its own Java class.
  jclass javaClass = ee->GetObjectClass(handle);
  if (!known || !ee->IsSameObject(found.cls, javaClass)) {
    found = accessorFor(ee, javaClass, lookup.key.c_str(), false);
    if (!known) {
      std::unique_lock<std::shared_mutex> hold(proxyLock);
      proxyAccessors->emplace(lookup, found);
    }
  }
  ee->DeleteLocalRef(javaClass);
  if (found.kind == BRIDGENoAccessor) return NO;
  id value = readAccessor(ee, handle, found.kind, found.member, found.isMethod);
  if (valueOut) *valueOut = value;
  return YES;
}

extern "C" BOOL BRIDGETakeValueForKey(jobject handle, id value, KSString* key) {
  if (!handle)
    _BRIDGERaiseJavaExceptionByName(NO, nullptr, ks::stringFromText("java/lang/NullPointerException"),
                                    "attempt to set key %@ in null Java object", key);
  std::string name = keyText(key);
  const void* member = nullptr;
  BOOL isMethod = NO;
  int kind = _BRIDGEHasKey(handle, name.c_str(), YES, &member, &isMethod);
  if (kind == BRIDGENoAccessor) return NO;
  JNIEnv* ee = env();
  KeyFrame frame(ee);
  auto* method = static_cast<const javavm::Method*>(member);
  auto* field = static_cast<const javavm::Field*>(member);
  jclass cls = ee->GetObjectClass(handle);
  bool isStatic = !isMethod && isStaticField(field);
  char type = isMethod ? method->signature[1] : field->signature[0];
  switch (kind) {
    case BRIDGEIntegerAccessor: {
      int number = value ? ks::send<int>(value, ks::sel<"intValue">()) : 0;
      if (isMethod) {
        callSetter(ee, handle, method, static_cast<javavm::Word>(static_cast<int64_t>(number)));
        break;
      }
      switch (type) {
        case 'Z': isStatic ? ee->SetStaticBooleanField(cls, field->id, number != 0) : ee->SetBooleanField(handle, field->id, number != 0); break;
        case 'B': isStatic ? ee->SetStaticByteField(cls, field->id, static_cast<jbyte>(number)) : ee->SetByteField(handle, field->id, static_cast<jbyte>(number)); break;
        case 'C': isStatic ? ee->SetStaticCharField(cls, field->id, static_cast<jchar>(number)) : ee->SetCharField(handle, field->id, static_cast<jchar>(number)); break;
        case 'S': isStatic ? ee->SetStaticShortField(cls, field->id, static_cast<jshort>(number)) : ee->SetShortField(handle, field->id, static_cast<jshort>(number)); break;
        default: isStatic ? ee->SetStaticIntField(cls, field->id, number) : ee->SetIntField(handle, field->id, number); break;
      }
      break;
    }
    case BRIDGEFloatingAccessor: {
      double real = value ? ks::send<double>(value, ks::sel<"doubleValue">()) : 0;
      if (isMethod) {
        javavm::Word word = 0;
        if (type == 'F') {
          float narrow = static_cast<float>(real);
          std::memcpy(&word, &narrow, sizeof narrow);
        } else {
          std::memcpy(&word, &real, sizeof real);
        }
        callSetter(ee, handle, method, word);
      } else if (type == 'F') {
        isStatic ? ee->SetStaticFloatField(cls, field->id, static_cast<float>(real))
                 : ee->SetFloatField(handle, field->id, static_cast<float>(real));
      } else {
        isStatic ? ee->SetStaticDoubleField(cls, field->id, real) : ee->SetDoubleField(handle, field->id, real);
      }
      break;
    }
    case BRIDGELongAccessor: {
      long long whole = value ? ks::send<long long>(value, ks::sel<"longLongValue">()) : 0;
      if (isMethod)
        callSetter(ee, handle, method, static_cast<javavm::Word>(whole));
      else
        isStatic ? ee->SetStaticLongField(cls, field->id, whole) : ee->SetLongField(handle, field->id, whole);
      break;
    }
    default: {
      const char* signature = isMethod ? method->signature.c_str() + 1 : field->signature.c_str();
      std::string targetName(signature + 1, std::strchr(signature, ';') - signature - 1);
      jclass target = JAVAFindClass(ee, targetName.c_str());
      jobject converted = objectForTarget(ee, value, target, targetName);
      if (converted && !ee->IsInstanceOf(converted, target)) {
        jclass valueClass = ee->GetObjectClass(converted);
        std::string objectName = javavm::className(ee, cls), valueName = javavm::className(ee, valueClass);
        _BRIDGERaiseJavaExceptionByName(NO, nullptr, ks::stringFromText("java/lang/IllegalAccessError"),
                                        "attempt to set %s::%s %s with object of type %s", objectName.c_str(),
                                        name.c_str(), targetName.c_str(), valueName.c_str());
      }
      if (isMethod)
        callSetter(ee, handle, method, reinterpret_cast<javavm::Word>(converted));
      else
        isStatic ? ee->SetStaticObjectField(cls, field->id, converted) : ee->SetObjectField(handle, field->id, converted);
      break;
    }
  }
  _BRIDGERaisePendingJavaException(ee, "BRIDGETakeValueForKey");
  return YES;
}

extern "C" BOOL KSJavaValueForKey(jobject handle, KSString* key, id* valueOut) {
  static std::once_flag told;
  std::call_once(told, [] { _BRIDGEComplain(6, "%s", "KSJavaValueForKey() is obsolete - use BRIDGEValueForKey()."); });
  return BRIDGEValueForKey(handle, key, valueOut);
}

extern "C" BOOL KSJavaTakeValueForKey(jobject handle, id value, KSString* key) {
  static std::once_flag told;
  std::call_once(told, [] {
    _BRIDGEComplain(5, "%s", "KSJavaTakeValueForKey () is obsolete - use BRIDGETakeValueForKey ().");
  });
  return BRIDGETakeValueForKey(handle, value, key);
}
