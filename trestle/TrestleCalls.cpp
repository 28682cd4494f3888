// Lookups and calls. The caches are filled under a write lock and read
// under a read lock; an entry (class global reference, method or field)
// is never freed, so a pointer handed out stays good for the process.
// Classes are told apart with IsSameObject, never by reference address.
#include "trestle/TrestleCalls.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "platform/javavm/JavaArrays.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "runtime/obrt_types.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleSelectorRegistry.h"

namespace {

// Pops the local frame it pushed, also when a raise leaves the scope.
class LocalFrame {
 public:
  explicit LocalFrame(JNIEnv* ee, jint capacity = 16) : ee_(ee) { ee_->PushLocalFrame(capacity); }
  ~LocalFrame() {
    if (!popped_) ee_->PopLocalFrame(nullptr);
  }
  // Pops the frame, keeping result as a local reference of the outer one.
  jobject keep(jobject result) {
    popped_ = true;
    return ee_->PopLocalFrame(result);
  }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;

 private:
  JNIEnv* ee_;
  bool popped_ = false;
};

JNIEnv* current(JNIEnv* ee) { return ee == javavm::privileged || !ee ? javavm::EE() : ee; }

std::shared_mutex cacheLock;
std::map<std::string, jclass>* classes = new std::map<std::string, jclass>;

// Methods and fields found, per (name, signature, kind), each with its class.
template <class Entry>
struct Found {
  jclass cls;  // global
  const Entry* entry;
};
using MethodKey = std::tuple<std::string, std::string, int>;
std::map<MethodKey, std::vector<Found<javavm::Method>>>* methods =
    new std::map<MethodKey, std::vector<Found<javavm::Method>>>;
std::map<MethodKey, std::vector<Found<javavm::Field>>>* fields =
    new std::map<MethodKey, std::vector<Found<javavm::Field>>>;
std::deque<javavm::Method>* methodStore = new std::deque<javavm::Method>;
std::deque<javavm::Field>* fieldStore = new std::deque<javavm::Field>;

template <class Entry>
const Entry* cached(JNIEnv* ee, std::map<MethodKey, std::vector<Found<Entry>>>* table, const MethodKey& key,
                    jclass cls, bool* known) {
  std::shared_lock<std::shared_mutex> hold(cacheLock);
  auto it = table->find(key);
  if (it == table->end()) return nullptr;
  for (const Found<Entry>& found : it->second)
    if (ee->IsSameObject(found.cls, cls)) {
      *known = true;
      return found.entry;
    }
  return nullptr;
}

template <class Entry>
const Entry* remember(JNIEnv* ee, std::map<MethodKey, std::vector<Found<Entry>>>* table, std::deque<Entry>* store,
                      const MethodKey& key, jclass cls, const Entry* entry) {
  std::unique_lock<std::shared_mutex> hold(cacheLock);
  const Entry* kept = nullptr;
  if (entry) {
    store->push_back(*entry);
    kept = &store->back();
  }
  (*table)[key].push_back({static_cast<jclass>(ee->NewGlobalRef(cls)), kept});
  return kept;
}

// The registry keeps argument signatures ("(I)", no result): such a one
// matches every method of those arguments, a full one only itself.
bool sameSignature(const std::string& have, const char* wanted) {
  if (!wanted) return true;
  size_t length = std::strlen(wanted);
  if (length && wanted[length - 1] == ')') return have.compare(0, have.find(')') + 1, wanted) == 0;
  return have == wanted;
}

std::string classNameOf(JNIEnv* ee, jclass cls) {
  std::string name = javavm::className(ee, cls);
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  for (char& c : name)
    if (c == '/') c = '.';
  return name;
}

// The parameter letters of a signature up to ')', one per parameter (L for
// a class or an array), or false when a letter is not one of Java's.
bool parameterLetters(const char* signature, std::string* letters, bool* hasArray) {
  if (!signature || signature[0] != '(') return false;
  const char* p = signature + 1;
  while (*p && *p != ')') {
    char letter = *p;
    bool array = false;
    while (*p == '[') {
      array = true;
      p++;
    }
    if (*p == 'L') {
      const char* end = std::strchr(p, ';');
      if (!end) return false;
      p = end + 1;
      letter = 'L';
    } else if (std::strchr("BCDFIJSZ", *p) && *p) {
      letter = array ? 'L' : *p;
      p++;
    } else {
      return false;
    }
    if (array) {
      letter = 'L';
      if (hasArray) *hasArray = true;
    }
    letters->push_back(letter);
  }
  return *p == ')';
}

jvalue valueOf(char kind, javavm::Word word, bool floatsAreShort) {
  jvalue value{};
  switch (kind) {
    case 'Z': value.z = static_cast<jboolean>(word & 0xff); break;
    case 'B': value.b = static_cast<jbyte>(word); break;
    case 'C': value.c = static_cast<jchar>(word); break;
    case 'S': value.s = static_cast<jshort>(word); break;
    case 'I': value.i = static_cast<jint>(word); break;
    case 'J': std::memcpy(&value.j, &word, 8); break;
    case 'D': std::memcpy(&value.d, &word, 8); break;
    case 'F':
      if (floatsAreShort) {
        uint32_t bits = static_cast<uint32_t>(word);
        std::memcpy(&value.f, &bits, 4);
      } else {
        double wide;
        std::memcpy(&wide, &word, 8);
        value.f = static_cast<float>(wide);
      }
      break;
    default: value.l = reinterpret_cast<jobject>(word); break;
  }
  return value;
}

[[noreturn]] void doesNotImplement(const char* function, JNIEnv* ee, jclass cls, SEL selector) {
  std::string name = classNameOf(ee, cls);
  _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException, "%s: java class %s doesn't implement %s",
                              function, name.c_str(), sel_getName(selector));
}

// The method a selector sends to objects of a class (or to the class, for
// static ones), kept per selector so that a repeated call finds it
// without building a name.
struct SelectorMethod {
  jclass cls;  // global
  const javavm::Method* method;
};
std::shared_mutex selectorLock;
std::unordered_map<SEL, std::vector<SelectorMethod>>* selectorMethods[2] = {
    new std::unordered_map<SEL, std::vector<SelectorMethod>>, new std::unordered_map<SEL, std::vector<SelectorMethod>>};

const javavm::Method* methodForSelector(JNIEnv* ee, jclass cls, bool isStatic, SEL selector) {
  auto* table = selectorMethods[isStatic];
  {
    std::shared_lock<std::shared_mutex> hold(selectorLock);
    auto it = table->find(selector);
    if (it != table->end())
      for (const SelectorMethod& each : it->second)
        if (ee->IsSameObject(each.cls, cls)) return each.method;
  }
  const char* name = nullptr;
  const char* signature = nullptr;
  if (!KSGetJavaMethodForSelector(selector, &name, &signature)) return nullptr;
  const javavm::Method* method = _JAVAMethodLookup(ee, cls, name, signature, !isStatic, isStatic);
  if (!method) return nullptr;
  std::unique_lock<std::shared_mutex> hold(selectorLock);
  (*table)[selector].push_back({static_cast<jclass>(ee->NewGlobalRef(cls)), method});
  return method;
}

// The call of _KSInvokeJavaMethod and _KSInvokeStaticJavaMethod, inside
// the caller's local frame.
uint64_t invokeMethod(JNIEnv* ee, LocalFrame& local, jobject target, const javavm::Method* method, bool isStatic,
                      void* frame, void* resultAddress) {
  _BRIDGEMorphObrtArgumentsForJava(method->signature.c_str(), frame);
  auto* words = static_cast<const javavm::Word*>(frame);
  javavm::Word low =
      javavm::do_execute_java_method_vararg(ee, target, nullptr, nullptr, method, isStatic, words, nullptr, true);
  _BRIDGERaisePendingJavaException(ee, "In JAVANewObject()");
  if (method->resultKind != 'L') return low;
  const char* result = std::strrchr(method->signature.c_str(), ')') + 1;
  auto* handle = reinterpret_cast<jobject>(low);
  // An array comes back as its raw handle, kept past the call's frame.
  if (result[0] == '[') return reinterpret_cast<uint64_t>(local.keep(handle));
  std::string className(result + 1, std::strlen(result) - 2);
  BRIDGEResultRecord record{resultAddress, 0, 0};
  _BRIDGEConvertJavaRetvalToObrt(handle, className.c_str(), &record);
  uint64_t word = 0;
  std::memcpy(&word, &record.low, 8);
  return word;
}

uint64_t invokeFromFrame(const char* function, JNIEnv* ee, LocalFrame& local, jobject target, jclass cls,
                         bool isStatic, SEL selector, void* frame, void* resultAddress) {
  const javavm::Method* method = methodForSelector(ee, cls, isStatic, selector);
  if (!method) doesNotImplement(function, ee, cls, selector);
  return invokeMethod(ee, local, target, method, isStatic, frame, resultAddress);
}

}  // namespace

extern "C" jclass JAVAFindClass(JNIEnv* ee, const char* slashedName) {
  if (!slashedName)
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInternalInconsistencyException,
                                "JAVAFindClass() called with a NULL java class name");
  ee = current(ee);
  {
    std::shared_lock<std::shared_mutex> hold(cacheLock);
    auto it = classes->find(slashedName);
    if (it != classes->end()) return it->second;
  }
  jclass local = javavm::FindClass(ee, slashedName, true);
  _BRIDGERaisePendingJavaException(ee, nullptr);
  if (!local) return nullptr;
  auto global = static_cast<jclass>(ee->NewGlobalRef(local));
  ee->DeleteLocalRef(local);
  std::unique_lock<std::shared_mutex> hold(cacheLock);
  auto [it, added] = classes->emplace(slashedName, global);
  if (!added) ee->DeleteGlobalRef(global);
  return it->second;
}

extern "C" const javavm::Method* _JAVAMethodLookup(JNIEnv* ee, jclass cls, const char* name, const char* signature,
                                                   BOOL isVirtual, BOOL isStatic) {
  if (!cls || !name) return nullptr;
  ee = current(ee);
  MethodKey key{name, signature ? signature : "", isVirtual ? 2 : (isStatic ? 1 : 0)};
  bool known = false;
  if (const javavm::Method* method = cached(ee, methods, key, cls, &known); known) return method;
  LocalFrame frame(ee, 64);
  std::vector<javavm::Method> candidates;
  bool listed = isVirtual ? javavm::methodTable(ee, cls, &candidates) : javavm::declaredMethods(ee, cls, &candidates);
  if (!listed) ee->ExceptionClear();
  const javavm::Method* chosen = nullptr;
  for (const javavm::Method& candidate : candidates) {
    if (candidate.name != name || !sameSignature(candidate.signature, signature)) continue;
    if (!isVirtual && candidate.isStatic() != static_cast<bool>(isStatic)) continue;
    chosen = &candidate;
    break;
  }
  return remember(ee, methods, methodStore, key, cls, chosen);
}

extern "C" const javavm::Method* JAVAConstructorLookup(JNIEnv* ee, jclass cls, const char* argumentSignature) {
  if (!cls || !argumentSignature) return nullptr;
  ee = current(ee);
  std::string signature = argumentSignature;
  if (signature.empty() || signature.back() != 'V') signature += 'V';
  MethodKey key{"<init>", signature, 3};
  bool known = false;
  if (const javavm::Method* method = cached(ee, methods, key, cls, &known); known) return method;
  javavm::Method constructor;
  bool found = javavm::lookupMethod(ee, cls, "<init>", signature.c_str(), false, &constructor);
  if (!found) ee->ExceptionClear();
  return remember(ee, methods, methodStore, key, cls, found ? &constructor : nullptr);
}

extern "C" const javavm::Field* JAVAFieldLookup(JNIEnv* ee, jclass cls, const char* name, const char* signature) {
  ee = current(ee);
  if (!cls) {
    javavm::SignalError(ee, "java/lang/NullPointerException", "Null class specified");
    return nullptr;
  }
  if (!name) return nullptr;
  MethodKey key{name, signature ? signature : "", 0};
  bool known = false;
  if (const javavm::Field* field = cached(ee, fields, key, cls, &known); known) return field;
  LocalFrame frame(ee, 64);
  std::vector<javavm::Field> table;
  if (!javavm::fieldTable(ee, cls, &table)) ee->ExceptionClear();
  const javavm::Field* chosen = nullptr;
  for (const javavm::Field& field : table)
    if (field.name == name && sameSignature(field.signature, signature)) {
      chosen = &field;
      break;
    }
  return remember(ee, fields, fieldStore, key, cls, chosen);
}

extern "C" jobject JAVANewObject(JNIEnv* ee, jclass cls, const char* signature, BOOL packed,
                                 const javavm::Word* words) {
  ee = current(ee);
  std::string letters;
  if (!cls || !parameterLetters(signature, &letters, nullptr)) {
    std::string name = cls ? classNameOf(ee, cls) : "(null)";
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                "can't invoke constructor `%s' on class %s -- signature is malformed",
                                signature ? signature : "(null)", name.c_str());
  }
  const javavm::Method* constructor =
      JAVAConstructorLookup(ee, cls, std::string(signature, std::strchr(signature, ')') + 1).c_str());
  if (!constructor) {
    std::string name = classNameOf(ee, cls);
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                "can't invoke constructor `%s' on class %s -- there is no such constructor", signature,
                                name.c_str());
  }
  std::vector<jvalue> values;
  values.reserve(letters.size());
  for (size_t i = 0; i < letters.size(); i++) values.push_back(valueOf(letters[i], words[i], packed));
  jobject made = ee->NewObjectA(cls, constructor->id, values.data());
  _BRIDGERaisePendingJavaException(ee, "In JAVANewObject()");
  return made;
}

extern "C" jstring JAVANewString(JNIEnv* ee, const jchar* characters, uint32_t count) {
  ee = current(ee);
  jstring made = ee->NewString(characters, static_cast<jsize>(count));
  _BRIDGERaisePendingJavaException(ee, nullptr);
  return made;
}

extern "C" jarray JAVANewScalarArray(JNIEnv* ee, jsize length, char typeLetter) {
  ee = current(ee);
  static const char letters[] = "ZCFDBSIJ";  // the older type codes 4 to 11, in order
  const char* at = typeLetter ? std::strchr(letters, typeLetter) : nullptr;
  if (!at) {
    javavm::SignalError(ee, "java/lang/IllegalArgumentException", "Invalid array type.");
    return nullptr;
  }
  return javavm::ArrayAlloc(4 + static_cast<int>(at - letters), length);
}

extern "C" jobjectArray JAVANewObjectArray(JNIEnv* ee, jsize length, jclass elementClass) {
  ee = current(ee);
  return static_cast<jobjectArray>(javavm::ArrayAlloc(2, length, elementClass));
}

extern "C" BOOL JAVAIsSubclassOf(JNIEnv* ee, jclass cls, jclass possibleSuperclass) {
  ee = current(ee);
  if (!cls || !possibleSuperclass) return NO;
  return ee->IsAssignableFrom(cls, possibleSuperclass) && !(javavm::classAccessFlags(ee, possibleSuperclass) &
                                                             javavm::accessInterface)
             ? YES
             : NO;
}

extern "C" javavm::Word __JAVAMethodInvokeNoExceptionConversion(JNIEnv* ee, jobject target,
                                                                const javavm::Method* method, BOOL isStatic,
                                                                BOOL floatsAreShort, const javavm::Word* words,
                                                                javavm::Word* highWordOut, jthrowable* exceptionOut) {
  ee = current(ee);
  if (exceptionOut) *exceptionOut = nullptr;
  LocalFrame frame(ee);
  javavm::Word low =
      javavm::do_execute_java_method_vararg(ee, target, nullptr, nullptr, method, isStatic, words, highWordOut,
                                            floatsAreShort);
  if (ee->ExceptionCheck()) {
    jthrowable thrown = ee->ExceptionOccurred();
    ee->ExceptionClear();
    jobject kept = frame.keep(thrown);
    if (exceptionOut) *exceptionOut = static_cast<jthrowable>(kept);
    else ee->DeleteLocalRef(kept);
    return 0;
  }
  if (method && method->resultKind == 'L') return reinterpret_cast<javavm::Word>(frame.keep(reinterpret_cast<jobject>(low)));
  return low;
}

extern "C" javavm::Word __JAVAMethodInvoke(JNIEnv* ee, jobject target, const javavm::Method* method, BOOL isStatic,
                                           BOOL floatsAreShort, const javavm::Word* words,
                                           javavm::Word* highWordOut) {
  jthrowable thrown = nullptr;
  javavm::Word low = __JAVAMethodInvokeNoExceptionConversion(ee, target, method, isStatic, floatsAreShort, words,
                                                             highWordOut, &thrown);
  if (thrown) {
    ee = current(ee);
    KSException* exception = _JavaExceptionToKSException(thrown);
    ee->DeleteLocalRef(thrown);
    _BRIDGERaiseException(NO, "In JAVANewObject()", exception);
  }
  return low;
}

namespace {
template <class T>
T typed(JNIEnv* ee, jobject target, const javavm::Method* method, bool isStatic, BOOL floatsAreShort,
        const javavm::Word* words) {
  javavm::Word word = __JAVAMethodInvoke(ee, target, method, isStatic, floatsAreShort, words, nullptr);
  T value;
  std::memcpy(&value, &word, sizeof(T));
  return value;
}
}  // namespace

extern "C" jlong JAVAMethodInvokeLong(JNIEnv* ee, jobject target, const javavm::Method* method, BOOL floatsAreShort,
                                      const javavm::Word* words) {
  return typed<jlong>(ee, target, method, false, floatsAreShort, words);
}
extern "C" float JAVAMethodInvokeFloat(JNIEnv* ee, jobject target, const javavm::Method* method, BOOL floatsAreShort,
                                       const javavm::Word* words) {
  return typed<float>(ee, target, method, false, floatsAreShort, words);
}
extern "C" double JAVAMethodInvokeDouble(JNIEnv* ee, jobject target, const javavm::Method* method,
                                         BOOL floatsAreShort, const javavm::Word* words) {
  return typed<double>(ee, target, method, false, floatsAreShort, words);
}
extern "C" jlong JAVAStaticMethodInvokeLong(JNIEnv* ee, jclass cls, const javavm::Method* method, BOOL floatsAreShort,
                                            const javavm::Word* words) {
  return typed<jlong>(ee, cls, method, true, floatsAreShort, words);
}
extern "C" float JAVAStaticMethodInvokeFloat(JNIEnv* ee, jclass cls, const javavm::Method* method,
                                             BOOL floatsAreShort, const javavm::Word* words) {
  return typed<float>(ee, cls, method, true, floatsAreShort, words);
}
extern "C" double JAVAStaticMethodInvokeDouble(JNIEnv* ee, jclass cls, const javavm::Method* method,
                                               BOOL floatsAreShort, const javavm::Word* words) {
  return typed<double>(ee, cls, method, true, floatsAreShort, words);
}

extern "C" uint32_t _BRIDGEMorphObrtArgumentsForJava(const char* signature, void* frame) {
  if (!signature || signature[0] != '(')
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                "_BRIDGEMorphObrtArgumentsForJava: invalid method signature %s",
                                signature ? signature : "(null)");
  auto* bytes = static_cast<char*>(frame);
  size_t in = 0, out = 0;
  const char* p = signature + 1;
  while (*p && *p != ')') {
    javavm::Word word = 0;
    switch (*p) {
      case 'B': word = static_cast<javavm::Word>(static_cast<int64_t>(*reinterpret_cast<int8_t*>(bytes + in))); break;
      case 'Z': word = *reinterpret_cast<uint8_t*>(bytes + in); break;
      case 'C': word = *reinterpret_cast<uint16_t*>(bytes + in); break;
      case 'S': word = static_cast<javavm::Word>(static_cast<int64_t>(*reinterpret_cast<int16_t*>(bytes + in))); break;
      case 'I': word = static_cast<javavm::Word>(static_cast<int64_t>(*reinterpret_cast<int32_t*>(bytes + in))); break;
      case 'F': word = *reinterpret_cast<uint32_t*>(bytes + in); break;
      case 'D':
      case 'J': std::memcpy(&word, bytes + in, 8); break;
      case 'L': {
        const char* end = std::strchr(p, ';');
        if (!end)
          _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                      "_BRIDGEMorphObrtArgumentsForJava: invalid method signature %s", signature);
        std::string className(p + 1, end);
        uint32_t consumed = 8;
        jobject handle = _BRIDGEConvertObrtArgToJava(className.c_str(), bytes + in, &consumed);
        // The machine does not check an argument's class: a wrong one would
        // reach Java code typed as something it is not.
        if (handle) {
          JNIEnv* ee = javavm::EE();
          jclass parameter = JAVAFindClass(ee, className.c_str());
          if (!ee->IsInstanceOf(handle, parameter))
            _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                        "_BRIDGEMorphObrtArgumentsForJava: argument %u does not convert to a %s",
                                        static_cast<unsigned>(out / 8), className.c_str());
        }
        word = reinterpret_cast<javavm::Word>(handle);
        in += (consumed + 7) / 8 * 8;
        std::memcpy(bytes + out, &word, 8);
        out += 8;
        p = end + 1;
        continue;
      }
      case '[':
        _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                    "_BRIDGEMorphObrtArgumentsForJava: can't convert argument to Java array");
      default:
        _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                    "_BRIDGEMorphObrtArgumentsForJava: unknown Java type '%c'", *p);
    }
    in += 8;  // every runtime argument here takes one 8-byte slot
    std::memcpy(bytes + out, &word, 8);
    out += 8;
    p++;
  }
  return static_cast<uint32_t>(out);
}

extern "C" jobject _BRIDGEConvertObrtArgToJava(const char* javaClassName, void* argumentPointer, uint32_t* bytesOut) {
  // A type mapping reads its own value from the frame; any other
  // class-typed argument is an object.
  JavaInfo* info = javaClassName ? _BRIDGEJavaInfoForJavaClassName(javaClassName, YES) : nullptr;
  if (info && !info->obrtClass && info->toJava) {
    uint32_t consumed = 0;
    jobject handle = reinterpret_cast<KSFrameToJavaFunction>(info->toJava)(argumentPointer, &consumed);
    if (bytesOut) *bytesOut = consumed < sizeof(id) ? sizeof(id) : consumed;
    return handle;
  }
  if (bytesOut) *bytesOut = sizeof(id);
  id object;
  std::memcpy(&object, argumentPointer, sizeof(id));
  return KSIdToJavaHandle(object);
}

extern "C" void _BRIDGEConvertJavaRetvalToObrt(jobject handle, const char*, BRIDGEResultRecord* record) {
  id object = KSJavaHandleToId(handle);
  if (object && ks::rootFace(object)->retainCount() == 1) KSAutorelease(KSRetain(object));
  std::memcpy(&record->low, &object, sizeof(id));  // a 64-bit address takes both words
}

extern "C" uint64_t _KSInvokeJavaMethod(jobject handle, SEL selector, void* frame, void* resultAddress, BOOL) {
  JNIEnv* ee = javavm::EE();
  LocalFrame local(ee);
  jclass cls = ee->GetObjectClass(handle);
  return invokeFromFrame("_KSInvokeJavaMethod", ee, local, handle, cls, false, selector, frame, resultAddress);
}

extern "C" uint64_t _KSInvokeStaticJavaMethod(jclass javaClass, SEL selector, void* frame, void* resultAddress,
                                              BOOL) {
  JNIEnv* ee = javavm::EE();
  LocalFrame local(ee);
  return invokeFromFrame("_KSInvokeStaticJavaMethod", ee, local, javaClass, javaClass, true, selector, frame,
                         resultAddress);
}

extern "C" uint64_t _BRIDGEInvokeJavaMethodWithSignature(jobject target, BOOL isStatic, const char* name,
                                                         const char* signature, void* frame, void* resultAddress) {
  JNIEnv* ee = javavm::EE();
  LocalFrame local(ee);
  jclass cls = isStatic ? static_cast<jclass>(target) : ee->GetObjectClass(target);
  const javavm::Method* method = _JAVAMethodLookup(ee, cls, name, signature, !isStatic, isStatic);
  if (!method)
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                "_BRIDGEInvokeJavaMethodWithSignature: no method %s%s on the Java class %s",
                                name ? name : "(null)", signature ? signature : "", javavm::className(ee, cls).c_str());
  return invokeMethod(ee, local, target, method, isStatic, frame, resultAddress);
}

extern "C" BOOL _KSJavaClassRespondsToSelector(jclass javaClass, id, SEL selector) {
  if (!selector || !javaClass) return NO;
  const char* name = nullptr;
  const char* signature = nullptr;
  if (!KSGetJavaMethodForSelector(selector, &name, &signature)) return NO;
  return _JAVAMethodLookup(javavm::EE(), javaClass, name, signature, NO, YES) ? YES : NO;
}

extern "C" BOOL _KSJavaObjectRespondsToSelector(jobject handle, id object, SEL selector) {
  if (!selector) return NO;
  JNIEnv* ee = javavm::EE();
  if (handle && ee) {
    const char* name = nullptr;
    const char* signature = nullptr;
    KSGetJavaMethodForSelector(selector, &name, &signature);
    jclass cls = ee->GetObjectClass(handle);
    bool has = _JAVAMethodLookup(ee, cls, name, signature, YES, NO) != nullptr;
    ee->DeleteLocalRef(cls);
    if (has) return YES;
  }
  return object ? ks::rootFace(object)->respondsToSelector(selector) : NO;
}
