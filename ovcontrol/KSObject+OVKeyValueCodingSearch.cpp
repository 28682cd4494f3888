// The binding builders of key-value coding: the candidate names made from a
// key, the four search orders, and what qualifies a method or an instance
// variable. A builder answers a new autoreleased binding, or nil when no
// candidate qualifies; it records nothing (the primitives do), so an
// override may build its own kind of binding.
#include <cctype>
#include <cstring>
#include <string>

#include "keelson/text/KSString.h"
#include "ovcontrol/_OVKVCPBinding.h"
#include "runtime/obrt.h"
#include "runtime/obrt_frame.h"

namespace {

// The four names a key gives: for "name" and the prefix "get", getName,
// name, _getName and _name; for "set" and the suffix ":", setName:,
// name, _setName: and _name.
enum NameKind { kPrefixed, kPlain, kUnderscorePrefixed, kUnderscore };

struct Names {
  std::string underscorePrefixed, underscore;  // the other two are these without their "_"
  Names(const char* key, const char* prefix, const char* suffix) {
    underscore = std::string("_") + key;
    // Only a lower-case letter of the C classification (a to z) is raised:
    // the key URL gives getURL.
    char first = key[0];
    if (first && std::islower(static_cast<unsigned char>(first))) first = static_cast<char>(std::toupper(first));
    underscorePrefixed = std::string("_") + prefix;
    if (first) underscorePrefixed += first;
    if (key[0]) underscorePrefixed += key + 1;
    underscorePrefixed += suffix;
  }
  const char* operator[](NameKind kind) const {
    switch (kind) {
      case kPrefixed: return underscorePrefixed.c_str() + 1;
      case kPlain: return underscore.c_str() + 1;
      case kUnderscorePrefixed: return underscorePrefixed.c_str();
      case kUnderscore: return underscore.c_str();
    }
    return nullptr;
  }
};

struct Candidate {
  bool method;  // else an instance variable
  NameKind name;
};

constexpr Candidate plainRead[] = {{true, kPrefixed},  {true, kPlain},  {true, kUnderscorePrefixed},
                                   {true, kUnderscore}, {false, kPlain}, {false, kUnderscore}};
constexpr Candidate storedRead[] = {{true, kUnderscorePrefixed}, {true, kUnderscore}, {false, kUnderscore},
                                    {false, kPlain},             {true, kPrefixed},   {true, kPlain}};
constexpr Candidate plainWrite[] = {{true, kPrefixed}, {true, kUnderscorePrefixed}, {false, kPlain}, {false, kUnderscore}};
constexpr Candidate storedWrite[] = {{true, kUnderscorePrefixed}, {false, kUnderscore}, {false, kPlain}, {true, kPrefixed}};

bool isValueCode(const char* type) { return type && *type != 'v' && ov::conversionsForType(type); }

id makeIvarGetBinding(Class cls, const char* name) {
  obrt_ivar* ivar = class_getInstanceVariable(cls, name);
  if (!ivar || !isValueCode(ivar->ivar_type)) return nil;
  return _OVKVCPIvarGetBinding::class_()
      ->alloc()
      ->initWithFunc_ivarOffset(ov::conversionsForType(ivar->ivar_type)->getInLocation, ivar->ivar_offset)
      ->autorelease();
}

id makeIvarSetBinding(Class cls, const char* name) {
  obrt_ivar* ivar = class_getInstanceVariable(cls, name);
  if (!ivar || !isValueCode(ivar->ivar_type)) return nil;
  return _OVKVCPIvarSetBinding::class_()
      ->alloc()
      ->initWithSetFunc_ivarOffset(ov::conversionsForType(ivar->ivar_type)->putInLocation, ivar->ivar_offset)
      ->autorelease();
}

// The name a candidate stands for once its accessor dress is taken off:
// the leading underscores, then a "get" before an upper-case letter, whose
// letter goes back to lower case ("_getDealloc" and "__dealloc" stand for
// "dealloc"). Every candidate form of a refused name is refused with it.
std::string bareName(const char* name) {
  while (*name == '_') name++;
  if (std::strncmp(name, "get", 3) == 0 && std::isupper(static_cast<unsigned char>(name[3]))) {
    std::string bare(name + 3);
    bare[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(bare[0])));
    return bare;
  }
  return name;
}

// Whether a method of this name manages the receiver's memory: retain,
// release, autorelease, dealloc, and the init, copy and mutableCopy
// families (the word alone or followed by an upper-case letter). Keys come
// from callers (a qualifier's, a sort ordering's), and reading such a
// "value" would free or leak the very object read.
bool managesMemory(const std::string& name) {
  for (const char* exact : {"retain", "release", "autorelease", "dealloc"})
    if (name == exact) return true;
  for (const char* family : {"init", "copy", "mutableCopy"}) {
    size_t length = std::strlen(family);
    if (name.compare(0, length, family) == 0 &&
        (name.size() == length || std::isupper(static_cast<unsigned char>(name[length]))))
      return true;
  }
  return false;
}

// Methods of no argument that end or stop a process, a task, a thread or a
// loop, or take, give back or wait on a lock: read as a key's "value",
// they would act (a key path "application.terminate", "exit" sent to the
// thread class, a lock taken and never given back).
constexpr const char* kActing[] = {
    // Processes, tasks, threads and loops.
    "terminate", "terminateTask", "exit", "abort", "interrupt", "launch", "run", "runOnce", "stop", "waitUntilExit",
    // Locks and conditions.
    "lock", "unlock", "tryLock", "wait", "signal", "broadcast", "lockForReading", "lockForWriting",
    "tryLockForReading", "tryLockForWriting", "lockRequestHandling", "unlockRequestHandling", "lockLazyLoading",
    "unlockLazyLoading",
};

bool acts(const std::string& name) {
  for (const char* entry : kActing)
    if (name == entry) return true;
  return false;
}

// A reader takes no argument and answers one of the value codes or nothing
// (a method without result is read as nil: action bindings call such
// methods through keys). A method managing memory or one of the acting
// ones is never a reader, in whatever candidate form it is found.
id makeSelGetBinding(Class cls, const char* name) {
  if (ov::refusesReaderNamed(name)) return nil;
  SEL sel = sel_registerName(name);
  obrt_method* method = class_getInstanceMethod(cls, sel);
  if (!method) return nil;
  const obrt_signature* signature = obrt_signatureForTypes(method->method_types);
  if (!signature || signature->argumentCount != 2) return nil;
  const ov::Conversions* conversions = ov::conversionsForType(method->method_types);
  if (!conversions) return nil;
  return _SelectorGetBinding::class_()
      ->alloc()
      ->initWithFunc_forImp_selector(conversions->getWithMethod, method->method_imp, method->method_name)
      ->autorelease();
}

// A writer takes one argument of a value code. Its result is not looked
// at, except that one returned through memory would move the arguments.
id makeSelSetBinding(Class cls, const char* name) {
  SEL sel = sel_registerName(name);
  obrt_method* method = class_getInstanceMethod(cls, sel);
  if (!method) return nil;
  const obrt_signature* signature = obrt_signatureForTypes(method->method_types);
  if (!signature || signature->argumentCount != 3 || signature->returnsInMemory) return nil;
  if (!isValueCode(signature->arguments[2].type)) return nil;
  return _SelectorSetBinding::class_()
      ->alloc()
      ->initWithSetFunc_forImp_selector(ov::conversionsForType(signature->arguments[2].type)->setWithMethod,
                                        method->method_imp, method->method_name)
      ->autorelease();
}

}  // namespace

namespace ov {
bool refusesReaderNamed(const char* name) {
  std::string bare = bareName(name);
  return managesMemory(bare) || acts(bare);
}
}  // namespace ov

namespace {

// A class receiver is searched through its metaclass, the methods a send
// to the class finds (its class methods, and the root class's instance
// methods, which every class answers), and never through instance
// variables: the methods of its instances and their variables' offsets
// would run on, read or write the class record as if it were an instance.
template <size_t N>
id search(KSObject* self, KSString* key, const Candidate (&order)[N], const char* prefix, const char* suffix,
          id (*makeMethodBinding)(Class, const char*), id (*makeIvarBinding)(Class, const char*)) {
  bool classReceiver = class_isMetaClass(self->isa);
  Class cls = classReceiver ? self->isa : self->getClass();
  bool variables =
      !classReceiver && ks::send<BOOL>(ks::classAsObject(cls), ks::sel<"accessInstanceVariablesDirectly">());
  Names names(key->UTF8String(), prefix, suffix);
  for (const Candidate& candidate : order) {
    if (!candidate.method && !variables) continue;
    id binding = candidate.method ? makeMethodBinding(cls, names[candidate.name])
                                  : makeIvarBinding(cls, names[candidate.name]);
    if (binding) return binding;
  }
  return nil;
}

id getBindingForKey(KSObject* self, SEL, KSString* key, BOOL stored) {
  return stored ? search(self, key, storedRead, "get", "", makeSelGetBinding, makeIvarGetBinding)
                : search(self, key, plainRead, "get", "", makeSelGetBinding, makeIvarGetBinding);
}

id setBindingForKey(KSObject* self, SEL, KSString* key, BOOL stored) {
  return stored ? search(self, key, storedWrite, "set", ":", makeSelSetBinding, makeIvarSetBinding)
                : search(self, key, plainWrite, "set", ":", makeSelSetBinding, makeIvarSetBinding);
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVKeyValueCodingSearch,
                     {ks::method<getBindingForKey>("_ovkvcGetBindingForKey:useStoredAccessor:"),
                      ks::method<setBindingForKey>("_ovkvcSetBindingForKey:useStoredAccessor:")});
