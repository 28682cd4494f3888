// Bind variables of OVSQLExpression: the keys of a bind-variable dictionary,
// the process-wide switch that decides whether values are bound, and the
// expression's list of dictionaries in statement order. The switch is unset
// (-1) until first read, then YES or NO for the rest of the process unless a
// setter changes it; the list is made on first append and only grows.
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVGlobalLocks.h"

KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableNameKey, "BindVariableName");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariablePlaceHolderKey, "BindVariablePlaceholder");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableAttributeKey, "BindVariableAttribute");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableValueKey, "BindVariableValue");
KS_DEFINE_CONSTANT_STRING_TEXT(OVBindVariableColumnKey, "BindVariableColumn");

namespace {

using ks::str;

// -1 unset, else 0 or 1. Racing first readers read the same default and
// store the same answer, so a plain compare-free store is enough.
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
  if (!self->_bindings || !self->_bindings->count()) return nullptr;
  return KSArray::class_()->arrayWithArray(self->_bindings);
}

void addBindVariableDictionary(OVSQLExpression* self, SEL, KSDictionary* binding) {
  if (!self->_bindings) self->_bindings = KSMutableArray::class_()->alloc()->init();
  self->_bindings->addObject(binding);
}

}  // namespace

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
