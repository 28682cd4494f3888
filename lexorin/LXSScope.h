// LXSScope, the variables of the evaluator: names to values, with a parent
// that lookup and assignment continue in. A scope keeps its variables in
// slots, in the order they were declared: a scope holds a handful, and a
// slot is read and written in place where a dictionary would hash and
// retain its key at every assignment. Scopes keep their reference count
// in the object, as one is made for every block, loop and call. LXSTypedScope records the types
// of its declarations; LXSObjectScope holds one scripted object's
// instance variables in its module's known-key dictionary.
//
//   LXSScope* block = LXSScope::class_()->alloc()->initWithParentScope(method);
//   block->declareKey_type_initialValue(name, LXSType::class_()->objectType(), nil);
#pragma once

#include <atomic>

#include "keelson/objects/KSObject.h"

struct KSMutableDictionary;
struct LXSModule;
struct LXSStatement;
struct LXSType;
struct _OVMutableKnownKeyDictionary;

namespace lx {
// A declared variable: the name (copied) and the value, both retained;
// nil is a declared variable without a value.
struct ScopeSlot {
  KSString* key;
  id value;
};
}  // namespace lx

struct LXSScope : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Whether every declaration also records the variable's type.
    BOOL keepsVariableTypes() { return ks::send<BOOL>(this, ks::sel<"keepsVariableTypes">()); }
    void setKeepsVariableTypes(BOOL keeps) { ks::send<void>(this, ks::sel<"setKeepsVariableTypes:">(), keeps); }
  };
  KS_CLASS_FACE(LXSScope)

  uint32_t _refCount;              // references beyond the first
  uint32_t _slotCount;             // variables declared here
  uint32_t _slotCapacity;
  // Bit i set: slot i's key is not retained by the scope (declareBorrowing),
  // its owner outliving the scope's use by the one who declared it.
  uint32_t _borrowedKeys;
  LXSScope* _parent;               // retained; nil for a root
  LXSScope* _lookupParent;         // where lookup continues: _parent but for method scopes
  lx::ScopeSlot* _slots;           // _inlineSlots, or from the scope's zone past them

  uint64_t _nameMarks;             // the lx::nameMark of every name declared here, or'ed
  // An object scope's variables: its module's known-key table, a name it
  // does not declare in the overflow. The null value stands for nil there,
  // so that a missing entry means undeclared. Nil for other scopes.
  KSMutableDictionary* _mdict;
  KSMutableDictionary* _variableTypes;  // name to LXSType; made on first need
  LXSStatement* _currentStatement;      // not retained
  // The first declarations' slots, inside the scope: most scopes (a call's
  // parameters and "self", a block's few variables) need no other block.
  lx::ScopeSlot _inlineSlots[2];

  LXSScope* initWithParentScope(LXSScope* parent) {
    return ks::send<LXSScope*>(this, ks::sel<"initWithParentScope:">(), parent);
  }
  // Copies of the other scope's values and types, and no parent.
  LXSScope* initByCopyingScope(LXSScope* other) {
    return ks::send<LXSScope*>(this, ks::sel<"initByCopyingScope:">(), other);
  }
  LXSScope* parentScope() { return ks::send<LXSScope*>(this, ks::sel<"parentScope">()); }
  // Where lookup continues: the parent, except for method scopes.
  LXSScope* parentScopeForLookup() { return ks::send<LXSScope*>(this, ks::sel<"parentScopeForLookup">()); }
  LXSScope* globalScope() { return ks::send<LXSScope*>(this, ks::sel<"globalScope">()); }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  BOOL isLexical() { return ks::send<BOOL>(this, ks::sel<"isLexical">()); }
  LXSStatement* currentStatement() { return ks::send<LXSStatement*>(this, ks::sel<"currentStatement">()); }
  void setCurrentStatement(LXSStatement* statement) {
    ks::send<void>(this, ks::sel<"setCurrentStatement:">(), statement);
  }
  KSMutableDictionary* variableTypes() { return ks::send<KSMutableDictionary*>(this, ks::sel<"variableTypes">()); }

  // Lookup and assignment walk the chain and raise for an undeclared name.
  id valueForKey(KSString* key) { return ks::send<id>(this, ks::sel<"valueForKey:">(), key); }
  void takeValue_forKey(id value, KSString* key) { ks::send<void>(this, ks::sel<"takeValue:forKey:">(), value, key); }
  BOOL hasKey(KSString* key) { return ks::send<BOOL>(this, ks::sel<"hasKey:">(), key); }
  // Raises for a name already declared in this scope.
  void declareKey_type_initialValue(KSString* key, LXSType* type, id value) {
    ks::send<void>(this, ks::sel<"declareKey:type:initialValue:">(), key, type, value);
  }
  void undeclareKey(KSString* key) { ks::send<void>(this, ks::sel<"undeclareKey:">(), key); }

  // From the category VLScope: the nearest method or loop scope; loops
  // never reach across a method.
  LXSScope* firstMethodScope() { return ks::send<LXSScope*>(this, ks::sel<"firstMethodScope">()); }
  LXSScope* firstBreakableScope() { return ks::send<LXSScope*>(this, ks::sel<"firstBreakableScope">()); }
  LXSScope* oldestAncestorScopeThatIsNotLexical() {
    return ks::send<LXSScope*>(this, ks::sel<"oldestAncestorScopeThatIsNotLexical">());
  }
};

// Records the type of every declaration, whatever the process-wide switch
// says; the Tindle global scope is one.
struct LXSTypedScope : LXSScope {
  KS_CLASS_FACE(LXSTypedScope)
};

// One scripted object's scope: a slot per instance variable and "self".
struct LXSObjectScope : LXSScope {
  KS_CLASS_FACE(LXSObjectScope)

  // The variables are the module's instance-variable table.
  LXSObjectScope* initWithParentScope_module(LXSScope* parent, LXSModule* module) {
    return ks::send<LXSObjectScope*>(this, ks::sel<"initWithParentScope:module:">(), parent, module);
  }
  _OVMutableKnownKeyDictionary* stateDictionary() {
    return ks::send<_OVMutableKnownKeyDictionary*>(this, ks::sel<"stateDictionary">());
  }
};

namespace lx {
// Where a variable node found its variable last: how many scopes up the
// lookup chain and at which slot, packed in one word (0: not yet found).
// It is only a guess, checked at each use against the scopes in between
// and the slot's name, so one node run by several threads, or under
// scopes of another shape, still finds what a plain lookup finds.
using VariableHint = std::atomic<uint32_t>;

// Reads the variable of the nearest scope of the lookup chain that
// declares it into *value; answers false when no scope does. hint may be
// null. foundKey, when given, gets the key of the slot found (the string
// the declaration stored), or nil when an object scope's table holds the
// variable: a variable node that looks its name up through this string,
// which has the same text, is answered by the slot whose key it is
// without comparing bytes (see slotByHint). Callers that pass a hint have
// tried slotByHint with it already. mark, when known, is key's nameMark:
// scopes of slots whose marks lack it are passed over without reading them.
bool lookUpVariable(LXSScope* scope, KSString* key, id* value, VariableHint* hint = nullptr,
                    KSString** foundKey = nullptr, uint64_t mark = ~uint64_t(0));

// Gives the variable the value in the nearest scope of the lookup chain
// that declares it, in one walk; answers false, changing nothing, when no
// scope does. Assignments ask this rather than hasKey: then
// takeValue:forKey:, which walk the chain twice. hint and foundKey as for
// lookUpVariable.
bool assignDeclaredVariable(LXSScope* scope, KSString* key, id value, VariableHint* hint = nullptr,
                            KSString** foundKey = nullptr);

// Whether scope itself declares key (comparing names by their text).
bool declaresHere(LXSScope* scope, KSString* key);

// One bit of the 64 for a name, from its hash, or all of them for a name
// whose hash is not had without a send: names of the same text have the
// same hash, so a scope whose marks lack a name's bit surely does not
// declare it, and its slots need not be compared.
uint64_t nameMark(KSString* key);

// LXSScope's own setCurrentStatement:, which only stores the statement.
IMP scopeCurrentStatementSetter();
// LXSScope's own valueForKey: and hasKey:, which answer what a plain
// lookup finds.
IMP scopeValueReader();
IMP scopeKeyTester();

// Whether LXSScope runs its own initWithParentScope: and dealloc (which
// method scopes reach through their super sends) and LXSScope, the typed,
// object and loop scopes their own isLexical; checked by lookup, for code
// that does what those methods do without sending them.
bool scopeBaseRunsOwn();

// What LXSScope's dealloc gives up, given up, with every field of the
// scope but its class and reference count cleared: the scope is as
// LXSScope's own init leaves it, for a caller that reuses it.
void emptyScope(LXSScope* scope);

namespace detail {
// LXSScope::+keepsVariableTypes.
extern std::atomic<char> keepsVariableTypesFlag;
}  // namespace detail

// Whether scope is an instance of cls itself, which runs LXSScope's own
// declareKey:type:initialValue:: while no type is kept
// (keepsVariableTypesFlag), a declaration then does no more than
// declareUnchecked and the check for an earlier declaration. checked is
// the caller's record for cls (as lx::runsOwn takes it).
bool runsOwnDeclaration(LXSScope* scope, Class cls, std::atomic<uint32_t>& checked);

// Declares a variable as declareKey:type:initialValue: does where
// runsOwnDeclaration holds and no type is kept, for a caller that knows scope declares no such
// name yet: key is a copy already (the slot takes a reference to it) and
// mark its nameMark.
void declareUnchecked(LXSScope* scope, KSString* key, uint64_t mark, id value);
// The same, the slot not taking a reference to key: for a caller whose key
// lives while it uses the scope, and who calls ownBorrowedKeys before
// anybody else may use the scope without it.
void declareBorrowing(LXSScope* scope, KSString* key, uint64_t mark, id value);
// Gives scope its own reference to every key it borrows.
void ownBorrowedKeys(LXSScope* scope);

// Gives a slot a new value, retaining it and releasing the old one.
inline void setSlotValue(ScopeSlot* slot, id value) {
  if (slot->value == value) return;
  id old = slot->value;
  slot->value = KSRetain(value);
  KSRelease(old);
}

// The slot the hint names, when it holds at once: every scope up to it
// declares nothing of the name and the slot's key is key itself (the same
// object). Null when that is not so; a plain lookup then decides, so this
// only ever spares work. mark is key's nameMark (all bits: not known).
inline ScopeSlot* slotByHint(LXSScope* start, KSString* key, uint32_t known, uint64_t mark = ~uint64_t(0)) {
  if (!(known & 0x80000000u)) return nullptr;
  uint32_t hops = (known >> 16) & 0x7FFF, slot = known & 0xFFFF;
  LXSScope* scope = start;
  for (uint32_t walked = 0; walked < hops; walked++) {
    if (!scope || scope->_mdict || ((scope->_nameMarks & mark) && scope->_slotCount && declaresHere(scope, key)))
      return nullptr;
    scope = scope->_lookupParent;
  }
  if (!scope || scope->_mdict || slot >= scope->_slotCount || scope->_slots[slot].key != key) return nullptr;
  return &scope->_slots[slot];
}
}  // namespace lx
