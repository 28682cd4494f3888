// The defaults of the language-neutral syntax tree.
#include "lexorin/LXSStatement.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"

namespace {

using ks::sel;

KSString* statementDescription(LXSStatement* self, SEL) { return self->descriptionWithIndent(0); }

KSString* statementDescriptionWithIndent(LXSStatement* self, SEL, uint32_t level) {
  return ks::format("%@Statement[%@]", _KSIndentSpace(level), KSStringFromClass(self->isa));
}

id nothing(id, SEL) { return nullptr; }

// How far ahead the concrete array's release looks (releaseStorage).
constexpr uint32_t kReleaseLookAhead = 8;

// The roots' own counts change by atomic steps once the control layer's
// switch to multithreaded mode has run.
void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

KSString* expressionDescription(LXSExpression* self, SEL) {
  return ks::format("Expression[%@]", KSStringFromClass(self->isa));
}

LXSStatements* initWithArrayOfStatements(LXSStatements* self, SEL, KSArray* statements) {
  self = ks::sendSuper<LXSStatements*>(&LXSStatements::_obrt_class, self, sel<"init">());
  if (!self) return self;
  // An immutable concrete array cannot change under the list, which so
  // shares it instead of copying it item by item.
  if (statements && ks::isConcreteArray(statements) && !ks::isConcreteMutableArray(statements))
    self->_array = statements->retain();
  else
    self->_array = KSArray::class_()->allocWithZone(self->zone())->initWithArray(statements);
  return self;
}

void statementsDealloc(LXSStatements* self, SEL) {
  // The array releases its items from the last, asking for the one a few
  // places on as it goes, which leaves the last few of a list (most lists
  // are shorter than that) to miss one after another: they are asked for
  // together here.
  if (self->_array && ks::isConcreteArray(self->_array)) {
    KSConcreteArray* array = ks::concreteArray(self->_array);
    uint32_t count = ks::concreteCount(array);
    for (uint32_t i = count > kReleaseLookAhead ? count - kReleaseLookAhead : 0; i < count; i++)
      __builtin_prefetch(array->_items[i], 1);
  }
  KSRelease(self->_array);
  ks::sendSuper<void>(&LXSStatements::_obrt_class, self, sel<"dealloc">());
}

KSArray* statements(LXSStatements* self, SEL) { return self->_array; }
KSString* statementsDescription(LXSStatements* self, SEL) { return self->descriptionWithIndent(0); }
KSString* statementsDescriptionWithIndent(LXSStatements*, SEL, uint32_t) { return nullptr; }

}  // namespace

KS_CLASS_DEFINITION(LXSStatement, KSObject);
KS_REGISTER_CLASS(LXSStatement,
                  {ks::method<ov::countedRetain<&LXSStatement::_refCount>>("retain"),
                   ks::method<ov::countedRelease<&LXSStatement::_refCount>>("release"),
                   ks::method<ov::countedRetainCount<&LXSStatement::_refCount>>("retainCount"),
                   ks::method<statementDescription>("description"),
                   ks::method<statementDescriptionWithIndent>("descriptionWithIndent:"),
                   ks::method<nothing>("source"), ks::method<nothing>("substatements")},
                  {ks::method<initialize>("initialize")});

KS_CLASS_DEFINITION(LXSExpression, KSObject);
KS_REGISTER_CLASS(LXSExpression,
                  {ks::method<ov::countedRetain<&LXSExpression::_refCount>>("retain"),
                   ks::method<ov::countedRelease<&LXSExpression::_refCount>>("release"),
                   ks::method<ov::countedRetainCount<&LXSExpression::_refCount>>("retainCount"),
                   ks::method<expressionDescription>("description")},
                  {ks::method<initialize>("initialize")});

KS_CLASS_DEFINITION(LXSStatements, KSObject);
KS_REGISTER_CLASS(LXSStatements,
                  {ks::method<ov::countedRetain<&LXSStatements::_refCount>>("retain"),
                   ks::method<ov::countedRelease<&LXSStatements::_refCount>>("release"),
                   ks::method<ov::countedRetainCount<&LXSStatements::_refCount>>("retainCount"),
                   ks::method<initWithArrayOfStatements>("initWithArrayOfStatements:"),
                   ks::method<statementsDealloc>("dealloc"), ks::method<statements>("statements"),
                   ks::method<statementsDescription>("description"),
                   ks::method<statementsDescriptionWithIndent>("descriptionWithIndent:")},
                  {ks::method<initialize>("initialize")});
