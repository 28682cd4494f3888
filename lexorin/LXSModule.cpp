// The defaults of the language-neutral module and the instance-variable
// table every scripted object of a module keeps.
#include "lexorin/LXSModule.h"

#include <atomic>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/_LXSScopeNullValue.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace {

using ks::sel;

std::atomic<bool> LocalKeysLogged{false};

void dealloc(LXSModule* self, SEL) {
  KSRelease(self->className_);
  KSRelease(self->superClassName_);
  KSRelease(self->_instanceDictInitializer);
  ks::sendSuper<void>(&LXSModule::_obrt_class, self, sel<"dealloc">());
}

KSString* className(LXSModule* self, SEL) { return self->className_; }
KSString* superClassName(LXSModule* self, SEL) { return self->superClassName_; }
KSArray* emptyArray(LXSModule*, SEL) { return KSArray::class_()->array(); }
KSDictionary* methods(LXSModule*, SEL) { return KSDictionary::class_()->dictionary(); }
id nothingForKey(LXSModule*, SEL, KSString*) { return nullptr; }
id nothing(LXSModule*, SEL) { return nullptr; }
KSString* noDescription(LXSModule*, SEL, uint32_t) { return nullptr; }
KSString* description(LXSModule* self, SEL) { return self->descriptionWithIndent(0); }

BOOL hasMethodNamed(LXSModule* self, SEL, KSString* name) {
  return self->methods()->objectForKey(name) != nullptr ? YES : NO;
}

KSArray* localKeys(LXSModule* self, SEL) {
  if (!LocalKeysLogged.exchange(true)) ks::log("*** -[LXSModule localKeys] now obsolete; has been replaced by -allKeys");
  return self->allKeys();
}

// Scripted objects of one class may be made on several worker threads at
// once: the first key set published is kept, a loser's is released.
_OVMKKDInitializer* instanceDictionaryInitializer(LXSModule* self, SEL) {
  std::atomic_ref<_OVMKKDInitializer*> slot(self->_instanceDictInitializer);
  if (_OVMKKDInitializer* kept = slot.load(std::memory_order_acquire)) return kept;
  KSArray* keys = self->allKeys()->arrayByAddingObject(ks::str<"self">());
  _OVMKKDInitializer* made = _OVMKKDInitializer::class_()->newWithKeyArray_zone(keys, self->zone());
  _OVMKKDInitializer* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  made->release();
  return expected;
}

_OVMutableKnownKeyDictionary* newDictionaryForInstanceVariables(LXSModule* self, SEL) {
  _OVMKKDInitializer* keys = self->instanceDictionaryInitializer();
  std::vector<id> nulls(keys->count, _LXSScopeNullValue::class_()->null());
  return _OVMutableKnownKeyDictionary::class_()->newWithInitializer_objects_zone(keys, nulls.data(), nullptr);
}

}  // namespace

KS_CLASS_DEFINITION(LXSModule, KSObject);
KS_REGISTER_CLASS(LXSModule,
                  {ks::method<dealloc>("dealloc"), ks::method<className>("className"),
                   ks::method<superClassName>("superClassName"), ks::method<emptyArray>("statements"),
                   ks::method<emptyArray>("categories"), ks::method<emptyArray>("allKeys"),
                   ks::method<methods>("methods"), ks::method<hasMethodNamed>("hasMethodNamed:"),
                   ks::method<localKeys>("localKeys"), ks::method<nothingForKey>("typeForKey:"),
                   ks::method<nothingForKey>("sourceStringForMethod:"),
                   ks::method<nothingForKey>("sourceStringForBodyOfMethod:"),
                   ks::method<nothing>("sourceStringExcludingVariables"),
                   ks::method<noDescription>("descriptionWithIndent:"), ks::method<description>("description"),
                   ks::method<instanceDictionaryInitializer>("instanceDictionaryInitializer"),
                   ks::method<newDictionaryForInstanceVariables>("newDictionaryForInstanceVariables")},
                  {});
