// KSUserDefaults: the shared instance, initialisation, the merged
// dictionary and every change of a domain. Everything an instance holds is
// read and changed under _KSUserDefaultsLock (recursive; nil until the
// process has threads). Raises happen before the lock is taken or after it
// is given up, and the did-change notification is posted after it is given
// up, so observers may call back into the defaults.
#include "keelson/os/KSUserDefaults.h"

#include <atomic>
#include <cstring>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSDefaultsStore.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSNonsavingDefaultsManager.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/os/KSWindowsRegistryManager.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSArgumentDomain);
KS_DEFINE_CONSTANT_STRING(KSRegistrationDomain);
KS_DEFINE_CONSTANT_STRING(KSGlobalDomain);
KS_DEFINE_CONSTANT_STRING(KSUserDefaultsDidChangeNotification);
}

namespace {

using ks::sel;
using ks::str;

// Process-wide state, under _KSUserDefaultsLock. The shared instance is
// also read before the lock, to skip it once the instance exists.
std::atomic<KSUserDefaults*> standardDefaults{nullptr};
bool creatingStandard = false;
KSMutableArray* defaultArguments = nullptr;  // alternating keys and values
KSArray* nonDefaultArguments = nullptr;

KSUserDefaults* defaultsFace(id object) { return ks::as<KSUserDefaults>(object); }

bool onSearchList(KSUserDefaults* self, KSString* name) { return self->_search && self->_search->containsObject(name); }

bool registrationIsLast(KSUserDefaults* self) {
  return self->_search && ks::rootFace(self->_search->lastObject())->isEqual(KSRegistrationDomain);
}

KSDictionary* volatileDomain(KSUserDefaults* self, KSString* name) {
  return ks::as<KSDictionary>(self->_temp->objectForKey(name));
}

void postChange(KSUserDefaults* self) {
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(KSUserDefaultsDidChangeNotification,
                                                                               self);
}

// The search list merged from its last name to its first, so earlier
// domains win; the registration domain stays out while it is last.
void computeDictRep(KSUserDefaults* self) {
  KSDictionary* merged = nil;
  uint32_t n = self->_search ? self->_search->count() : 0;
  if (n > 0) {
    if (registrationIsLast(self)) n--;
    KSMutableDictionary* building = KSMutableDictionary::class_()->alloc()->initWithCapacity(256);
    ks::AutoreleasePool pool;
    for (uint32_t i = n; i-- > 0;) {
      KSString* name = ks::as<KSString>(self->_search->objectAtIndex(i));
      KSDictionary* domain = volatileDomain(self, name);
      if (!domain) domain = ks::store::dictionaryForDomain(self->_dlplf, name);
      if (domain) building->addEntriesFromDictionary(domain);
    }
    merged = building;
  }
  KSRelease(self->_dictRep);
  self->_dictRep = merged;
}

bool isFrozen(KSUserDefaults* self) { return !ks::rootFace(self->_dictRep)->isKindOfClass(KSMutableDictionary::class_()); }

// The value of a key through the search list; the caller holds the lock.
id lookUp(KSUserDefaults* self, KSString* key) {
  id value = self->_dictRep ? self->_dictRep->objectForKey(key) : nil;
  if (!value && registrationIsLast(self)) value = volatileDomain(self, KSRegistrationDomain)->objectForKey(key);
  return value;
}

KSString* processName() { return KSProcessInfo::class_()->processInfo()->processName(); }

// The command line, parsed once per process; the caller holds the lock.
void parseCommandLineOnce() {
  if (nonDefaultArguments) return;
  KSMutableArray* pairs = KSMutableArray::class_()->alloc()->init();
  KSMutableArray* others = KSMutableArray::class_()->alloc()->init();
  ks::defaults::parseArguments(KSProcessInfo::class_()->processInfo()->arguments(), pairs, others);
  defaultArguments = pairs;
  nonDefaultArguments = others->copy();
  others->release();
}

KSDictionary* argumentDomain() {
  KSMutableDictionary* domain = KSMutableDictionary::class_()->dictionaryWithCapacity(defaultArguments->count() / 2);
  for (uint32_t i = 0; i + 1 < defaultArguments->count(); i += 2)
    domain->setObject_forKey(defaultArguments->objectAtIndex(i + 1), defaultArguments->objectAtIndex(i));
  return domain;
}

// The language the locale environment names, as a language name; nil for
// any language other than French, German and Japanese.
KSString* localeLanguage() {
  const char* locale = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = _KSGetEnvironmentVariable(variable);
    if (locale && *locale) break;
  }
  if (!locale) return nil;
  std::string code(locale, strcspn(locale, "_.@"));
  if (code == "fr") return str<"French">();
  if (code == "de") return str<"German">();
  if (code == "ja") return str<"Japanese">();
  return nil;
}

id arrayOrNil(id value) { return ks::rootFace(value)->isKindOfClass(KSArray::class_()) ? value : nil; }

// Initialisation step by step; see the class comment for the domains.
id initWithUser(KSUserDefaults* self, SEL cmd, KSString*) {
  self = ks::sendSuper<KSUserDefaults*>(&KSUserDefaults::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  ks::AutoreleasePool pool;
  ks::HeldLock lock(_KSUserDefaultsLock);
  parseCommandLineOnce();

  self->_dlplf = ks::store::open(KSWindowsRegistryManager::class_(), str<KS_USER_DEFAULTS_REGISTRY_PATH>());
  if (!self->_dlplf) {
    if (!creatingStandard) {
      self->dealloc();
      return nil;
    }
    self->_dlplf = ks::store::open(KSNonsavingDefaultsManager::class_(), str<"">());
    ks::log("*** Permanent defaults set in the standard user defaults instance will not be saved, and the stored "
            "application domain defaults are not available");
  }
  id store = self->_dlplf;
  self->_temp = KSMutableDictionary::class_()->alloc()->init();
  self->_reserved = ks::as<KSString>(ks::rootFace(processName())->copy());

  BOOL applicationExisted = ks::store::domainExists(store, self->_reserved);
  BOOL globalExisted = ks::store::domainExists(store, KSGlobalDomain);
  KSDictionary* empty = KSDictionary::class_()->dictionary();
  if (!applicationExisted) ks::store::setDictionary(store, empty, self->_reserved);
  if (!globalExisted) ks::store::setDictionary(store, empty, KSGlobalDomain);
  if (!applicationExisted || !globalExisted) ks::store::synchronize(store);

  KSDictionary* arguments = argumentDomain();
  self->_temp->setObject_forKey(arguments, KSArgumentDomain);

  auto* contexts = KSLanguageContext::class_();
  KSMutableDictionary* registration = contexts->languageContextWithName(str<"English">())->_dictionary()->mutableCopy();
  registration->autorelease();

  KSString* languagesKey = str<"KSLanguages">();
  id listed = arrayOrNil(arguments->objectForKey(languagesKey));
  if (!listed && applicationExisted) listed = arrayOrNil(ks::store::objectForKey(store, languagesKey, self->_reserved));
  if (!listed) listed = arrayOrNil(ks::store::objectForKey(store, languagesKey, KSGlobalDomain));
  KSMutableArray* languages = listed ? ks::as<KSArray>(listed)->mutableCopy()->autorelease()
                                     : KSMutableArray::class_()->array();
  KSString* fromLocale = localeLanguage();
  if (fromLocale && !languages->containsObject(fromLocale)) languages->addObject(fromLocale);
  if (!languages->containsObject(str<"English">())) languages->addObject(str<"English">());

  // English always has a context, so a language is always found. A
  // persistent domain of the same name stays in the store: the volatile
  // language domain simply takes its place in the merge.
  for (uint32_t i = 0; i < languages->count(); i++) {
    id name = languages->objectAtIndex(i);
    if (!ks::rootFace(name)->isKindOfClass(KSString::class_())) continue;
    KSLanguageContext* context = contexts->languageContextWithName(ks::as<KSString>(name));
    if (!context) {
      if (fromLocale && fromLocale->isEqualToString(ks::as<KSString>(name)))
        ks::log("%@: no language file for %@, the language of the locale", _KSMethodExceptionProem(self, cmd), name);
      continue;
    }
    self->_temp->setObject_forKey(context->_dictionary(), name);
    registration->setObject_forKey(name, str<"KSLanguageDomainName">());
    registration->setObject_forKey(languages->copy()->autorelease(), languagesKey);
    break;
  }
  if (!registration->objectForKey(str<"KSInterfaceStyle">()))
    registration->setObject_forKey(str<"windows">(), str<"KSInterfaceStyle">());
  self->_temp->setObject_forKey(registration, KSRegistrationDomain);
  return self;
}

id init(KSUserDefaults* self, SEL) { return self->initWithUser(nil); }

void dealloc(KSUserDefaults* self, SEL) {
  KSRelease(self->_dictRep);
  KSRelease(self->_search);
  KSRelease(self->_dlplf);
  KSRelease(self->_temp);
  KSRelease(self->_reserved);
  ks::sendSuper<void>(&KSUserDefaults::_obrt_class, self, sel<"dealloc">());
}

// ---- The shared instance.

id standardUserDefaults(Class self, SEL) {
  if (KSUserDefaults* made = standardDefaults.load(std::memory_order_acquire)) return made;
  ks::HeldLock lock(_KSUserDefaultsLock);
  if (KSUserDefaults* made = standardDefaults.load(std::memory_order_relaxed)) return made;
  struct Creating {
    Creating() { creatingStandard = true; }
    ~Creating() { creatingStandard = false; }
  };
  KSUserDefaults* made;
  {
    Creating creating;
    made = defaultsFace(ks::send<id>(ks::send<id>(self, sel<"alloc">()), sel<"init">()));
  }
  if (!made) return nil;
  KSString* language = ks::as<KSString>(volatileDomain(made, KSRegistrationDomain)->objectForKey(
      str<"KSLanguageDomainName">()));
  made->setSearchList(KSArray::class_()->arrayWithObjects(KSArgumentDomain, made->_reserved, KSGlobalDomain, language,
                                                          KSRegistrationDomain));
  standardDefaults.store(made, std::memory_order_release);
  return made;
}

void setStandardUserDefaults(Class, SEL, KSUserDefaults* defaults) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  KSRetain(defaults);
  KSRelease(standardDefaults.exchange(defaults));
}

void resetStandardUserDefaults(Class, SEL) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  KSRelease(standardDefaults.exchange(nullptr));
}

id nonUserDefaultsArguments(Class, SEL) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  return nonDefaultArguments;
}

// ---- Lookups.

id objectForKey(KSUserDefaults* self, SEL, KSString* key) {
  id value;
  {
    ks::HeldLock lock(_KSUserDefaultsLock);
    value = KSRetain(lookUp(self, key));
  }
  return KSAutorelease(value);
}

void checkDomainName(KSUserDefaults* self, SEL cmd, KSString* domain) {
  if (!domain || domain->length() == 0)
    ks::raise(KSInvalidArgumentException, "%@: domain name cannot be nil or empty", _KSMethodExceptionProem(self, cmd));
}

void checkPropertyList(KSUserDefaults* self, SEL cmd, id value) {
  if (!ks::defaults::isPropertyList(value))
    ks::raise(KSInvalidArgumentException, "%@: attempt to insert non-property list value '%@'",
              _KSMethodExceptionProem(self, cmd), value);
}

id objectForKeyInDomain(KSUserDefaults* self, SEL cmd, KSString* key, KSString* domain) {
  checkDomainName(self, cmd, domain);
  id value;
  {
    ks::HeldLock lock(_KSUserDefaultsLock);
    value = KSRetain(ks::store::objectForKey(self->_dlplf, key, domain));
  }
  return KSAutorelease(value);
}

KSDictionary* dictionaryRepresentation(KSUserDefaults* self, SEL) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  if (!self->_dictRep || isFrozen(self)) return self->_dictRep;
  KSMutableDictionary* complete;
  if (registrationIsLast(self)) {
    complete = volatileDomain(self, KSRegistrationDomain)->mutableCopy();
    complete->addEntriesFromDictionary(self->_dictRep);
  } else {
    complete = ks::as<KSMutableDictionary>(KSRetain(self->_dictRep));
  }
  KSRelease(self->_dictRep);
  self->_dictRep = complete->copy();
  complete->release();
  return self->_dictRep;
}

id searchList(KSUserDefaults* self, SEL) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  return self->_search ? self->_search->copy()->autorelease() : KSArray::class_()->array();
}

void setSearchList(KSUserDefaults* self, SEL, KSArray* names) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  KSArray* copy = names ? names->copy() : nil;
  KSRelease(self->_search);
  self->_search = copy;
  computeDictRep(self);
}

id volatileDomainNames(KSUserDefaults* self, SEL) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  return self->_temp->allKeys();
}

id volatileDomainForName(KSUserDefaults* self, SEL, KSString* name) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  return volatileDomain(self, name)->copy()->autorelease();
}

id persistentDomainNames(KSUserDefaults* self, SEL) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  return ks::store::allDomains(self->_dlplf);
}

id persistentDomainForName(KSUserDefaults* self, SEL, KSString* name) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  return ks::store::dictionaryForDomain(self->_dlplf, name)->copy()->autorelease();
}

// ---- Changes. Each one rebuilds the merged dictionary and posts the
// notification only when it touches a domain of the search list.

void setObjectInDomain(KSUserDefaults* self, id object, KSString* key, KSString* domain) {
  bool listed;
  {
    ks::HeldLock lock(_KSUserDefaultsLock);
    ks::store::setObject(self->_dlplf, object, key, domain);
    listed = onSearchList(self, domain);
    if (listed) computeDictRep(self);
  }
  if (listed) postChange(self);
}

void setObjectForKey(KSUserDefaults* self, SEL cmd, id object, KSString* key) {
  checkPropertyList(self, cmd, object);
  setObjectInDomain(self, object, key, self->_reserved);
}

void setObjectForKeyInDomain(KSUserDefaults* self, SEL cmd, id object, KSString* key, KSString* domain) {
  checkDomainName(self, cmd, domain);
  checkPropertyList(self, cmd, object);
  setObjectInDomain(self, object, key, domain);
}

// Only a key the merged dictionary holds is removed, and only while the
// application domain is searched.
void removeObjectForKey(KSUserDefaults* self, SEL, KSString* key) {
  bool removed = false;
  {
    ks::HeldLock lock(_KSUserDefaultsLock);
    if (onSearchList(self, self->_reserved) && self->_dictRep && self->_dictRep->objectForKey(key)) {
      ks::store::removeObject(self->_dlplf, key, self->_reserved);
      computeDictRep(self);
      removed = true;
    }
  }
  if (removed) postChange(self);
}

void removeObjectForKeyInDomain(KSUserDefaults* self, SEL cmd, KSString* key, KSString* domain) {
  checkDomainName(self, cmd, domain);
  bool listed;
  {
    ks::HeldLock lock(_KSUserDefaultsLock);
    ks::store::removeObject(self->_dlplf, key, domain);
    listed = onSearchList(self, domain);
    if (listed) computeDictRep(self);
  }
  if (listed) postChange(self);
}

void registerDefaults(KSUserDefaults* self, SEL, KSDictionary* defaults) {
  if (!defaults || defaults->count() == 0) return;
  bool listed;
  {
    ks::HeldLock lock(_KSUserDefaultsLock);
    // The registration domain is handed out only as copies, so one made
    // mutable here grows in place: frameworks register many times at start.
    KSDictionary* old = volatileDomain(self, KSRegistrationDomain);
    if (old && ks::rootFace(old)->isKindOfClass(KSMutableDictionary::class_())) {
      ks::as<KSMutableDictionary>(old)->addEntriesFromDictionary(defaults);
    } else {
      KSMutableDictionary* merged = old ? old->mutableCopy() : KSMutableDictionary::class_()->alloc()->init();
      merged->addEntriesFromDictionary(defaults);
      self->_temp->setObject_forKey(merged, KSRegistrationDomain);
      merged->release();
    }
    listed = onSearchList(self, KSRegistrationDomain);
    if (listed && !registrationIsLast(self)) computeDictRep(self);
  }
  if (listed) postChange(self);
}

void setVolatileDomain(KSUserDefaults* self, SEL cmd, KSDictionary* domain, KSString* name) {
  bool listed;
  {
    ks::HeldLock lock(_KSUserDefaultsLock);
    if (ks::store::domainExists(self->_dlplf, name)) {
      lock.unlock();
      ks::raise(KSInvalidArgumentException, "%@: cannot create volatile domain %@. Persistent domain %@ already exists.",
                _KSMethodExceptionProem(self, cmd), name, name);
    }
    KSDictionary* copy = domain->copy();
    self->_temp->setObject_forKey(copy, name);
    copy->release();
    listed = onSearchList(self, name);
    bool liveRegistration = name->isEqualToString(KSRegistrationDomain) && registrationIsLast(self);
    if (listed && !liveRegistration) computeDictRep(self);
  }
  if (listed) postChange(self);
}

void removeVolatileDomain(KSUserDefaults* self, SEL, KSString* name) {
  bool listed;
  {
    ks::HeldLock lock(_KSUserDefaultsLock);
    if (!volatileDomain(self, name)) return;
    self->_temp->removeObjectForKey(name);
    listed = onSearchList(self, name);
    if (listed) computeDictRep(self);
  }
  if (listed) postChange(self);
}

void setPersistentDomain(KSUserDefaults* self, SEL cmd, KSDictionary* domain, KSString* name) {
  bool listed;
  {
    ks::HeldLock lock(_KSUserDefaultsLock);
    if (name->isEqualToString(KSArgumentDomain) || name->isEqualToString(KSRegistrationDomain) ||
        volatileDomain(self, name)) {
      lock.unlock();
      ks::raise(KSInvalidArgumentException, "%@: cannot create persistent domain %@. Volatile domain %@ already exists.",
                _KSMethodExceptionProem(self, cmd), name, name);
    }
    ks::store::setDictionary(self->_dlplf, domain, name);
    listed = onSearchList(self, name);
    if (listed) computeDictRep(self);
  }
  if (listed) postChange(self);
}

void removePersistentDomain(KSUserDefaults* self, SEL, KSString* name) {
  bool listed;
  {
    ks::HeldLock lock(_KSUserDefaultsLock);
    if (!ks::store::domainExists(self->_dlplf, name)) return;
    ks::store::removeDomain(self->_dlplf, name);
    listed = onSearchList(self, name);
    if (listed) computeDictRep(self);
  }
  if (listed) postChange(self);
}

BOOL synchronize(KSUserDefaults* self, SEL) {
  ks::HeldLock lock(_KSUserDefaultsLock);
  ks::store::synchronize(self->_dlplf);
  computeDictRep(self);
  return YES;
}

}  // namespace

KS_CLASS_DEFINITION(KSUserDefaults, KSObject);
KS_REGISTER_CLASS(KSUserDefaults,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithUser>("initWithUser:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<objectForKey>("objectForKey:"),
                      ks::method<setObjectForKey>("setObject:forKey:"),
                      ks::method<removeObjectForKey>("removeObjectForKey:"),
                      ks::method<objectForKeyInDomain>("objectForKey:inDomain:"),
                      ks::method<setObjectForKeyInDomain>("setObject:forKey:inDomain:"),
                      ks::method<removeObjectForKeyInDomain>("removeObjectForKey:inDomain:"),
                      ks::method<dictionaryRepresentation>("dictionaryRepresentation"),
                      ks::method<searchList>("searchList"),
                      ks::method<setSearchList>("setSearchList:"),
                      ks::method<registerDefaults>("registerDefaults:"),
                      ks::method<volatileDomainNames>("volatileDomainNames"),
                      ks::method<volatileDomainForName>("volatileDomainForName:"),
                      ks::method<setVolatileDomain>("setVolatileDomain:forName:"),
                      ks::method<removeVolatileDomain>("removeVolatileDomainForName:"),
                      ks::method<persistentDomainNames>("persistentDomainNames"),
                      ks::method<persistentDomainForName>("persistentDomainForName:"),
                      ks::method<setPersistentDomain>("setPersistentDomain:forName:"),
                      ks::method<removePersistentDomain>("removePersistentDomainForName:"),
                      ks::method<synchronize>("synchronize"),
                  },
                  {
                      ks::method<standardUserDefaults>("standardUserDefaults"),
                      ks::method<setStandardUserDefaults>("setStandardUserDefaults:"),
                      ks::method<resetStandardUserDefaults>("resetStandardUserDefaults"),
                      ks::method<nonUserDefaultsArguments>("nonUserDefaultsArguments"),
                  },
                  {
                      ks::ivar<&KSUserDefaults::_dlplf>("_dlplf"),
                      ks::ivar<&KSUserDefaults::_search>("_search"),
                      ks::ivar<&KSUserDefaults::_temp>("_temp"),
                      ks::ivar<&KSUserDefaults::_dictRep>("_dictRep"),
                      ks::ivar<&KSUserDefaults::_reserved>("_reserved"),
                  });
