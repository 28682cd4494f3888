// Two tables of the same records, by selector and by (Java name,
// signature), under the registry lock that the class records share.
// Records and the names they hold are kept for the process: lookups hand
// their names out without copying.
#include "trestle/TrestleSelectorRegistry.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/JavaStrings.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMappingRecords.h"

namespace {

constexpr const char* privateSelectorClassName = "brisen/amberlin/keelson/_private/KSObrtSelector";
constexpr const char* publicSelectorClassName = "brisen/amberlin/keelson/KSSelector";

struct SelectorMapping {
  const char* javaName;
  const char* javaSignature;  // null: the mapping without signature
  SEL selector;
};

struct SelectorTables {
  bool created = false;
  std::deque<SelectorMapping> records;  // every record made, replaced ones too: never freed
  std::unordered_map<SEL, SelectorMapping*> bySelector;
  std::unordered_map<std::string, SelectorMapping*> byJavaName;
};

SelectorTables& tables() {
  static SelectorTables* made = new SelectorTables;
  return *made;
}

// (name, signature) as one key; a null signature differs from every given one.
std::string javaKey(const char* name, const char* signature) {
  std::string key = name;
  key.push_back('\0');
  if (signature) {
    key.push_back('S');
    key += signature;
  }
  return key;
}

SelectorMapping* byJavaNameLocked(const char* name, const char* signature) {
  auto& table = tables().byJavaName;
  auto it = table.find(javaKey(name, signature));
  return it == table.end() ? nullptr : it->second;
}

SelectorMapping* bySelectorLocked(SEL selector) {
  auto& table = tables().bySelector;
  auto it = table.find(selector);
  return it == table.end() ? nullptr : it->second;
}

bool sameText(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }
const char* shown(const char* text) { return text ? text : ""; }

// Checks and inserts under one hold of the lock; the complaints are made
// after it is let go.
void registerMapping(const char* javaName, const char* javaSignature, SEL selector) {
  if (!javaName)
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInternalInconsistencyException,
                                "_BRIDGESelectorMappingHash: invalid selector mapping { %s, %s <-> %s }", "(null)",
                                shown(javaSignature), selector ? sel_getName(selector) : "(null)");
  std::vector<std::string> complaints;
  const char* sig = shown(javaSignature);
  const char* selName = sel_getName(selector);
  {
    std::unique_lock<std::shared_mutex> hold(trestle::registryLock());
    if (SelectorMapping* same = byJavaNameLocked(javaName, javaSignature)) {
      if (same->selector == selector)
        complaints.push_back(ks::formatText("warning: duplicate selector mapping %s%s for %s", javaName, sig, selName));
      else
        complaints.push_back(ks::formatText("error: attempt to map %s%s to %s; a mapping from %s%s to %s already exists.",
                                            javaName, sig, selName, javaName, sig, sel_getName(same->selector)));
    }
    if (SelectorMapping* existing = bySelectorLocked(selector))
      if (!sameText(existing->javaName, javaName) || !sameText(existing->javaSignature, javaSignature))
        complaints.push_back(ks::formatText("error: attempt to map %s%s to %s; a mapping from %s%s to %s already exists.",
                                            javaName, sig, selName, existing->javaName,
                                            shown(existing->javaSignature), selName));
    SelectorMapping* record = &tables().records.emplace_back(
        SelectorMapping{trestle::keptString(javaName), trestle::keptString(javaSignature), selector});
    tables().bySelector[selector] = record;
    tables().byJavaName[javaKey(javaName, javaSignature)] = record;
  }
  for (const std::string& line : complaints) {
    _BRIDGEComplain(0, "%s", line.c_str());
    if (line.rfind("error:", 0) == 0) _BRIDGEComplain(0, "%s", "       this will throw an exception soon!");
  }
}

// The parameters of a signature "(...)...": each one letter, a class type
// to its ';', or an array with its '[' marks and element type. -1 when it
// does not begin with '(' or is cut short.
int parameterCount(const char* signature) {
  if (!signature || signature[0] != '(') return -1;
  int count = 0;
  const char* p = signature + 1;
  while (*p && *p != ')') {
    while (*p == '[') ++p;
    if (*p == 'L') {
      p = std::strchr(p, ';');
      if (!p) return -1;
    } else if (!*p) {
      return -1;
    }
    ++p;
    ++count;
  }
  return *p == ')' ? count : -1;
}

jclass privateSelectorClass = nullptr, publicSelectorClass = nullptr;  // global
jfieldID selectorNameField = nullptr, selectorParametersField = nullptr;
jmethodID privateSelectorConstructor = nullptr;

}  // namespace

extern "C" void KSSetJavaMethodForObrtSelector(const char* javaName, SEL selector) {
  registerMapping(javaName, nullptr, selector);
}

extern "C" void KSSetOverloadedJavaMethodForObrtSelector(const char* javaName, const char* javaSignature,
                                                         SEL selector) {
  registerMapping(javaName, javaSignature, selector);
}

extern "C" SEL KSLookupJavaMethodName(const char* javaName, const char* javaSignature) {
  if (!javaName) return nullptr;
  std::shared_lock<std::shared_mutex> hold(trestle::registryLock());
  SelectorMapping* found = byJavaNameLocked(javaName, javaSignature);
  if (!found && javaSignature) found = byJavaNameLocked(javaName, nullptr);
  return found ? found->selector : nullptr;
}

extern "C" SEL KSJavaMethodNameToSelector(const char* javaName, const char* javaSignature, Class cls) {
  if (!javaName) return nullptr;
  if (SEL mapped = KSLookupJavaMethodName(javaName, javaSignature)) return mapped;
  size_t length = std::strlen(javaName);
  for (Class each = cls; each; each = each->super_class) {
    void* iterator = nullptr;
    while (obrt_method_list* list = class_nextMethodList(each, &iterator))
      for (int i = 0; i < list->method_count; ++i) {
        const char* name = sel_getName(list->method_list[i].method_name);
        if (name && std::strncmp(name, javaName, length) == 0 && (name[length] == ':' || name[length] == '\0'))
          return list->method_list[i].method_name;
      }
  }
  return CreateSelectorForJavaMethod(javaName, javaSignature);
}

extern "C" BOOL KSGetJavaMethodForSelector(SEL selector, const char** nameOut, const char** signatureOut) {
  if (!selector) return NO;
  {
    std::shared_lock<std::shared_mutex> hold(trestle::registryLock());
    if (!tables().created) return NO;
    if (SelectorMapping* found = bySelectorLocked(selector)) {
      if (nameOut) *nameOut = found->javaName;
      if (signatureOut) *signatureOut = found->javaSignature;
      return YES;
    }
  }
  const char* name = sel_getName(selector);
  const char* colon = std::strchr(name, ':');
  const char* javaName = trestle::keptString(colon ? std::string(name, colon).c_str() : name);
  registerMapping(javaName, nullptr, selector);
  if (nameOut) *nameOut = javaName;
  if (signatureOut) *signatureOut = nullptr;
  return YES;
}

extern "C" const char* KSSelectorToJavaMethodName(SEL selector) {
  _BRIDGEComplain(3, "KSSelectorToJavaMethodName() is an obsolete function.  Call KSGetJavaMethodForSelector() instead!");
  const char* name = nullptr;
  return KSGetJavaMethodForSelector(selector, &name, nullptr) ? name : nullptr;
}

extern "C" SEL JavaMethodNameToObrtSelector(const char* name, int colonCount, char* buffer, size_t bufferLength) {
  if (!name || colonCount < 0) return nullptr;
  size_t length = std::strlen(name);
  size_t needed = length + static_cast<size_t>(colonCount) + 1;
  std::string temporary;
  char* text = buffer;
  if (!buffer || bufferLength < needed) {
    temporary.resize(needed);
    text = temporary.data();
  }
  std::memcpy(text, name, length);
  std::memset(text + length, ':', static_cast<size_t>(colonCount));
  text[needed - 1] = '\0';
  return sel_registerName(text);
}

extern "C" char* ObrtSelectorToJavaMethodName(SEL selector, char* buffer, size_t bufferLength) {
  const char* name = selector ? sel_getName(selector) : "";
  size_t full = std::strlen(name);
  const char* colon = std::strchr(name, ':');
  size_t length = colon ? static_cast<size_t>(colon - name) : full;
  char* text = buffer;
  if (!buffer || bufferLength < full + 1) text = static_cast<char*>(std::malloc(full + 1));
  if (!text) return nullptr;
  std::memcpy(text, name, length);
  text[length] = '\0';
  return text;
}

extern "C" SEL CreateSelectorForJavaMethod(const char* javaName, const char* javaSignature) {
  int count = parameterCount(javaSignature);
  if (!javaName || count < 0) return nullptr;
  char buffer[256];
  return JavaMethodNameToObrtSelector(javaName, count, buffer, sizeof buffer);
}

extern "C" const char* _BRIDGEClassNameInSignature(const char* position, char* buffer, size_t length,
                                                   char** nameOut) {
  const char* end = std::strchr(position, ';');
  size_t size = end ? static_cast<size_t>(end - position) : std::strlen(position);
  char* name = buffer;
  if (!buffer || size + 1 > length) name = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(name, position, size);
  name[size] = '\0';
  if (nameOut) *nameOut = name;
  return end ? end + 1 : position + size;
}

extern "C" char* KSJavaSignatureToObrt(const char* javaSignature) {
  if (!javaSignature || javaSignature[0] != '(') return nullptr;
  // One type at p appended to out; answers the position after it, null
  // when the signature is malformed.
  auto typeOf = [](const char* p, std::string& out) -> const char* {
    switch (*p) {
      case 'B': case 'Z': out += 'c'; return p + 1;
      case 'C': out += 'S'; return p + 1;  // a 16-bit unsigned code, not a char
      case 'S': out += 's'; return p + 1;
      case 'I': out += 'i'; return p + 1;
      case 'J': out += 'q'; return p + 1;
      case 'F': out += 'f'; return p + 1;
      case 'D': out += 'd'; return p + 1;
      case 'V': out += 'v'; return p + 1;
      case '[': {
        while (*p == '[') ++p;
        if (*p == 'L') p = std::strchr(p, ';');
        if (!p || !*p) return nullptr;
        out += '@';
        return p + 1;
      }
      case 'L': {
        char buffer[256];
        char* name = nullptr;
        if (!std::strchr(p, ';')) return nullptr;
        const char* after = _BRIDGEClassNameInSignature(p + 1, buffer, sizeof buffer, &name);
        const char* typeString = nullptr;
        {
          std::shared_lock<std::shared_mutex> hold(trestle::registryLock());
          JavaInfo* info = trestle::ownRecordLocked(name);
          if (info && !info->obrtClass) typeString = static_cast<const char*>(info->table);
        }
        out += typeString ? typeString : "@";
        if (name != buffer) std::free(name);
        return after;
      }
      default: return nullptr;
    }
  };
  std::string arguments, result;
  const char* p = javaSignature + 1;
  while (p && *p && *p != ')') {
    p = typeOf(p, arguments);
    if (p) arguments += '0';
  }
  if (!p || *p != ')' || !(p = typeOf(p + 1, result)) || *p) return nullptr;
  std::string text = result + "0@0:0" + arguments;
  char* made = static_cast<char*>(std::malloc(text.size() + 1));
  if (made) std::memcpy(made, text.c_str(), text.size() + 1);
  return made;
}

extern "C" SEL _KSConvertSelFromJava(jobject handle) {
  JNIEnv* ee = javavm::EE();
  if (!handle || !ee || !publicSelectorClass) return nullptr;
  auto name = static_cast<jstring>(ee->GetObjectField(handle, selectorNameField));
  if (!name) return nullptr;
  // A name fits the stack buffer unless it is long; UTF-8 takes at most
  // three bytes a UTF-16 unit.
  char onStack[256];
  std::string longer;
  size_t needed = static_cast<size_t>(ee->GetStringLength(name)) * 3 + 1;
  char* bytes = onStack;
  if (needed > sizeof onStack) {
    longer.resize(needed);
    bytes = longer.data();
  }
  const char* text = javavm::javaString2CString(name, bytes, needed > sizeof onStack ? needed : sizeof onStack);
  ee->DeleteLocalRef(name);
  if (!text || !*text) return nullptr;
  if (ee->IsInstanceOf(handle, privateSelectorClass)) return sel_registerName(text);
  if (SEL mapped = KSLookupJavaMethodName(text, nullptr)) return mapped;
  auto parameters = static_cast<jobjectArray>(ee->GetObjectField(handle, selectorParametersField));
  int count = parameters ? ee->GetArrayLength(parameters) : 0;
  if (parameters) ee->DeleteLocalRef(parameters);
  char buffer[256];
  return JavaMethodNameToObrtSelector(text, count, buffer, sizeof buffer);
}

extern "C" jobject _KSConvertSelToJava(SEL selector) {
  JNIEnv* ee = javavm::EE();
  if (!selector || !ee || !privateSelectorClass) return nullptr;
  jstring name = ee->NewStringUTF(sel_getName(selector));
  jobject made = name ? ee->NewObject(privateSelectorClass, privateSelectorConstructor, name) : nullptr;
  if (name) ee->DeleteLocalRef(name);
  _BRIDGERaisePendingJavaException(ee, nullptr);
  return made;
}

extern "C" jobject _KSConvertSelToJavaFromStack(void* pointer, uint32_t* bytesOut) {
  if (bytesOut) *bytesOut = 4;
  if (!pointer) return nullptr;
  SEL selector;
  std::memcpy(&selector, pointer, sizeof selector);
  return _KSConvertSelToJava(selector);
}

extern "C" void SelectorInitialization(void) {
  JNIEnv* ee = javavm::EE();
  {
    std::unique_lock<std::shared_mutex> hold(trestle::registryLock());
    tables().created = true;
  }
  jclass privateClass = ee ? JAVAFindClass(ee, privateSelectorClassName) : nullptr;
  jclass publicClass = ee ? JAVAFindClass(ee, publicSelectorClassName) : nullptr;
  if (!privateClass || !publicClass)
    _BRIDGERaiseExceptionByName(YES, nullptr, KSInternalInconsistencyException,
                                "_BRIDGESelectorInitialization: can't find brisen.amberlin.keelson._private.KSObrtSelector");
  selectorNameField = ee->GetFieldID(publicClass, "name", "Ljava/lang/String;");
  selectorParametersField = selectorNameField ? ee->GetFieldID(publicClass, "parameterTypes", "[Ljava/lang/Class;") : nullptr;
  privateSelectorConstructor = selectorParametersField ? ee->GetMethodID(privateClass, "<init>", "(Ljava/lang/String;)V") : nullptr;
  _BRIDGERaisePendingJavaException(ee, "SelectorInitialization");
  privateSelectorClass = privateClass;  // JAVAFindClass keeps its classes as global references
  publicSelectorClass = publicClass;
  auto from = reinterpret_cast<BRIDGEConversionFunction>(_KSConvertSelFromJava);
  BRIDGESetJavaTypeMapping(privateSelectorClassName, from, _KSConvertSelToJavaFromStack, 0);
  BRIDGESetJavaTypeMapping(publicSelectorClassName, from, _KSConvertSelToJavaFromStack, 0);
}
