// VLComponentDefinition: one named component as it lies on disk and in the
// runtime: its directory (a VLBundle), its parsed templates and settings,
// and the class that implements it. The application keeps one per name and
// languages and makes every page and subcomponent through it.
//
//   VLComponentDefinition* d = ks::as<VLComponentDefinition>(app->_componentDefinitionWithName_languages(name, nil));
//   VLComponent* page = d->componentInstanceInContext(context);   // autoreleased, not yet awake
//
// The implementing class is the compiled VLComponent subclass named like
// the template name (the name's last path component), else a class the
// scripted classes make of a script of that name, else VLComponent itself.
// With caching off, waking the definition (once per request) drops the
// bundle's caches and a scripted class, so they are read again.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSRecursiveLock;
struct VLBundle;
struct VLComponent;
struct VLContext;
struct VLElement;
struct VLRequest;

struct VLComponentDefinition : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Adds observer to the definition of the component current in the
    // application's context, when there is one.
    void _registerObserver(id observer) { ks::send<void>(this, ks::sel<"_registerObserver:">(), observer); }
  };
  KS_CLASS_FACE(VLComponentDefinition)

  KSString* _name;
  VLBundle* _bundle;
  KSMutableArray* _observers;
  KSString* _frameworkName;
  KSString* _templateName;
  Class _componentClass;
  BOOL _isScriptedClass;
  BOOL _caching;
  BOOL _isAwake;
  BOOL _countedAtReset;   // counted among the definitions a cache reset asks
  BOOL _madeAsSubclass;   // of a subclass, which a cache reset always asks

  VLComponentDefinition* initWithName_path_baseURL_frameworkName(KSString* name, KSString* path, KSString* baseURL,
                                                                 KSString* framework) {
    return ks::send<VLComponentDefinition*>(this, ks::sel<"initWithName:path:baseURL:frameworkName:">(), name, path,
                                            baseURL, framework);
  }
  void awake() { ks::send<void>(this, ks::sel<"awake">()); }
  void sleep() { ks::send<void>(this, ks::sel<"sleep">()); }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSString* frameworkName() { return ks::send<KSString*>(this, ks::sel<"frameworkName">()); }
  KSString* path() { return ks::send<KSString*>(this, ks::sel<"path">()); }
  KSString* baseURL() { return ks::send<KSString*>(this, ks::sel<"baseURL">()); }
  void setCachingEnabled(BOOL flag) { ks::send<void>(this, ks::sel<"setCachingEnabled:">(), flag); }
  BOOL isCachingEnabled() { return ks::send<BOOL>(this, ks::sel<"isCachingEnabled">()); }
  void _clearCache() { ks::send<void>(this, ks::sel<"_clearCache">()); }
  KSString* pathForResourceNamed_ofType_languages(KSString* name, KSString* type, KSArray* languages) {
    return ks::send<KSString*>(this, ks::sel<"pathForResourceNamed:ofType:languages:">(), name, type, languages);
  }
  KSString* urlForResourceNamed_ofType_languages_request(KSString* name, KSString* type, KSArray* languages,
                                                        VLRequest* request) {
    return ks::send<KSString*>(this, ks::sel<"urlForResourceNamed:ofType:languages:request:">(), name, type,
                               languages, request);
  }
  KSString* stringForKey_inTableNamed_withDefaultValue_languages(KSString* key, KSString* table, KSString* value,
                                                                KSArray* languages) {
    return ks::send<KSString*>(this, ks::sel<"stringForKey:inTableNamed:withDefaultValue:languages:">(), key, table,
                               value, languages);
  }
  VLElement* templateWithName_languages(KSString* name, KSArray* languages) {
    return ks::send<VLElement*>(this, ks::sel<"templateWithName:languages:">(), name, languages);
  }
  // A new autoreleased VLComponentReference of this component.
  VLElement* componentReferenceWithAssociations_template(KSDictionary* associations, VLElement* contents) {
    return ks::send<VLElement*>(this, ks::sel<"componentReferenceWithAssociations:template:">(), associations,
                                contents);
  }
  Class componentClass() { return ks::send<Class>(this, ks::sel<"componentClass">()); }
  // A new autoreleased instance named after the definition; raises for a
  // nil context (before any lock is taken) and for a class whose init does
  // not run VLComponent's.
  VLComponent* componentInstanceInContext(VLContext* context) {
    return ks::send<VLComponent*>(this, ks::sel<"componentInstanceInContext:">(), context);
  }
  void _finishInitializingComponent(VLComponent* component) {
    ks::send<void>(this, ks::sel<"_finishInitializingComponent:">(), component);
  }
  void _registerObserver(id observer) { ks::send<void>(this, ks::sel<"_registerObserver:">(), observer); }
  void _awakeObserversForComponent(VLComponent* component) {
    ks::send<void>(this, ks::sel<"_awakeObserversForComponent:">(), component);
  }
  void _notifyObserversForDyingComponent(VLComponent* component) {
    ks::send<void>(this, ks::sel<"_notifyObserversForDyingComponent:">(), component);
  }
};

// The hand-over from a definition to VLComponent's init: the name and the
// context of the instance being made, and the definition itself (which its
// caller holds while the instance is made), so that init need not look it
// up again under the application's lock. They are per thread, and still set
// and read while the creation lock is held; init takes them over (and
// clears them), so a component made later without a definition never sees
// a stale name, and takes the definition only when it is the one whose name
// was handed over.
extern thread_local KSString* VLGlobalComponentName;
extern thread_local VLContext* VLGlobalContext;
extern thread_local VLComponentDefinition* VLGlobalComponentDefinition;

extern "C" {
// Made by the class's +initialize only when the application's adaptors
// dispatch requests concurrently; nil otherwise, and then locking does nothing.
extern KSRecursiveLock* VLComponentInitLock;
// Takes and gives up the creation lock; the unlock gives up only a level
// this thread took, so a path that finds it already given up is safe.
void _VLComponentInitLock(void);
void _VLComponentInitUnlock(void);
}
