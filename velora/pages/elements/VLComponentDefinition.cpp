// The methods of VLComponentDefinition and the creation hand-over. The
// creation lock is held from the moment a definition sets the two
// per-thread globals until VLComponent's init has taken them, and a level
// count per thread lets every path give up only what it took.
#include "velora/pages/elements/VLComponentDefinition.h"

#include <atomic>
#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/VLComponentReference.h"
#include "velora/pages/elements/VLScriptedClass.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLBundle.h"
#include "velora/server/VLContext.h"

thread_local KSString* VLGlobalComponentName = nil;
thread_local VLContext* VLGlobalContext = nil;
thread_local VLComponentDefinition* VLGlobalComponentDefinition = nil;
KSRecursiveLock* VLComponentInitLock = nil;

namespace {

using ks::sel;
using ks::str;
using Definition = VLComponentDefinition;

thread_local int initLockLevel = 0;

VLApplication* application() { return ks::as<VLApplication>(VLApp); }

// A definition is shared by the requests of every worker thread and takes
// no lock: its flags and its class are read and written atomically.
template <class T>
T load(T* field) {
  return __atomic_load_n(field, __ATOMIC_ACQUIRE);
}
template <class T>
void store(T* field, T value) {
  __atomic_store_n(field, value, __ATOMIC_RELEASE);
}

// The live definitions a cache reset has to ask: those not caching, and
// those of a subclass, whose class may answer otherwise. It follows every
// change of the flag, so a reset finding none asks nothing, whatever ran
// before it.
std::atomic<int> askedAtReset{0};

void setCaching(Definition* self, BOOL flag) {
  flag = flag ? YES : NO;
  BOOL was = __atomic_exchange_n(&self->_caching, flag, __ATOMIC_ACQ_REL);
  if (was != flag && self->_countedAtReset) askedAtReset.fetch_add(flag ? -1 : 1, std::memory_order_acq_rel);
}

void initialize(Class self, SEL) {
  if (self != Definition::class_()) return;
  VLApplication* app = application();
  if (app && app->adaptorsDispatchRequestsConcurrently())
    VLComponentInitLock = KSRecursiveLock::class_()->alloc()->init();
}

Definition* initDefinition(Definition* self, SEL, KSString* name, KSString* path, KSString* baseURL,
                           KSString* framework) {
  self = ks::sendSuper<Definition*>(&Definition::_obrt_class, self, sel<"init">());
  if (!self) return self;
  // Counted from here, not caching until the flag is set below.
  self->_madeAsSubclass = self->isa != Definition::class_();
  self->_countedAtReset = YES;
  askedAtReset.fetch_add(self->_madeAsSubclass ? 2 : 1, std::memory_order_acq_rel);
  KS_DURING
    if (!name) ks::raise(KSInvalidArgumentException, "<VLComponentDefinition>: No name was provided.");
    self->_name = ks::as<KSString>(name->copy());
    self->_templateName = ks::as<KSString>(name->lastPathComponent()->copy());
    self->_frameworkName = ks::as<KSString>(framework ? framework->copy() : nil);
    KS_DURING
      self->_bundle = VLBundle::class_()->alloc()->initWithPath_baseURL(path, baseURL);
    KS_HANDLER
      ks::raise(KSInvalidArgumentException, "<VLComponentDefinition>: Bundle could not be created for path '%@':\n%@.",
                path, localException->description());
    KS_ENDHANDLER
    VLApplication* app = application();
    setCaching(self, app ? app->isCachingEnabled() : YES);
    store(&self->_isAwake, BOOL(NO));
  KS_HANDLER
    self->release();
    ks::raiseReason(localException->name(),
                    ks::format("<VLComponentDefinition>: Cannot initialize because:\n%@", localException->description()));
  KS_ENDHANDLER
  return self;
}

void dealloc(Definition* self, SEL) {
  if (self->_countedAtReset) {
    int counted = (load(&self->_caching) ? 0 : 1) + (self->_madeAsSubclass ? 1 : 0);
    askedAtReset.fetch_sub(counted, std::memory_order_acq_rel);
  }
  KSRelease(self->_name);
  KSRelease(self->_bundle);
  KSRelease(self->_observers);
  KSRelease(self->_frameworkName);
  KSRelease(self->_templateName);
  if (self->_componentClass) ks::rootFace(ks::classAsObject(self->_componentClass))->release();
  ks::sendSuper<void>(&Definition::_obrt_class, self, sel<"dealloc">());
}

void awake(Definition* self, SEL) {
  if (__atomic_exchange_n(&self->_isAwake, BOOL(YES), __ATOMIC_ACQ_REL)) return;
  if (load(&self->_caching)) return;
  self->_clearCache();
  self->componentClass();
}

void sleepDefinition(Definition* self, SEL) { store(&self->_isAwake, BOOL(NO)); }

KSString* description(Definition* self, SEL) {
  return ks::format("<%@: 0x%x name=%@ bundle=0x%x>", KSStringFromClass(self->isa), static_cast<const void*>(self),
                    self->_name, static_cast<const void*>(self->_bundle));
}

KSString* name(Definition* self, SEL) { return self->_name; }
KSString* frameworkName(Definition* self, SEL) { return self->_frameworkName; }
KSString* path(Definition* self, SEL) { return self->_bundle->path(); }
KSString* baseURL(Definition* self, SEL) { return self->_bundle->baseURL(); }
void setCachingEnabled(Definition* self, SEL, BOOL flag) { setCaching(self, flag); }
BOOL isCachingEnabled(Definition* self, SEL) { return load(&self->_caching); }

// A scripted class stays marked as one: it is registered under the
// template's name, so looked up by name it would pass for a compiled class
// and its script would never be read again.
void clearCache(Definition* self, SEL) {
  if (load(&self->_isScriptedClass)) {
    Class made = __atomic_exchange_n(&self->_componentClass, Class(nil), __ATOMIC_ACQ_REL);
    if (made) ks::rootFace(ks::classAsObject(made))->release();
  }
  self->_bundle->clearCache();
}

KSString* pathForResource(Definition* self, SEL, KSString* name, KSString* type, KSArray* languages) {
  return self->_bundle->pathForResourceNamed_ofType_languages(name, type, languages);
}
KSString* urlForResource(Definition* self, SEL, KSString* name, KSString* type, KSArray* languages,
                         VLRequest* request) {
  return self->_bundle->urlForResourceNamed_ofType_languages_request(name, type, languages, request);
}
KSString* stringForKey(Definition* self, SEL, KSString* key, KSString* table, KSString* value, KSArray* languages) {
  return self->_bundle->stringForKey_inTableNamed_withDefaultValue_languages(key, table, value, languages);
}
VLElement* templateWithName(Definition* self, SEL, KSString* name, KSArray* languages) {
  return ks::as<VLElement>(self->_bundle->templateNamed_languages(name, languages));
}

VLElement* componentReference(Definition* self, SEL, KSDictionary* associations, VLElement* contents) {
  VLComponentReference* made = VLComponentReference::class_()->alloc()->initWithName_associations_template(
      self->_name, associations, contents);
  return KSAutorelease(made);
}

Class findComponentClass(Definition* self, SEL) {
  Class component = VLComponent::class_();
  if (!load(&self->_isScriptedClass)) {
    Class named = KSClassFromString(self->_templateName);
    if (named && velora::inheritsFrom(named, component)) return named;
  }
  Class made = VLScriptedClass::class_()->_scriptedClassWithName_superclassName_inFramework(
      self->_templateName, str<"VLComponent">(), self->_frameworkName);
  if (made) {
    store(&self->_isScriptedClass, BOOL(YES));
    return made;
  }
  return component;
}

Class componentClass(Definition* self, SEL) {
  if (Class kept = load(&self->_componentClass)) return kept;
  Class found = ks::send<Class>(self, sel<"_componentClass">());
  if (!found) return nil;
  ks::rootFace(ks::classAsObject(found))->retain();
  Class expected = nil;
  // Two threads finding it at once keep the first answer.
  if (__atomic_compare_exchange_n(&self->_componentClass, &expected, found, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE))
    return found;
  ks::rootFace(ks::classAsObject(found))->release();
  return expected;
}

VLComponent* componentInstance(Definition* self, SEL, VLContext* context) {
  Class cls = self->componentClass();
  if (!context) ks::raise(KSGenericException, "Attempt to create component instance without a VLContext object.");
  _VLComponentInitLock();
  VLGlobalComponentName = self->_name;
  VLGlobalContext = context;
  VLGlobalComponentDefinition = self;
  id made = ks::send<id>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()), sel<"init">());
  VLComponent* component = ks::as<VLComponent>(KSAutorelease(made));
  if (!component || !component->_context) {
    VLGlobalComponentName = nil;
    VLGlobalContext = nil;
    VLGlobalComponentDefinition = nil;
    _VLComponentInitUnlock();
    ks::raise(KSGenericException,
              "Component named \"%@\" was improperly initialized.  It appears that the -init method of this "
              "component did not call [super init].",
              self->_name);
  }
  return component;
}

void finishInitializing(Definition* self, SEL, VLComponent* component) {
  KSDictionary* archive = self->_bundle->archiveNamed(self->_templateName);
  if (!archive) return;
  KS_DURING
    self->_bundle->initializeObject_fromArchive(reinterpret_cast<id>(component), archive);  // a component is an object
  KS_HANDLER
    ks::raise(KSGenericException, "Errors initializing component '%@' from archive file:\n%@", self->_name,
              localException->description());
  KS_ENDHANDLER
}

void classRegisterObserver(Class, SEL, id observer) {
  VLApplication* app = application();
  if (!app || !ks::rootFace(reinterpret_cast<id>(app))->respondsToSelector(sel<"context">())) return;
  // The application's context access warns or raises outside the earlier
  // release's handling; asked as that release, it answers quietly.
  auto meta = VLApplication::class_();
  BOOL earlier = meta->_requiresVLF35RequestHandling();
  meta->_setRequiresVLF35RequestHandling(YES);
  VLContext* context = nil;
  KS_DURING
    context = ks::send<VLContext*>(app, sel<"context">());
  KS_HANDLER
    meta->_setRequiresVLF35RequestHandling(earlier);
    ks::raiseReason(localException->name(), localException->reason());
  KS_ENDHANDLER
  meta->_setRequiresVLF35RequestHandling(earlier);
  KSString* current = ks::send<KSString*>(context ? reinterpret_cast<id>(context->component()) : nil, sel<"name">());
  if (!current) return;
  id definition = app->_componentDefinitionWithName_languages(current, context->_languages());
  ks::send<void>(definition, sel<"_registerObserver:">(), observer);
}

// Observers register while worker threads wake components of the same
// definition; registrations are rare, so one lock serves every definition.
std::mutex observersLock;

void registerObserver(Definition* self, SEL, id observer) {
  if (!observer) return;
  std::lock_guard<std::mutex> hold(observersLock);
  if (!self->_observers) self->_observers = KSMutableArray::class_()->alloc()->init();
  self->_observers->addObject(observer);
}

void observerHook(Definition*, SEL, VLComponent*) {}

// Observers are told from a copy, so one that registers another while it is
// told neither deadlocks nor changes the list being walked.
void tellObservers(Definition* self, SEL message, VLComponent* component) {
  KSArray* observers = nil;
  {
    std::lock_guard<std::mutex> hold(observersLock);
    if (self->_observers) observers = KSArray::class_()->arrayWithArray(self->_observers);
  }
  for (uint32_t i = 0; observers && i < observers->count(); i++) {
    id observer = observers->objectAtIndex(i);
    if (ks::rootFace(observer)->respondsToSelector(message)) ks::send<void>(observer, message, component);
  }
}

void awakeObservers(Definition* self, SEL, VLComponent* component) {
  tellObservers(self, sel<"_awakeForComponent:">(), component);
}
void notifyDying(Definition* self, SEL, VLComponent* component) {
  tellObservers(self, sel<"_deallocForComponent:">(), component);
}

}  // namespace

extern "C" void _VLComponentInitLock(void) {
  if (VLComponentInitLock) VLComponentInitLock->lock();
  initLockLevel++;
}

extern "C" void _VLComponentInitUnlock(void) {
  if (initLockLevel == 0) return;
  initLockLevel--;
  if (VLComponentInitLock) VLComponentInitLock->unlock();
}

namespace velora {
// Whether the class answers the caching flag with the methods here, which
// keep the count.
static ks::KeptClassCheck cachingAsHere;

bool definitionsAskedAtReset() {
  if (askedAtReset.load(std::memory_order_acquire) != 0) return true;
  Class cls = Definition::class_();
  return !cachingAsHere([cls] {
    return ks::answersWith(cls, {{sel<"isCachingEnabled">(), reinterpret_cast<IMP>(&isCachingEnabled)},
                                 {sel<"setCachingEnabled:">(), reinterpret_cast<IMP>(&setCachingEnabled)}});
  });
}
}  // namespace velora

KS_CLASS_DEFINITION(VLComponentDefinition, KSObject);
KS_REGISTER_CLASS(VLComponentDefinition,
                  {ks::method<dealloc>("dealloc"),
                   ks::method<initDefinition>("initWithName:path:baseURL:frameworkName:"),
                   ks::method<awake>("awake"), ks::method<sleepDefinition>("sleep"),
                   ks::method<description>("description"),
                   ks::method<name>("name"), ks::method<frameworkName>("frameworkName"), ks::method<path>("path"),
                   ks::method<baseURL>("baseURL"), ks::method<setCachingEnabled>("setCachingEnabled:"),
                   ks::method<isCachingEnabled>("isCachingEnabled"), ks::method<clearCache>("_clearCache"),
                   ks::method<pathForResource>("pathForResourceNamed:ofType:languages:"),
                   ks::method<urlForResource>("urlForResourceNamed:ofType:languages:request:"),
                   ks::method<stringForKey>("stringForKey:inTableNamed:withDefaultValue:languages:"),
                   ks::method<templateWithName>("templateWithName:languages:"),
                   ks::method<componentReference>("componentReferenceWithAssociations:template:"),
                   ks::method<findComponentClass>("_componentClass"), ks::method<componentClass>("componentClass"),
                   ks::method<componentInstance>("componentInstanceInContext:"),
                   ks::method<finishInitializing>("_finishInitializingComponent:"),
                   ks::method<registerObserver>("_registerObserver:"),
                   ks::method<observerHook>("_awakeForComponent:"), ks::method<observerHook>("_deallocForComponent:"),
                   ks::method<awakeObservers>("_awakeObserversForComponent:"),
                   ks::method<notifyDying>("_notifyObserversForDyingComponent:")},
                  {ks::method<initialize>("initialize"), ks::method<classRegisterObserver>("_registerObserver:")},
                  {});
