// The methods of LXSScope, LXSTypedScope and LXSObjectScope. A typed scope
// records the type of a declaration itself rather than switching the
// process-wide setting around it, which declarations on other threads read.
#include "lexorin/LXSScope.h"

#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSModule.h"
#include "lexorin/LXSType.h"
#include "lexorin/_LXSScopeNullValue.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace {

using ks::sel;
using ks::str;

std::atomic<char> TheKeepsVariableTypesFlag{0};

// Made once and never freed; every lookup compares with it.
id nullValue() {
  static id const null = _LXSScopeNullValue::class_()->null();
  return null;
}
id stored(id value) { return value ? value : nullValue(); }

void initialize(Class self, SEL) {
  if (self == &LXSScope::_obrt_class) _OVInitGlobalRetainLock();
}

BOOL keepsVariableTypes(Class, SEL) { return TheKeepsVariableTypesFlag.load(std::memory_order_relaxed) ? YES : NO; }
void setKeepsVariableTypes(Class, SEL, BOOL keeps) {
  TheKeepsVariableTypesFlag.store(keeps ? 1 : 0, std::memory_order_relaxed);
}
BOOL no(Class, SEL) { return NO; }

LXSScope* initWithParentScope(LXSScope* self, SEL, LXSScope* parent) {
  self = ks::sendSuper<LXSScope*>(&LXSScope::_obrt_class, self, sel<"init">());
  if (self) self->_parent = KSRetain(parent);
  return self;
}

LXSScope* initByCopyingScope(LXSScope* self, SEL, LXSScope* other) {
  self = ks::sendSuper<LXSScope*>(&LXSScope::_obrt_class, self, sel<"init">());
  if (!self) return self;
  if (other->_mdict) self->_mdict = other->_mdict->mutableCopyWithZone(self->zone());
  if (other->_variableTypes) self->_variableTypes = other->_variableTypes->mutableCopyWithZone(self->zone());
  return self;
}

id copyWithZone(LXSScope* self, SEL, KSZone* zone) {
  return ks::as<LXSScope>(ks::send<id>(self->isa, sel<"allocWithZone:">(), zone))->initByCopyingScope(self);
}

void dealloc(LXSScope* self, SEL) {
  KSRelease(self->_parent);
  KSRelease(self->_mdict);
  KSRelease(self->_variableTypes);
  ks::sendSuper<void>(&LXSScope::_obrt_class, self, sel<"dealloc">());
}

LXSScope* parentScope(LXSScope* self, SEL) { return self->_parent; }

LXSScope* globalScope(LXSScope* self, SEL) {
  LXSScope* scope = self;
  while (scope->_parent) scope = scope->_parent;
  return scope;
}

KSString* name(LXSScope* self, SEL) { return self->_parent ? str<"Generic">() : str<"Global">(); }
BOOL yes(LXSScope*, SEL) { return YES; }
LXSStatement* currentStatement(LXSScope* self, SEL) { return self->_currentStatement; }
void setCurrentStatement(LXSScope* self, SEL, LXSStatement* statement) { self->_currentStatement = statement; }

KSMutableDictionary* variableTypes(LXSScope* self, SEL) {
  if (!self->_variableTypes) self->_variableTypes = KSMutableDictionary::class_()->allocWithZone(self->zone())->init();
  return self->_variableTypes;
}

KSString* description(LXSScope* self, SEL) {
  KSArray* names = self->_mdict ? self->_mdict->allKeys() : KSArray::class_()->array();
  return ks::format("Self:(%@) Parent:0x%llx", names->componentsJoinedByString(str<", ">()),
                    static_cast<unsigned long long>(ks::pointerBits(self->_parent)));
}

void flushKeyBindings(LXSScope*, SEL) {}

// ---- Variables

id valueForKey(LXSScope* self, SEL, KSString* key) {
  for (LXSScope* scope = self; scope; scope = scope->parentScopeForLookup()) {
    id value = scope->_mdict ? scope->_mdict->objectForKey(key) : nullptr;
    if (value) return value == nullValue() ? nullptr : value;
  }
  KSException::class_()->raise_format(KSInvalidArgumentException, str<"Accessing undeclared variable '%@'">(), key);
  return nullptr;
}

void takeValueForKey(LXSScope* self, SEL, id value, KSString* key) {
  if (!lx::assignDeclaredVariable(self, key, value))
    KSException::class_()->raise_format(KSInvalidArgumentException, str<"Setting undeclared variable '%@'">(), key);
}

BOOL hasKey(LXSScope* self, SEL, KSString* key) {
  for (LXSScope* scope = self; scope; scope = scope->parentScopeForLookup())
    if (scope->_mdict && scope->_mdict->objectForKey(key)) return YES;
  return NO;
}

// The type goes in first, so that a declaration refused for want of a
// type leaves the scope as it was.
void declare(LXSScope* self, KSString* key, LXSType* type, id value, bool recordType) {
  if (self->_mdict && self->_mdict->objectForKey(key))
    KSException::class_()->raise_format(KSInvalidArgumentException, str<"Redefinition of variable '%@'">(), key);
  if (recordType) self->variableTypes()->setObject_forKey(type, key);
  if (!self->_mdict) self->_mdict = KSMutableDictionary::class_()->allocWithZone(self->zone())->init();
  self->_mdict->setObject_forKey(stored(value), key);
}

void declareKey(LXSScope* self, SEL, KSString* key, LXSType* type, id value) {
  declare(self, key, type, value, TheKeepsVariableTypesFlag.load(std::memory_order_relaxed));
}

void typedDeclareKey(LXSScope* self, SEL, KSString* key, LXSType* type, id value) {
  declare(self, key, type, value, true);
}

void undeclareKey(LXSScope* self, SEL, KSString* key) {
  if (self->_mdict) self->_mdict->removeObjectForKey(key);
  if (self->_variableTypes) self->_variableTypes->removeObjectForKey(key);
}

// ---- Object scopes

LXSObjectScope* initWithParentScopeModule(LXSObjectScope* self, SEL, LXSScope* parent, LXSModule* module) {
  self = ks::as<LXSObjectScope>(self->initWithParentScope(parent));
  if (self) self->_mdict = ks::as<KSMutableDictionary>(module->newDictionaryForInstanceVariables());
  return self;
}

_OVMutableKnownKeyDictionary* stateDictionary(LXSObjectScope* self, SEL) {
  return ks::as<_OVMutableKnownKeyDictionary>(self->_mdict);
}

// A name the module does not declare goes to the table's overflow; nil
// leaves the slot as it is.
void objectDeclareKey(LXSObjectScope* self, SEL, KSString* key, LXSType* type, id value) {
  if (TheKeepsVariableTypesFlag.load(std::memory_order_relaxed)) self->variableTypes()->setObject_forKey(type, key);
  if (!value) return;
  if (!self->_mdict) self->_mdict = KSMutableDictionary::class_()->allocWithZone(self->zone())->init();
  self->_mdict->setObject_forKey(value, key);
}

}  // namespace

bool lx::assignDeclaredVariable(LXSScope* self, KSString* key, id value) {
  for (LXSScope* scope = self; scope; scope = scope->parentScopeForLookup()) {
    id old = scope->_mdict ? scope->_mdict->objectForKey(key) : nullptr;
    if (!old) continue;
    if (old != stored(value)) scope->_mdict->setObject_forKey(stored(value), key);
    return true;
  }
  return false;
}

KS_CLASS_DEFINITION(LXSScope, KSObject);
KS_REGISTER_CLASS(LXSScope,
                  {ks::method<initWithParentScope>("initWithParentScope:"),
                   ks::method<initByCopyingScope>("initByCopyingScope:"), ks::method<copyWithZone>("copyWithZone:"),
                   ks::method<dealloc>("dealloc"), ks::method<ov::countedRetain<&LXSScope::_refCount>>("retain"),
                   ks::method<ov::countedRelease<&LXSScope::_refCount>>("release"),
                   ks::method<ov::countedRetainCount<&LXSScope::_refCount>>("retainCount"),
                   ks::method<parentScope>("parentScope"), ks::method<parentScope>("parentScopeForLookup"),
                   ks::method<globalScope>("globalScope"), ks::method<name>("name"), ks::method<yes>("isLexical"),
                   ks::method<currentStatement>("currentStatement"),
                   ks::method<setCurrentStatement>("setCurrentStatement:"),
                   ks::method<variableTypes>("variableTypes"), ks::method<description>("description"),
                   ks::method<flushKeyBindings>("flushKeyBindings"), ks::method<valueForKey>("valueForKey:"),
                   ks::method<takeValueForKey>("takeValue:forKey:"), ks::method<hasKey>("hasKey:"),
                   ks::method<declareKey>("declareKey:type:initialValue:"),
                   ks::method<undeclareKey>("undeclareKey:")},
                  {ks::method<initialize>("initialize"), ks::method<keepsVariableTypes>("keepsVariableTypes"),
                   ks::method<setKeepsVariableTypes>("setKeepsVariableTypes:"),
                   ks::method<no>("accessInstanceVariablesDirectly")});

KS_CLASS_DEFINITION(LXSTypedScope, LXSScope);
KS_REGISTER_CLASS(LXSTypedScope, {ks::method<typedDeclareKey>("declareKey:type:initialValue:")}, {});

KS_CLASS_DEFINITION(LXSObjectScope, LXSScope);
KS_REGISTER_CLASS(LXSObjectScope,
                  {ks::method<initWithParentScopeModule>("initWithParentScope:module:"),
                   ks::method<stateDictionary>("stateDictionary"),
                   ks::method<objectDeclareKey>("declareKey:type:initialValue:")},
                  {});
