// Bind variables of OVSQLExpression: the keys of a bind-variable dictionary,
// the process-wide switch that decides whether values are bound, and the
// expression's list of dictionaries in statement order. The switch is unset
// (-1) until first read, then YES or NO for the rest of the process unless a
// setter changes it; the list is made on first append and only grows.
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVGlobalLocks.h"

KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableNameKey, "BindVariableName");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariablePlaceHolderKey, "BindVariablePlaceholder");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableAttributeKey, "BindVariableAttribute");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableValueKey, "BindVariableValue");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableColumnKey, "BindVariableColumn");

namespace {

using ks::str;

// -1 unset, else 0 or 1. Racing first readers read the same default; the
// first to store wins, and so does a setter that ran before it.
std::atomic<int> useBindVariablesSwitch{-1};

BOOL useBindVariables(Class, SEL) {
  int state = useBindVariablesSwitch.load(std::memory_order_acquire);
  if (state < 0) {
    KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
    KSString* key = str<"OVAdaptorUseBindVariables">();
    state = !defaults->stringForKey(key) || defaults->boolForKey(key) ? 1 : 0;
    int unset = -1;
    // A setter that ran meanwhile wins over the default.
    if (!useBindVariablesSwitch.compare_exchange_strong(unset, state, std::memory_order_acq_rel))
      state = unset;
  }
  return state ? YES : NO;
}

void setUseBindVariables(Class, SEL, BOOL flag) {
  useBindVariablesSwitch.store(flag ? 1 : 0, std::memory_order_release);
}

KSMutableDictionary* bindVariableDictionaryForAttributeValue(OVSQLExpression* self, SEL _cmd, OVAttribute*, id) {
  _OVRequestConcreteImplementation(self, _cmd, OVSQLExpression::class_());
}

BOOL shouldUseBindVariableForAttribute(OVSQLExpression*, SEL, OVAttribute*) { return NO; }
BOOL mustUseBindVariableForAttribute(OVSQLExpression*, SEL, OVAttribute*) { return NO; }

KSArray* bindVariableDictionaries(OVSQLExpression* self, SEL) {
  if (!self->_bindingCount) return nullptr;
  return KSArray::class_()->alloc()->initWithObjects_count(self->_bindings, self->_bindingCount)->autorelease();
}

// A block of retained dictionaries rather than a mutable array: every value
// of every row written adds one, and the array's locked retains, messages
// and growth from four slots cost more than the block.
void addBindVariableDictionary(OVSQLExpression* self, SEL _cmd, KSDictionary* binding) {
  if (!binding) ks::raise(KSInvalidArgumentException, "%s: attempt to add a nil binding", sel_getName(_cmd));
  if (self->_bindingCount == self->_bindingRoom) {
    uint32_t room = self->_bindingRoom ? 2 * self->_bindingRoom : 8;
    self->_bindings = static_cast<id*>(KSZoneRealloc(nullptr, self->_bindings, size_t(room) * sizeof(id)));
    self->_bindingRoom = room;
  }
  self->_bindings[self->_bindingCount++] = KSRetain(binding);
}

}  // namespace

void ov::sqlReleaseBindings(OVSQLExpression* self) {
  for (uint32_t i = self->_bindingCount; i-- > 0;) KSRelease(self->_bindings[i]);
  KSZoneFree(nullptr, self->_bindings);
  self->_bindings = nullptr;
  self->_bindingCount = self->_bindingRoom = 0;
}

KS_REGISTER_CATEGORY(OVSQLExpression, Binding,
                     {
                         ks::method<bindVariableDictionaryForAttributeValue>("bindVariableDictionaryForAttribute:value:"),
                         ks::method<shouldUseBindVariableForAttribute>("shouldUseBindVariableForAttribute:"),
                         ks::method<mustUseBindVariableForAttribute>("mustUseBindVariableForAttribute:"),
                         ks::method<bindVariableDictionaries>("bindVariableDictionaries"),
                         ks::method<addBindVariableDictionary>("addBindVariableDictionary:"),
                     },
                     {
                         ks::method<useBindVariables>("useBindVariables"),
                         ks::method<setUseBindVariables>("setUseBindVariables:"),
                     });
