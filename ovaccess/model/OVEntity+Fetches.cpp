// The entity's fetch specifications, loaded from the model's ".fspec" file on
// first use under the lazy-loading lock (an entity that read them from its
// own property list already has them), and the sorted name cache, dropped
// whenever one is added or removed.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovcontrol/OVFetch.h"

namespace {

using ks::sel;

KSMutableDictionary* fetchSpecificationDictionary(OVEntity* self, SEL) {
  if (KSMutableDictionary* loaded = __atomic_load_n(&self->_fetchSpecificationDictionary, __ATOMIC_ACQUIRE))
    return loaded;
  ov::HeldLazyLoadingLock hold;
  if (!self->_fetchSpecificationDictionary) {
    KSMutableDictionary* specs = nullptr;
    if (self->_model && self->_name)
      specs = self->_model->_loadFetchSpecificationDictionaryForEntityNamed(self->_name);
    specs = specs ? ks::as<KSMutableDictionary>(ks::rootFace(specs)->retain())
                  : KSMutableDictionary::class_()->alloc()->initWithCapacity(0);
    __atomic_store_n(&self->_fetchSpecificationDictionary, specs, __ATOMIC_RELEASE);
  }
  return self->_fetchSpecificationDictionary;
}

KSArray* fetchSpecificationNames(OVEntity* self, SEL) {
  if (!self->_fetchSpecificationNames) {
    KSArray* names = self->_fetchSpecificationDictionary_()->allKeys()->sortedArrayUsingSelector(sel<"compare:">());
    self->_fetchSpecificationNames = ks::as<KSArray>(names->retain());
  }
  return self->_fetchSpecificationNames;
}

OVFetchSpecification* fetchSpecificationNamed(OVEntity* self, SEL, KSString* name) {
  return ks::as<OVFetchSpecification>(self->_fetchSpecificationDictionary_()->objectForKey(name));
}

KSArray* allFetchSpecifications(OVEntity* self, SEL) { return self->_fetchSpecificationDictionary_()->allValues(); }

KSString* nameForFetchSpecification(OVEntity* self, SEL, OVFetchSpecification* spec) {
  KSDictionary* specs = self->_fetchSpecificationDictionary_();
  KSArray* names = specs->allKeys();
  for (uint32_t i = 0, n = names->count(); i < n; ++i)
    if (specs->objectForKey(names->objectAtIndex(i)) == spec) return ks::as<KSString>(names->objectAtIndex(i));
  return nullptr;
}

void addFetchSpecification(OVEntity* self, SEL, OVFetchSpecification* spec, KSString* name) {
  KSMutableDictionary* specs = self->_fetchSpecificationDictionary_();
  self->willChange();
  ov::replaceOwned<KSArray>(self->_fetchSpecificationNames, nullptr);
  specs->setObject_forKey(spec, name);
}

void removeFetchSpecificationNamed(OVEntity* self, SEL, KSString* name) {
  KSMutableDictionary* specs = self->_fetchSpecificationDictionary_();
  self->willChange();
  ov::replaceOwned<KSArray>(self->_fetchSpecificationNames, nullptr);
  specs->removeObjectForKey(name);
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, FetchSpecifications,
                     {
                         ks::method<fetchSpecificationDictionary>("_fetchSpecificationDictionary"),
                         ks::method<fetchSpecificationNames>("fetchSpecificationNames"),
                         ks::method<fetchSpecificationNamed>("fetchSpecificationNamed:"),
                         ks::method<allFetchSpecifications>("_allFetchSpecifications"),
                         ks::method<nameForFetchSpecification>("_nameForFetchSpecification:"),
                         ks::method<addFetchSpecification>("addFetchSpecification:withName:"),
                         ks::method<removeFetchSpecificationNamed>("removeFetchSpecificationNamed:"),
                     });
