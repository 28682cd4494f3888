// The Java keys of an information dictionary and the class path they
// give: the keys and names the set-up exports, the user defaults merged
// into a bundle's keys, and class-path entries made absolute against the
// bundle's Java root. Every typed read of a value goes through _KeyOfClass,
// so a value of the wrong class counts as absent.

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSJavaSetup.h"
#include "keelson/os/KSJavaSetupPrivate.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSJavaPath);
KS_DEFINE_CONSTANT_STRING(KSJavaRoot);
KS_DEFINE_CONSTANT_STRING(KSJavaUserPath);
KS_DEFINE_CONSTANT_STRING(KSJavaLibraryPath);
KS_DEFINE_CONSTANT_STRING(KSJavaClasses);
KS_DEFINE_CONSTANT_STRING(KSJavaOwnVirtualMachine);
KS_DEFINE_CONSTANT_STRING_TEXT(KSJavaPathSeparator, ";");
KS_DEFINE_CONSTANT_STRING_TEXT(KSJavaBundleClassLoaderClassName, "brisen.misc.BundleClassLoader");
KS_DEFINE_CONSTANT_STRING_TEXT(KSJavaStandardClassLoaderClassName, "brisen.misc.StandardClassLoader");
KS_DEFINE_CONSTANT_STRING_TEXT(KSJavaPathResourceLocatorClassName, "brisen.util.PathResourceLocator");
KS_DEFINE_CONSTANT_STRING(KSJavaWillSetupVirtualMachineNotification);
KS_DEFINE_CONSTANT_STRING(KSJavaWillCreateVirtualMachineNotification);
KS_DEFINE_CONSTANT_STRING(KSJavaDidCreateVirtualMachineNotification);
KS_DEFINE_CONSTANT_STRING(KSJavaDidSetupVirtualMachineNotification);

id _KSJavaVM = nullptr;
id _KSJavaCL = nullptr;
}

namespace {

using ks::str;

KSString* stringOf(KSDictionary* info, KSString* key) {
  return info ? static_cast<KSString*>(_KeyOfClass(info->objectForKey(key), KSString::class_())) : nullptr;
}

KSArray* arrayOf(KSDictionary* info, KSString* key) {
  return info ? static_cast<KSArray*>(_KeyOfClass(info->objectForKey(key), KSArray::class_())) : nullptr;
}

bool isYes(KSString* value) { return value && value->caseInsensitiveCompare(str<"YES">()) == KSOrderedSame; }

KSDictionary* infoOf(KSBundle* bundle, KSDictionary* info) {
  return info ? info : bundle ? bundle->infoDictionary() : nullptr;
}

}  // namespace

namespace ks::javasetup {

Class classNamed(KSString* name) { return name ? KSClassFromString(name) : nil; }

bool guarded(const char* where, void (*body)(void*), void* context) {
  bool done = false;
  KS_DURING
    body(context);
    done = true;
  KS_HANDLER
    ks::log("%s: %@", where, localException);
  KS_ENDHANDLER
  return done;
}

}  // namespace ks::javasetup

extern "C" {

id _KeyOfClass(id object, Class cls) {
  return object && cls && ks::rootFace(object)->isKindOfClass(cls) ? object : nullptr;
}

BOOL KSJavaNeedsVirtualMachine(KSDictionary* info) {
  if (!info) return NO;
  if (KSString* needed = stringOf(info, str<"KSJavaNeeded">())) return isYes(needed);
  return isYes(stringOf(info, str<"KSJavaAware">()));
}

BOOL KSJavaProvidesClasses(KSDictionary* info) { return arrayOf(info, KSJavaPath) != nullptr; }

BOOL KSJavaNeedsToLoadClasses(KSDictionary* info) {
  return KSJavaNeedsVirtualMachine(info) || (__atomic_load_n(&_KSJavaVM, __ATOMIC_ACQUIRE) && KSJavaProvidesClasses(info));
}

KSDictionary* KSJavaDefinitiveSetupDictionary(KSDictionary* info, BOOL addMissing) {
  struct Key {
    KSString* key;
    bool array;
  };
  const Key keys[] = {{KSJavaClasses, true},  {KSJavaRoot, false},        {KSJavaPath, true},
                      {KSJavaUserPath, true}, {KSJavaLibraryPath, true}, {KSJavaOwnVirtualMachine, false}};
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  KSMutableDictionary* merged = nullptr;
  for (const Key& each : keys) {
    Class arrays = KSArray::class_(), strings = KSString::class_();
    Class cls = each.array ? arrays : strings;
    id value = defaults ? _KeyOfClass(defaults->objectForKey(each.key), cls) : nullptr;
    if (!value) continue;  // none, or of the wrong class: ignored
    if (!merged) merged = info ? info->mutableCopy() : KSMutableDictionary::class_()->alloc()->init();
    id own = info ? _KeyOfClass(info->objectForKey(each.key), cls) : nullptr;
    if (own && each.array)
      merged->setObject_forKey(static_cast<KSArray*>(value)->arrayByAddingObjectsFromArray(static_cast<KSArray*>(own)),
                               each.key);
    else if (own || addMissing)
      merged->setObject_forKey(value, each.key);
  }
  return merged ? merged->autorelease() : info;
}

KSArray* _KSJavaAbsolutePath(KSBundle* bundle, KSDictionary* info, KSString* key, KSString* root) {
  KSArray* entries = arrayOf(info, key);
  if (!root) root = stringOf(info, KSJavaRoot);
  if (!root) root = str<"Resources/Java">();
  // A relative root hangs from the bundle, or from where the info says.
  if (root->length() && !root->isAbsolutePath()) {
    KSString* base = bundle ? bundle->bundlePath() : stringOf(info, str<"KSJavaBundlePath">());
    root = (base ? base : str<".">())->stringByAppendingPathComponent(root);
  }
  if (!entries || entries->count() == 0) entries = KSArray::class_()->arrayWithObject(str<".">());
  KSMutableArray* answer = KSMutableArray::class_()->array();
  for (uint32_t i = 0; i < entries->count(); i++) {
    auto* entry = static_cast<KSString*>(_KeyOfClass(entries->objectAtIndex(i), KSString::class_()));
    if (!entry) continue;  // not a path
    if (entry->isAbsolutePath() || root->length() == 0)
      answer->addObject(entry);
    else
      answer->addObject(root->stringByAppendingPathComponent(entry));
  }
  return answer;
}

KSArray* _KSJavaPathCompsForBundle(KSBundle* bundle, KSDictionary* info, BOOL system) {
  if (!info) info = KSJavaDefinitiveSetupDictionary(infoOf(bundle, nullptr), YES);
  if (system) return _KSJavaAbsolutePath(bundle, info, KSJavaPath, nullptr);
  return arrayOf(info, KSJavaUserPath);
}

id _KSJavaBundleClassPath(KSBundle* bundle, KSString* key) {
  KSDictionary* info = infoOf(bundle, nullptr);
  if (!KSJavaNeedsVirtualMachine(info)) return nullptr;
  if (key && key->isEqualToString(KSJavaPath)) return _KSJavaAbsolutePath(bundle, info, KSJavaPath, nullptr);
  return key && info ? info->objectForKey(key) : nullptr;
}

}  // extern "C"
