// VLBundle's classes and object settings: compiled classes by name, classes
// made from the bundle's scripts through the scripting library, and objects initialised from a
// settings archive's "variables" through VLBundleUnarchiverDelegate, which
// resolves references as key paths from the object.
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSScriptFlavor.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLBundle.h"
#include "velora/server/VLBundlePrivate.h"
#include "velora/server/VLResourcePaths.h"
#include "velora/server/VLScriptClasses.h"

namespace {

using ks::sel;
using ks::str;

Class compiledClass(VLBundle* self, SEL, KSString* name, Class superclass) {
  ks::HeldLock held(self->_selfLock);
  if (!name) ks::raise(KSInvalidArgumentException, "%@: No name provided for class lookup.", self->description());
  if (!superclass)
    ks::raise(KSInvalidArgumentException, "%@: No superclass provided for class lookup.", self->description());
  Class cls = KSClassFromString(name);
  return cls && velora::inheritsFrom(cls, superclass) ? cls : nullptr;
}

// The first script of any flavour's extension, in the directory itself and
// then in its "Resources".
KSString* scriptedClassPath(VLBundle* self, SEL, KSString* name) {
  KSArray* flavors = LXSScriptFlavor::class_()->allScriptFlavors();
  for (uint32_t i = 0; flavors && i < flavors->count(); i++) {
    KSArray* extensions = ks::as<LXSScriptFlavor>(flavors->objectAtIndex(i))->fileExtensions();
    for (uint32_t j = 0; extensions && j < extensions->count(); j++) {
      KSString* extension = ks::as<KSString>(extensions->objectAtIndex(j));
      for (KSString* candidate : {name, ks::format("Resources/%@", name)}) {
        velora::BundleLookup found = velora::bundleLocate(self, candidate, extension, nil, nil);
        if (found.key) return KSAutorelease(ks::as<KSString>(found.path->copy()));
      }
    }
  }
  return nil;
}

Class loadScriptedClass(VLBundle* self, SEL, KSString* name, KSString* path, KSString* superclassName) {
  if (name->isEqualToString(superclassName))
    ks::raise(KSGenericException, "Cannot load scripted class with path '%@'.  There is already a class with the name '%@'.",
              path, superclassName);
  Class made = nullptr;
  KSException* failure = nil;
  {
    ks::AutoreleasePool pool;
    KS_DURING
      made = velora::classFromScriptAtPath(path, self->scriptedClassNameFromClassName(name), superclassName);
    KS_HANDLER
      failure = KSRetain(localException);
    KS_ENDHANDLER
  }
  if (failure) {
    KSAutorelease(failure);
    ks::raise(KSGenericException, "Errors parsing script file '%@':\n%@", path, failure);
  }
  return made;
}

Class scriptedClass(VLBundle* self, SEL, KSString* name, KSString* superclassName) {
  ks::HeldLock held(self->_selfLock);
  KSString* path = ks::send<KSString*>(self, sel<"_scriptedClassPathWithName:">(), name);
  if (!path) return nullptr;
  id cached = self->_classCache->objectForKey(name);
  auto make = [&]() -> id {
    return ks::classAsObject(ks::send<Class>(self, sel<"_scriptedClassWithName:pathName:superclassName:">(), name, path,
                                             superclassName));
  };
  id kept = velora::keptUnlessScriptChanged(cached, path, velora::bundleCachingEnabled(), velora::bundleReader(), make);
  if (kept && kept != cached) {
    KSString* key = KSAutorelease(ks::as<KSString>(name->copy()));
    self->_classCache->setObject_forKey(kept, key);
  }
  return ks::objectAsClass(kept);
}

KSString* scriptedClassName(VLBundle* self, SEL, KSString* name) {
  return ks::format("VLScriptedClass(%@/%@)", self->_path, name);
}

// "VLScriptedClass(<path>/<name>)" back to the component directory's name
// (or the path) relative to the application wrapper, without extension.
KSString* scriptPathName(VLBundle* self, SEL, KSString* runtimeName) {
  ks::HeldLock held(self->_selfLock);
  if (!runtimeName || !runtimeName->hasPrefix(str<"VLScriptedClass">()) || runtimeName->length() < 16) return nil;
  KSString* inner = runtimeName->substringFromIndex(16);
  std::string text = velora::utf8(inner);
  size_t close = text.rfind(')');
  if (close != std::string::npos) text.erase(close);
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t slash = text.find('/', start);
    std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  auto extension = [](const std::string& part) {
    size_t dot = part.rfind('.');
    return dot == std::string::npos ? std::string() : part.substr(dot + 1);
  };
  int wrapper = -1, component = -1;
  for (int i = 0; i < static_cast<int>(parts.size()); i++) {
    if (extension(parts[i]) == "vla") wrapper = i;
    if (extension(parts[i]) == "vl") component = i;
  }
  if (wrapper < 0) return nil;
  if (component < 0) component = static_cast<int>(parts.size()) - 1;
  if (component <= wrapper) return nil;
  std::string joined;
  for (int i = wrapper + 1; i <= component; i++) joined += (joined.empty() ? "" : "/") + parts[i];
  return KSString::class_()->stringWithUTF8String(joined.c_str())->stringByDeletingPathExtension();
}

void initializeObjectFromArchive(VLBundle* self, SEL, id object, KSDictionary* archive) {
  ks::HeldLock held(self->_selfLock);
  OVKeyValueUnarchiver* unarchiver = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archive);
  VLBundleUnarchiverDelegate* delegate = VLBundleUnarchiverDelegate::class_()->alloc()->initWithObject(object);
  unarchiver->setDelegate(delegate);
  KSDictionary* variables = nil;
  KS_DURING
    variables = ks::as<KSDictionary>(unarchiver->decodeObjectForKey(str<"variables">()));
    unarchiver->finishInitializationOfObjects();
    unarchiver->awakeObjects();
    KSRetain(variables);
  KS_HANDLER
    KSRelease(unarchiver);
    KSRelease(delegate);
    localException->raise();
  KS_ENDHANDLER
  KSRelease(unarchiver);
  KSRelease(delegate);
  if (!variables) return;
  KSAutorelease(variables);
  id release = archive->objectForKey(VLFReleaseKey);
  bool form35 = release && ks::send<BOOL>(release, sel<"isEqual:">(), VLFReleaseString3_5);
  KSArray* keys = variables->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    id entry = variables->objectForKey(key);
    id value = entry;
    if (!form35) {
      KSDictionary* described = ks::as<KSDictionary>(entry);
      value = described->objectForKey(str<"initialValue">());
      if (described->objectForKey(str<"mutable">())) value = KSAutorelease(ks::send<id>(value, sel<"mutableCopy">()));
    }
    ks::rootFace(object)->takeValue_forKey(value, key);
  }
}

void initializeObjectFromArchiveNamed(VLBundle* self, SEL, id object, KSString* name) {
  if (KSDictionary* archive = self->archiveNamed(name)) self->initializeObject_fromArchive(object, archive);
}

// ---- VLBundleUnarchiverDelegate.

VLBundleUnarchiverDelegate* delegateInit(VLBundleUnarchiverDelegate* self, SEL, id object) {
  self = ks::sendSuper<VLBundleUnarchiverDelegate*>(&VLBundleUnarchiverDelegate::_obrt_class, self, sel<"init">());
  if (self) self->_object = KSRetain(object);
  return self;
}

void delegateDealloc(VLBundleUnarchiverDelegate* self, SEL _cmd) {
  KSRelease(self->_object);
  ks::sendSuper<void>(&VLBundleUnarchiverDelegate::_obrt_class, self, _cmd);
}

id objectForReference(VLBundleUnarchiverDelegate* self, SEL, id, id reference) {
  if (!reference || !ks::rootFace(reference)->isKindOfClass(KSString::class_())) return nil;
  KSArray* parts = ks::as<KSString>(reference)->componentsSeparatedByString(str<".">());
  id value = self->_object;
  for (uint32_t i = 0; value && i < parts->count(); i++)
    value = ks::rootFace(value)->valueForKey(ks::as<KSString>(parts->objectAtIndex(i)));
  return value;
}

}  // namespace

KS_REGISTER_CATEGORY(VLBundle, VLClasses,
                     {ks::method<compiledClass>("compiledClassWithName:superclass:"),
                      ks::method<scriptedClassPath>("_scriptedClassPathWithName:"),
                      ks::method<loadScriptedClass>("_scriptedClassWithName:pathName:superclassName:"),
                      ks::method<scriptedClass>("scriptedClassWithName:superclassName:"),
                      ks::method<scriptedClassName>("scriptedClassNameFromClassName:"),
                      ks::method<scriptPathName>("scriptPathNameFromScriptedClassName:"),
                      ks::method<initializeObjectFromArchive>("initializeObject:fromArchive:"),
                      ks::method<initializeObjectFromArchiveNamed>("initializeObject:fromArchiveNamed:")});

KS_CLASS_DEFINITION(VLBundleUnarchiverDelegate, KSObject);
KS_REGISTER_CLASS(VLBundleUnarchiverDelegate,
                  {ks::method<delegateInit>("initWithObject:"), ks::method<delegateDealloc>("dealloc"),
                   ks::method<objectForReference>("unarchiver:objectForReference:")},
                  {}, {});
