// Evaluating and assigning the leaves and references: literals, variables,
// classes, array elements, keys and super. A super key read builds its
// record on the evaluating thread's stack, so that threads running one
// script method never share it.
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSMessageSend.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin/_VLArrayNullValue.h"

namespace {

using ks::str;

id literalEvaluate(VLLiteralExpression* self, SEL, LXSScope*, LXSDebugger*) { return self->literal_; }

// The name a variable node looks up: the declared key once it has met
// one, else its own.
KSString* lookupName(VLVariableRef* self) {
  KSString* declared = self->declaredName_.load(std::memory_order_acquire);
  return declared ? declared : self->variableName_;
}

// The name's mark, kept on the node: the name never changes.
uint64_t markOf(VLVariableRef* self) {
  uint64_t mark = self->nameMark_.load(std::memory_order_relaxed);
  if (!mark) {
    mark = lx::nameMark(self->variableName_);
    self->nameMark_.store(mark, std::memory_order_relaxed);
  }
  return mark;
}

// After a lookup that compared bytes: the node takes the key of the slot
// found (once; a node run by several threads keeps the first), so that the
// next lookups know that slot by its key's address. Another declaration
// of the name only means comparing bytes again; a variable of an object
// scope's table has no slot key (nil), and nothing is kept.
void adoptDeclaredName(VLVariableRef* self, KSString* key) {
  if (!key || key == self->variableName_ || self->declaredName_.load(std::memory_order_relaxed)) return;
  KSString* expected = nullptr;
  KSRetain(key);
  if (!self->declaredName_.compare_exchange_strong(expected, key, std::memory_order_acq_rel)) KSRelease(key);
}

// A variable with a value reads alike from every scope; a nil or an
// undeclared one takes the scope's own valueForKey:, which a method scope
// answers differently for "self", unless the scope's class is known to
// answer nil for a declared one as the lookup does.
id variableEvaluate(VLVariableRef* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  KSString* name = lookupName(self);
  if (lx::ScopeSlot* slot = lx::slotByHint(scope, name, self->place_.load(std::memory_order_relaxed), markOf(self));
      slot && (slot->value || lx::readsNilAsLookupDoes(scope)))
    return slot->value;
  id value = nullptr;
  KSString* found = nullptr;
  if (lx::lookUpVariable(scope, name, &value, &self->place_, &found) && (value || lx::readsNilAsLookupDoes(scope))) {
    adoptDeclaredName(self, found);
    return value;
  }
  value = scope->valueForKey(name);
  if (value || scope->hasKey(name)) return value;
  lx::raiser(debugger)->raiseInScope_undefinedVariable(scope, self->variableName_);
}

void variableAssign(VLVariableRef* self, SEL, id value, LXSScope* scope, LXSDebugger* debugger) {
  KSString* name = lookupName(self);
  if (lx::ScopeSlot* slot = lx::slotByHint(scope, name, self->place_.load(std::memory_order_relaxed), markOf(self))) {
    lx::setSlotValue(slot, value);
    return;
  }
  KSString* found = nullptr;
  if (!lx::assignDeclaredVariable(scope, name, value, &self->place_, &found))
    lx::raiser(debugger)->raiseInScope_undefinedVariable(scope, self->variableName_);
  adoptDeclaredName(self, found);
}

std::atomic<uint32_t> variableAssignChecked{0};

}  // namespace

bool lx::assignTakingOver(VLExpression* target, id owned, LXSScope* scope) {
  if (!lx::runsOwn(target, &VLVariableRef::_obrt_class, ks::sel<"assignToValue:inScope:debugger:">(),
                   reinterpret_cast<IMP>(variableAssign), variableAssignChecked))
    return false;
  auto* variable = ks::as<VLVariableRef>(target);
  lx::ScopeSlot* slot =
      lx::slotByHint(scope, lookupName(variable), variable->place_.load(std::memory_order_relaxed), markOf(variable));
  if (!slot) return false;
  id old = slot->value;
  slot->value = owned;
  KSRelease(old);
  return true;
}

namespace {

id classEvaluate(VLClassRef* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  Class cls = KSClassFromString(self->className);
  if (!cls) lx::raiser(debugger)->raiseInScope_undefinedVariable(scope, self->className);
  return reinterpret_cast<id>(cls);
}

KSArray* arrayOf(VLArrayRef* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  id value = self->array->evaluateInScope_debugger(scope, debugger);
  if (!value || !ks::rootFace(value)->isKindOfClass(KSArray::class_()))
    lx::raiser(debugger)->raiseInScope_unexpectedTypeForValue_format(scope, value, str<"Array expected for '%@'">(),
                                                                     self->array);
  return ks::as<KSArray>(value);
}

uint32_t indexOf(VLArrayRef* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  id value = self->index->evaluateInScope_debugger(scope, debugger);
  if (value && ks::rootFace(value)->isKindOfClass(KSNumber::class_()))
    return ks::as<KSNumber>(value)->unsignedIntValue();
  if (value && ks::rootFace(value)->isKindOfClass(KSString::class_()))
    return static_cast<uint32_t>(ks::as<KSString>(value)->intValue());
  lx::raiser(debugger)->raiseInScope_unexpectedTypeForValue_format(scope, value, str<"Array index expected for '%@'">(),
                                                                   self->index);
}

KSArray* evaluateArray(VLArrayRef* self, LXSScope* scope, LXSDebugger* debugger) {
  return ks::send<KSArray*>(self, ks::sel<"evaluateArrayInScope:debugger:">(), scope, debugger);
}
uint32_t evaluateIndex(VLArrayRef* self, LXSScope* scope, LXSDebugger* debugger) {
  return ks::send<uint32_t>(self, ks::sel<"evaluateIndexInScope:debugger:">(), scope, debugger);
}

id elementEvaluate(VLArrayRef* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  KSArray* array = evaluateArray(self, scope, debugger);
  id element = array->objectAtIndex(evaluateIndex(self, scope, debugger));
  return element == _VLArrayNullValue::class_()->null() ? nullptr : element;
}

void elementAssign(VLArrayRef* self, SEL, id value, LXSScope* scope, LXSDebugger* debugger) {
  auto* array = ks::as<KSMutableArray>(evaluateArray(self, scope, debugger));
  uint32_t index = evaluateIndex(self, scope, debugger);
  id stored = value ? value : _VLArrayNullValue::class_()->null();
  if (index == array->count())
    array->addObject(stored);
  else
    array->replaceObjectAtIndex_withObject(index, stored);
  if (lx::tracing(debugger, str<"Assignments">())) {
    if (value)
      debugger->traceFormat(str<"Assignment to %@[%d]: %@">(), self->array, index, value);
    else
      debugger->traceFormat(str<"Assignment to %@[%d]: nil">(), self->array, index);
  }
}

id fieldEvaluate(VLFieldExtractionExpression* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  id base = self->base->evaluateInScope_debugger(scope, debugger);
  if (!base) return nullptr;
  if (self->base->isSuper()) {
    obrt_super record = lx::superRecord(scope);
    return LXSPerformSelectorSuper(base, &record, LXSSelectorFromString(self->field), 0, nullptr);
  }
  return ks::rootFace(base)->valueForKey(self->field);
}

void fieldAssign(VLFieldExtractionExpression* self, SEL, id value, LXSScope* scope, LXSDebugger* debugger) {
  id base = self->base->evaluateInScope_debugger(scope, debugger);
  if (!base)
    lx::raiser(debugger)->raiseInScope_unexpectedTypeForValue_format(
        scope, nullptr, str<"Base of %@ evaluates to nil.  Can not set to %@">(), self, value);
  ks::rootFace(base)->takeValue_forKey(value, self->field);
}

// The receiver only: each send through super builds its own record.
id superEvaluate(VLSuper*, SEL, LXSScope* scope, LXSDebugger*) { return lx::selfIn(scope); }

}  // namespace

KS_REGISTER_CATEGORY(VLLiteralExpression, LXSEval, {ks::method<literalEvaluate>("evaluateInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLVariableRef, LXSEval,
                     {ks::method<variableEvaluate>("evaluateInScope:debugger:"),
                      ks::method<variableAssign>("assignToValue:inScope:debugger:")},
                     {});
KS_REGISTER_CATEGORY(VLClassRef, LXSEval, {ks::method<classEvaluate>("evaluateInScope:debugger:")}, {});
KS_REGISTER_CATEGORY(VLArrayRef, LXSEval,
                     {ks::method<elementEvaluate>("evaluateInScope:debugger:"),
                      ks::method<elementAssign>("assignToValue:inScope:debugger:"),
                      ks::method<arrayOf>("evaluateArrayInScope:debugger:"),
                      ks::method<indexOf>("evaluateIndexInScope:debugger:")},
                     {});
KS_REGISTER_CATEGORY(VLFieldExtractionExpression, LXSEval,
                     {ks::method<fieldEvaluate>("evaluateInScope:debugger:"),
                      ks::method<fieldAssign>("assignToValue:inScope:debugger:")},
                     {});
KS_REGISTER_CATEGORY(VLSuper, LXSEval, {ks::method<superEvaluate>("evaluateInScope:debugger:")}, {});
