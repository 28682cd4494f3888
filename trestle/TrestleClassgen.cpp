// Generating runtime classes for Java classes, and the class-name hook.
// A generated class is two records (class and metaclass) copied from its
// runtime superclass's, with method lists of closures; each closure's
// context is the GeneratedMethod it calls, kept for the process as the
// class is. Generation holds ClassgenLock from the check "made already?"
// until the class is in the runtime and its mapping registered.
#include "trestle/TrestleClassgen.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "runtime/obrt_frame.h"
#include "trestle/KSJavaObject.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleBundleLoader.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMemory.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleObjects.h"
#include "trestle/TrestleSelectorRegistry.h"

Class (*_BRIDGEWillAddJavaClassToObrtRuntime)(JNIEnv* ee, jclass javaClass, Class generated) = nullptr;

namespace {

constexpr int accessStatic = 0x8;

// ClassgenLock: recursive, since a class's superclass is generated first
// from inside the generation of the class.
std::recursive_mutex& classgenLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}
std::atomic<bool> classgenStarted{false};  // set once at start

// What a generated method calls: one Java method by name and signature.
struct GeneratedMethod {
  std::string javaName, javaSignature;
  bool isStatic;
};

// What a generated init calls: the Java constructor of that signature.
struct GeneratedConstructor {
  jclass javaClass;  // global
  std::string argumentSignature;  // "(...)"
};

obrt_method_list* const kNoMethodLists[1] = {OBRT_END_OF_METHODS_LIST};

struct LocalFrame {
  LocalFrame(JNIEnv* e, jint capacity) : ee(e) { ee->PushLocalFrame(capacity); }
  ~LocalFrame() { ee->PopLocalFrame(nullptr); }
  JNIEnv* ee;
};

// The Java object a generated class's instance stands for: a proxy's own
// handle; a new local reference, or null.
jobject handleOf(JNIEnv* ee, id self) {
  if (_BRIDGEClassHasMarks(ks::rootFace(self)->isa, BRIDGEHandleCarryingMark)) {
    jobject carried = static_cast<KSJavaObject*>(self)->_javaHandle;
    return carried ? ee->NewLocalRef(carried) : nullptr;
  }
  return KSJavaLookupId(self);
}

void cannotForward(id self, SEL sel, const char* what) {
  _BRIDGELog("Trestle: no java %s for %@", what, self);
  _BRIDGELog("Trestle: can't forward method %s", sel_getName(sel));
}

void* argumentsOf(const obrt_signature* signature, void* frame) {
  return static_cast<char*>(frame) + signature->arguments[1].offset + 8;
}

// Instance and class methods alike: the result word stored as the
// method's type has it (a double's 8 bytes, an int in its low bytes).
void forwardToJava(void* context, id self, SEL sel, const obrt_signature* signature, void* frame, void* result) {
  auto* method = static_cast<GeneratedMethod*>(context);
  JNIEnv* ee = javavm::EE();
  if (signature->returnSize) std::memset(result, 0, signature->returnSize < 16 ? signature->returnSize : 16);
  if (!ee) return cannotForward(self, sel, method->isStatic ? "class" : "object");
  LocalFrame local(ee, 8);
  jobject target = method->isStatic ? KSObrtClassToJavaClass(reinterpret_cast<Class>(self)) : handleOf(ee, self);
  if (!target) return cannotForward(self, sel, method->isStatic ? "class" : "object");
  uint64_t word = _BRIDGEInvokeJavaMethodWithSignature(target, method->isStatic ? YES : NO, method->javaName.c_str(),
                                                       method->javaSignature.c_str(), argumentsOf(signature, frame),
                                                       nullptr);
  if (signature->returnSize) std::memcpy(result, &word, signature->returnSize < 8 ? signature->returnSize : 8);
}

// An init mapped to a Java constructor, sent to an object the runtime
// allocated: the Java constructor makes the Java object and its runtime
// object, which stands in for the receiver.
void constructJava(void* context, id self, SEL sel, const obrt_signature* signature, void* frame, void* result) {
  auto* constructor = static_cast<GeneratedConstructor*>(context);
  JNIEnv* ee = javavm::EE();
  id made = nil;
  if (ee && !handleOf(ee, self)) {
    // The receiver is nobody's yet: free it whatever the constructor does.
    ks::rootFace(self)->dealloc();
    made = _KSCreateJavaObjectV(constructor->javaClass, constructor->argumentSignature.c_str(), NO, nullptr,
                                argumentsOf(signature, frame));
    if (made) ks::rootFace(made)->retain();
  } else {
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                "-[%s %s]: the object already stands for a Java object", ks::rootFace(self)->isa->name,
                                sel_getName(sel));
  }
  std::memcpy(result, &made, sizeof made);
}

// An init of the framework class no Java constructor maps to. An object
// that already stands for a Java object (the constructor native's own
// init) runs the framework's; one the runtime allocated is freed and the
// send raises, since no Java object can be made for it.
void unmappedInit(void*, id self, SEL sel, const obrt_signature* signature, void* frame, void* result) {
  JNIEnv* ee = javavm::EE();
  jobject handle = ee ? KSJavaLookupId(self) : nullptr;
  if (handle && sel != ks::sel<"initWithCoder:">()) {
    ee->DeleteLocalRef(handle);
    IMP imp = _BRIDGEFunctionAddressForUnmappedInitMethod(self, sel);
    obrt_callWithFrame(imp, signature->types, frame, signature->frameLength, result);
    return;
  }
  if (handle) ee->DeleteLocalRef(handle);
  std::string className = ks::rootFace(self)->isa->name;
  ks::rootFace(self)->dealloc();
  if (sel == ks::sel<"initWithCoder:">())
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                                "-[%s initWithCoder:]: archiving Java objects through coders is not built",
                                className.c_str());
  _BRIDGERaiseExceptionByName(NO, nullptr, KSInvalidArgumentException,
                              "_BRIDGEUnmappedInitMethodImp: the java class %s does not implement any constructor "
                              "that maps to the Obrt method %s.",
                              className.c_str(), sel_getName(sel));
}

bool isInitSelector(const char* name) {
  return std::strncmp(name, "init", 4) == 0 && (name[4] == '\0' || (name[4] >= 'A' && name[4] <= 'Z'));
}

// The init methods of the chain above the class (generated classes
// skipped), one per selector, the one found farthest up.
std::vector<obrt_method> initMethodsAbove(Class superclass) {
  std::vector<obrt_method> found;
  for (Class each = __KSRealObrtClassForClass(superclass); each; each = each->super_class) {
    void* iterator = nullptr;
    while (obrt_method_list* list = class_nextMethodList(each, &iterator))
      for (int i = 0; i < list->method_count; ++i) {
        const obrt_method& method = list->method_list[i];
        if (!isInitSelector(sel_getName(method.method_name))) continue;
        bool replaced = false;
        for (obrt_method& kept : found)
          if (kept.method_name == method.method_name) kept = method, replaced = true;
        if (!replaced) found.push_back(method);
      }
  }
  return found;
}

// A selector for a Java method: a registered one, else one whose colons
// count its parameters (a superclass's method of that name and arity, or
// the name with one colon a parameter), so overloads never share one.
SEL selectorFor(const BRIDGEReflectedMember& method, Class superclass) {
  if (SEL mapped = KSLookupJavaMethodName(method.name.c_str(), method.signature.c_str())) return mapped;
  SEL made = CreateSelectorForJavaMethod(method.name.c_str(), method.signature.c_str());
  SEL inherited = KSJavaMethodNameToSelector(method.name.c_str(), method.signature.c_str(), superclass);
  auto colons = [](SEL s) {
    int n = 0;
    for (const char* p = s ? sel_getName(s) : ""; *p; ++p) n += *p == ':';
    return n;
  };
  return inherited && made && colons(inherited) == colons(made) ? inherited : made;
}

// Two type strings alike but for their offset digits.
bool sameTypes(const char* a, const char* b) {
  for (;; ++a, ++b) {
    while (*a >= '0' && *a <= '9') ++a;
    while (*b >= '0' && *b <= '9') ++b;
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

bool ignoredName(const std::string& name) {
  return name == "clone" || name == "retain" || name == "release" || name == "retainCount";
}

obrt_method_list* methodList(const std::vector<obrt_method>& methods) {
  size_t bytes = offsetof(obrt_method_list, method_list) + (methods.empty() ? 1 : methods.size()) * sizeof(obrt_method);
  auto* list = static_cast<obrt_method_list*>(std::calloc(1, bytes));
  list->method_count = static_cast<int>(methods.size());
  for (size_t i = 0; i < methods.size(); ++i) list->method_list[i] = methods[i];
  return list;
}

Class freshRecord(Class from, const char* name) {
  auto* record = static_cast<Class>(std::calloc(1, sizeof(obrt_class)));
  std::memcpy(record, from, sizeof(obrt_class));
  record->name = name;
  record->version = 1;
  record->cache = &_obrt_emptyCache;
  record->methodLists = const_cast<obrt_method_list**>(kNoMethodLists);
  record->protocols = nullptr;
  record->ivars = nullptr;
  record->spare = nullptr;
  // A class nobody has messaged yet: its +initialize must still run.
  record->info &= CLS_CLASS | CLS_META;
  return record;
}

// The methods of a pure class: the Java methods, then the constructors
// mapped to inits.
void collectMethods(JNIEnv* ee, jclass javaClass, const BRIDGEJavaClassGoop& goop, Class superclass,
                    std::vector<obrt_method>* instanceMethods, std::vector<obrt_method>* classMethods) {
  bool show = BRIDGEShowCreatedClasses;
  std::unordered_set<SEL> taken[2];
  for (const BRIDGEReflectedMember& method : goop.methods) {
    if (ignoredName(method.name)) {
      if (show) _BRIDGELog("    ignore Java method %s", method.name.c_str());
      continue;
    }
    if (method.name.find('$') != std::string::npos) {
      if (show) _BRIDGELog("    ignoring Java method %s", method.name.c_str());
      continue;
    }
    bool isStatic = (method.modifiers & accessStatic) != 0;
    SEL sel = selectorFor(method, superclass);
    char* types = sel ? KSJavaSignatureToObrt(method.signature.c_str()) : nullptr;
    if (!types) continue;
    // A record result (a type mapping's value of its own size) is not
    // forwarded yet: the closure hands back one word.
    if (types[0] == '{') {
      if (show) _BRIDGELog("    ignore Java method %s (a record result)", method.name.c_str());
      std::free(types);
      continue;
    }
    // One method per selector: the first declared of an arity keeps it.
    if (taken[isStatic].count(sel)) {
      std::free(types);
      continue;
    }
    // An inherited method of another type (KSJavaObject's validateValue:forKey:
    // takes the value's address) stays: a closure of the Java types would
    // read its arguments wrongly.
    obrt_method* inherited =
        isStatic ? class_getClassMethod(superclass, sel) : class_getInstanceMethod(superclass, sel);
    if (inherited && !sameTypes(inherited->method_types, types)) {
      if (show) _BRIDGELog("    ignore Java method %s", method.name.c_str());
      std::free(types);
      continue;
    }
    auto* context = new GeneratedMethod{method.name, method.signature, isStatic};
    IMP imp = obrt_makeIMP(types, forwardToJava, context);
    if (!imp) {
      delete context;
      std::free(types);
      continue;
    }
    taken[isStatic].insert(sel);
    if (show)
      _BRIDGELog("    %s method %s, %s for %s%s", isStatic ? "class" : "instance", sel_getName(sel), types,
                 method.name.c_str(), method.signature.c_str());
    (isStatic ? classMethods : instanceMethods)->push_back({sel, types, imp});
  }
  for (const BRIDGEReflectedMember& constructor : goop.constructors) {
    if (constructor.modifiers & accessStatic) {
      if (show) _BRIDGELog("%s", "    ignore static constructor");
      continue;
    }
    // The constructor table is the framework class's.
    SEL sel = KSSelectorForJavaConstructor(__KSRealObrtClassForClass(superclass), constructor.signature.c_str());
    if (!sel) {
      if (show) _BRIDGELog("    ignore unmapped constructor %s", constructor.signature.c_str());
      continue;
    }
    obrt_method* inherited = class_getInstanceMethod(superclass, sel);
    if (!inherited)
      _BRIDGERaiseExceptionByName(YES, nullptr, KSInternalInconsistencyException,
                                  "_BRIDGECreateObrtClassForJavaClass: no type information for -[%s %s]",
                                  superclass->name, sel_getName(sel));
    if (!taken[0].insert(sel).second) continue;
    std::string arguments = constructor.signature.substr(0, constructor.signature.rfind(')') + 1);
    auto* context = new GeneratedConstructor{static_cast<jclass>(ee->NewGlobalRef(javaClass)), arguments};
    IMP imp = obrt_makeIMP(inherited->method_types, constructJava, context);
    if (!imp) {
      ee->DeleteGlobalRef(context->javaClass);
      delete context;
      continue;
    }
    if (show)
      _BRIDGELog("    constructor %s, %s for %s", sel_getName(sel), inherited->method_types,
                 constructor.signature.c_str());
    instanceMethods->push_back({sel, inherited->method_types, imp});
  }
}

std::string slashedName(JNIEnv* ee, jclass cls) {
  std::string name = javavm::className(ee, cls);
  if (ee->ExceptionCheck()) ee->ExceptionClear();
  return name;
}

// The class-name hook: a name the runtime does not know, as a Java class.
Class javaClassNamed(KSString* name) {
  JNIEnv* ee = javavm::EE();
  const char* text = name ? name->UTF8String() : nullptr;
  if (!ee || !text || !*text || text[0] == '[') return nil;
  if (std::strcmp(text, "String") == 0 || std::strcmp(text, "parseString") == 0) return nil;
  std::string slashed = text;
  for (size_t i = 1; i < slashed.size(); ++i)
    if (slashed[i] == '.') slashed[i] = '/';
  LocalFrame local(ee, 4);
  jclass found = ee->FindClass(slashed.c_str());
  if (jthrowable pending = ee->ExceptionOccurred()) {
    ee->ExceptionClear();
    // No such class: FindClass posts NoClassDefFoundError (a class loader
    // ClassNotFoundException); anything else is a real failure.
    bool missing = ee->IsInstanceOf(pending, JAVAFindClass(ee, "java/lang/ClassNotFoundException")) ||
                   ee->IsInstanceOf(pending, JAVAFindClass(ee, "java/lang/NoClassDefFoundError"));
    if (!missing) {
      ee->Throw(pending);
      _BRIDGERaisePendingJavaException(ee, "KSClassFromString");
    }
    if (found)
      _BRIDGEComplain(0, "JAVAFindClass(%@) threw a ClassNotFound exception, but found the java class %s", name,
                      slashed.c_str());
    // A class of a bundle set up after the machine started.
    jclass bundled = trestle::classFromBundleLoader(ee, slashed.c_str());
    return bundled ? _BRIDGEObrtClassForJavaClassCreating(bundled) : nil;
  }
  if (!found) return nil;
  return _BRIDGEObrtClassForJavaClassCreating(found);
}

}  // namespace

extern "C" IMP _BRIDGEFunctionAddressForUnmappedInitMethod(id object, SEL selector) {
  return class_lookupMethod(__KSRealObrtClassForId(object), selector);
}

extern "C" Class _BRIDGECreateObrtClassForJavaClass(jclass javaClass, const char* name) {
  JNIEnv* ee = javavm::EE();
  if (!ee || !javaClass || !name) return nil;
  LocalFrame local(ee, 8);
  jclass javaSuperclass = ee->GetSuperclass(javaClass);
  Class superclass = javaSuperclass ? _BRIDGEObrtClassForJavaClassCreating(javaSuperclass) : nil;
  if (!superclass) return nil;
  // Pure: the superclass carries handles (proxies); hybrid: any other,
  // whose instances are framework objects associated with a Java object.
  bool pure = _BRIDGEClassHasMarks(superclass, BRIDGEHandleCarryingMark);
  uint32_t mark = pure ? BRIDGEHandleCarryingMark : BRIDGEGeneratedClassMark;
  BRIDGEJavaClassGoop goop;
  if (!_BRIDGEInterestingGoopForJavaClass(ee, javaClass, &goop)) return nil;

  std::lock_guard<std::recursive_mutex> hold(classgenLock());
  if (Class made = obrt_lookUpClass(name)) return made;
  const char* kept = trestle::keptString(name);
  if (BRIDGEShowCreatedClasses) {
    _BRIDGELog("Creating Obrt class %s : %s", kept, superclass->name);
    _BRIDGELog("  %s Java class %s : %s", pure ? "pure" : "hybrid", kept, slashedName(ee, javaSuperclass).c_str());
  }
  // A hybrid object counts as its framework class does, with the pin of
  // its Java object following its count.
  if (!pure) _BRIDGEReplaceRetainReleaseMethods(__KSRealObrtClassForClass(superclass));
  std::vector<obrt_method> instanceMethods, classMethods;
  collectMethods(ee, javaClass, goop, superclass, &instanceMethods, &classMethods);
  // The inits no constructor maps: proxies keep KSJavaObject's own.
  for (const obrt_method& init : initMethodsAbove(superclass)) {
    bool taken = false;
    for (const obrt_method& each : instanceMethods) taken = taken || each.method_name == init.method_name;
    if (taken) continue;
    if (pure) {
      if (BRIDGEShowCreatedClasses) _BRIDGELog("    init method %s inherited from KSJavaObject", sel_getName(init.method_name));
      continue;
    }
    IMP imp = obrt_makeIMP(init.method_types, unmappedInit, nullptr);
    if (!imp) continue;
    if (BRIDGEShowCreatedClasses)
      _BRIDGELog("    unmapped constructor %s, %s", sel_getName(init.method_name), init.method_types);
    instanceMethods.push_back({init.method_name, init.method_types, imp});
  }
  // The first hybrid class below the framework class gets the extra
  // methods; hybrid classes below it inherit them. A Java method of the
  // same selector keeps its place.
  if (!pure && !_BRIDGEClassHasMarks(superclass, BRIDGEGeneratedClassMark))
    for (const obrt_method& extra : trestle::hybridExtraMethods()) {
      bool taken = false;
      for (const obrt_method& each : instanceMethods) taken = taken || each.method_name == extra.method_name;
      if (taken) continue;
      if (BRIDGEShowCreatedClasses)
        _BRIDGELog("    hybrid method %s, %s", sel_getName(extra.method_name), extra.method_types);
      instanceMethods.push_back(extra);
    }

  Class meta = freshRecord(superclass->isa, kept);
  Class cls = freshRecord(superclass, kept);
  cls->isa = meta;
  cls->super_class = superclass;
  cls->instance_size = superclass->instance_size;
  meta->super_class = superclass->isa;
  meta->isa = KSObject::class_()->isa;
  class_addMethods(cls, methodList(instanceMethods));
  class_addMethods(meta, methodList(classMethods));
  if (_BRIDGEWillAddJavaClassToObrtRuntime) {
    Class chosen = _BRIDGEWillAddJavaClassToObrtRuntime(ee, javaClass, cls);
    if (chosen && chosen != cls) {
      // The generated records were never added: nobody else can hold them.
      std::free(meta);
      std::free(cls);
      return chosen;
    }
  }
  obrt_addClass(cls);
  _BRIDGEMarkClass(cls, mark);
  _BRIDGEMarkClass(meta, mark);
  if (obrt_lookUpClass(kept) != cls)
    _BRIDGEComplain(0, "_BRIDGECreateObrtClassForJavaClass: PROBABLY FATAL ERROR -- MALFORMED GENERATED CLASS %s",
                    kept);
  return cls;
}

extern "C" Class _BRIDGEObrtClassForJavaClassCreating(jclass javaClass) {
  if (!javaClass) return nil;
  if (JavaInfo* own = _BRIDGEJavaInfoForJavaClass(javaClass, YES)) return own->obrtClass;
  JNIEnv* ee = javavm::EE();
  if (!classgenStarted || !ee) return nil;
  std::lock_guard<std::recursive_mutex> hold(classgenLock());
  // Another thread may have made it while this one waited.
  if (JavaInfo* own = _BRIDGEJavaInfoForJavaClass(javaClass, YES)) return own->obrtClass;
  std::string name = slashedName(ee, javaClass);
  // An array is no class of methods: its objects stay without a runtime class.
  if (name.empty() || name[0] == '[') return nil;
  Class made = _BRIDGECreateObrtClassForJavaClass(javaClass, name.c_str());
  // The mapping is registered before the lock is let go; a class of that
  // name that is not ours stands only for this answer.
  if (made && _BRIDGEClassHasMarks(made, BRIDGEHandleCarryingMark | BRIDGEGeneratedClassMark) &&
      !_BRIDGEJavaInfoForObrtClass(made, YES))
    KSSetJavaClassForObrtClass(trestle::keptString(name.c_str()), made);
  return made;
}

extern "C" void ClassgenInitialization(void) {
  JNIEnv* ee = javavm::EE();
  if (!ee) return;
  jclass notFound = ee->FindClass("java/lang/ClassNotFoundException");
  if (!notFound) {
    ee->ExceptionClear();
    _BRIDGERaiseExceptionByName(YES, nullptr, KSInternalInconsistencyException, "%s",
                                "_BRIDGEClassgenInitialization: can't find java.lang.ClassNotFoundException.");
  }
  ee->DeleteLocalRef(notFound);
  if (_KSAltClassNameFromString && _KSAltClassNameFromString != javaClassNamed)
    _BRIDGERaiseExceptionByName(YES, nullptr, KSInternalInconsistencyException, "%s",
                                "_BRIDGEClassgenInitialization: somebody else is using our KSClassFromString() hook!");
  // KSJavaObject's +initialize marks it as carrying handles.
  ks::send<id>(ks::classAsObject(KSJavaObject::class_()), ks::sel<"self">());
  classgenStarted = true;
  _KSAltClassNameFromString = javaClassNamed;
}
