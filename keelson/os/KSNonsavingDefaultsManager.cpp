// The in-memory defaults store. Each domain is a mutable dictionary of
// its own; setting a key in a domain that does not exist does nothing, as
// the registry store does.
#include "keelson/os/KSNonsavingDefaultsManager.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

id initWithPath(KSNonsavingDefaultsManager* self, SEL, KSString*) {
  self = ks::sendSuper<KSNonsavingDefaultsManager*>(&KSNonsavingDefaultsManager::_obrt_class, self, sel<"init">());
  if (self) self->_domains = KSMutableDictionary::class_()->alloc()->init();
  return self;
}

KSMutableDictionary* domain(KSNonsavingDefaultsManager* self, KSString* name) {
  return ks::as<KSMutableDictionary>(self->_domains->objectForKey(name));
}

id objectForKey(KSNonsavingDefaultsManager* self, SEL, id key, KSString* name) {
  return domain(self, name)->objectForKey(key);
}
void setObject(KSNonsavingDefaultsManager* self, SEL, id object, id key, KSString* name) {
  domain(self, name)->setObject_forKey(object, key);
}
void removeObject(KSNonsavingDefaultsManager* self, SEL, id key, KSString* name) {
  domain(self, name)->removeObjectForKey(key);
}
id allDomains(KSNonsavingDefaultsManager* self, SEL) { return self->_domains->allKeys(); }
BOOL domainExists(KSNonsavingDefaultsManager* self, SEL, KSString* name) { return domain(self, name) != nil; }
id dictionaryForDomain(KSNonsavingDefaultsManager* self, SEL, KSString* name) { return domain(self, name); }
void setDictionary(KSNonsavingDefaultsManager* self, SEL, KSDictionary* dictionary, KSString* name) {
  KSMutableDictionary* copy = dictionary ? dictionary->mutableCopyWithZone(nullptr)
                                         : KSMutableDictionary::class_()->alloc()->init();
  self->_domains->setObject_forKey(copy, name);
  copy->release();
}
void removeDomain(KSNonsavingDefaultsManager* self, SEL, KSString* name) { self->_domains->removeObjectForKey(name); }
BOOL synchronize(KSNonsavingDefaultsManager*, SEL) { return YES; }

void dealloc(KSNonsavingDefaultsManager* self, SEL) {
  KSRelease(self->_domains);
  ks::sendSuper<void>(&KSNonsavingDefaultsManager::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(KSNonsavingDefaultsManager, KSObject);
KS_REGISTER_CLASS(KSNonsavingDefaultsManager,
                  {
                      ks::method<initWithPath>("initWithPath:"),
                      ks::method<objectForKey>("objectForKey:domain:"),
                      ks::method<setObject>("setObject:forKey:domain:"),
                      ks::method<removeObject>("removeObjectForKey:domain:"),
                      ks::method<allDomains>("allDomains"),
                      ks::method<domainExists>("domainExists:"),
                      ks::method<dictionaryForDomain>("dictionaryForDomain:"),
                      ks::method<setDictionary>("setDictionary:forDomain:"),
                      ks::method<removeDomain>("removeDomain:"),
                      ks::method<synchronize>("synchronize"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&KSNonsavingDefaultsManager::_domains>("_domains")});
