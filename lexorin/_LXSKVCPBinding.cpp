// The cached key-value bindings of script variables. Both read the
// instance's scope from its slot (making it through _scope while the slot
// is empty) and the variable at its index when the scope's table is over
// the binding's key set, else by the variable's key; the scope null value
// reads as nil and stands for a stored nil.
#include "lexorin/_LXSKVCPBinding.h"

#include <atomic>

#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSObject.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSScriptedClass.h"
#include "lexorin/_LXSScopeNullValue.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace {

using ks::sel;

std::atomic<id> TheLXSScopeNullValue{nullptr};

id nullValue() { return TheLXSScopeNullValue.load(std::memory_order_acquire); }

LXSScope* scopeOf(id object) {
  if (LXSScope* scope = lx::existingScope(object)) return scope;
  return ks::send<LXSScope*>(object, sel<"_scope">());
}

// The slot of the binding's variable in the scope's table, or null when
// the table is over another key set.
id* slotOf(LXSScope* scope, _OVMKKDInitializer* keys, uint32_t index) {
  KSMutableDictionary* table = scope ? scope->_mdict : nullptr;
  if (!table || table->isa != _OVMKKDClass) return nullptr;
  auto* known = ks::asUnchecked<_OVMutableKnownKeyDictionary>(table);
  return known->info == keys && index < keys->count ? &ov::valueSlots(known)[index] : nullptr;
}

void getInitialize(Class self, SEL) {
  if (self == &_LXSKVCPGetBinding::_obrt_class)
    TheLXSScopeNullValue.store(_LXSScopeNullValue::class_()->null(), std::memory_order_release);
}

template <class Binding>
Binding* initBinding(Binding* self, _OVMKKDInitializer* keys, uint32_t index) {
  self = ks::sendSuper<Binding*>(&Binding::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_dictInitializer = KSRetain(keys);
  self->_varIndex = index;
  return self;
}

_LXSKVCPGetBinding* getInit(_LXSKVCPGetBinding* self, SEL, _OVMKKDInitializer* keys, uint32_t index) {
  return initBinding(self, keys, index);
}

id getValue(_LXSKVCPGetBinding* self, SEL, id object) {
  LXSScope* scope = scopeOf(object);
  id value;
  if (id* slot = slotOf(scope, self->_dictInitializer, self->_varIndex))
    value = *slot;
  else
    value = self->_dictInitializer->objectForIndex_dictionary(self->_varIndex, scope ? scope->_mdict : nullptr);
  return value == nullValue() ? nullptr : value;
}

template <class Binding>
void bindingDealloc(Binding* self) {
  KSRelease(self->_dictInitializer);
  ks::sendSuper<void>(&Binding::_obrt_class, self, sel<"dealloc">());
}
void getDealloc(_LXSKVCPGetBinding* self, SEL) { bindingDealloc(self); }
void setDealloc(_LXSKVCPSetBinding* self, SEL) { bindingDealloc(self); }

void setInitialize(Class self, SEL) {
  if (self == &_LXSKVCPSetBinding::_obrt_class) ks::send<id>(_LXSKVCPGetBinding::class_(), sel<"self">());
}

_LXSKVCPSetBinding* setInit(_LXSKVCPSetBinding* self, SEL, _OVMKKDInitializer* keys, uint32_t index) {
  TheLXSScopeNullValue.store(_LXSScopeNullValue::class_()->null(), std::memory_order_release);
  return initBinding(self, keys, index);
}

using WillChange = void (*)(id, SEL);

// What willChange runs in objects of cls, found once per class on each
// thread while the runtime's dispatch is unchanged: a component's item is
// set this way at every row of a repetition, and the send's look-up in the
// class's cache costs more than the store.
WillChange willChangeOf(Class cls) {
  thread_local constinit ks::RecentClassAnswers<WillChange, 2> answers;
  return answers(cls, [](Class asked) {
    return reinterpret_cast<WillChange>(class_lookupMethod(asked, sel<"willChange">()));
  });
}

void putValue(_LXSKVCPSetBinding* self, SEL, id value, id object) {
  if (KSObject* target = ks::rootFace(object)) {
    WillChange willChange = willChangeOf(target->isa);
    if (willChange) willChange(object, sel<"willChange">());
    else target->willChange();
  }
  id stored = value ? value : nullValue();
  LXSScope* scope = scopeOf(object);
  if (id* slot = slotOf(scope, self->_dictInitializer, self->_varIndex)) {
    if (*slot == stored) return;
    id old = *slot;
    *slot = KSRetain(stored);
    KSRelease(old);
    return;
  }
  self->_dictInitializer->setObject_forIndex_dictionary(stored, self->_varIndex, scope ? scope->_mdict : nullptr);
}

}  // namespace

KS_CLASS_DEFINITION(_LXSKVCPGetBinding, _OVKVCPGetBinding);
KS_REGISTER_CLASS(_LXSKVCPGetBinding,
                  {ks::method<getInit>("initWithMKKDInitializer:index:"), ks::method<getValue>("getValueFromObject:"),
                   ks::method<getDealloc>("dealloc")},
                  {ks::method<getInitialize>("initialize")},
                  {ks::ivar<&_LXSKVCPGetBinding::_dictInitializer>("_dictInitializer"),
                   ks::ivar<&_LXSKVCPGetBinding::_varIndex>("_varIndex")});
KS_CLASS_DEFINITION(_LXSKVCPSetBinding, _OVKVCPSetBinding);
KS_REGISTER_CLASS(_LXSKVCPSetBinding,
                  {ks::method<setInit>("initWithMKKDInitializer:index:"), ks::method<putValue>("putValue:inObject:"),
                   ks::method<setDealloc>("dealloc")},
                  {ks::method<setInitialize>("initialize")},
                  {ks::ivar<&_LXSKVCPSetBinding::_dictInitializer>("_dictInitializer"),
                   ks::ivar<&_LXSKVCPSetBinding::_varIndex>("_varIndex")});
