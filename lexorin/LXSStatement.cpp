// The defaults of the language-neutral syntax tree.
#include "lexorin/LXSStatement.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSSuperDealloc.h"
#include "lexorin/LXSSuperInit.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"

namespace {

using ks::sel;

KSString* statementDescription(LXSStatement* self, SEL) { return self->descriptionWithIndent(0); }

KSString* statementDescriptionWithIndent(LXSStatement* self, SEL, uint32_t level) {
  return ks::format("%@Statement[%@]", _KSIndentSpace(level), KSStringFromClass(self->isa));
}

id nothing(id, SEL) { return nullptr; }

// How many statements ahead a freed list asks for while it releases.
constexpr uint32_t kReleaseLookAhead = 4;

// The roots' own counts change by atomic steps once the control layer's
// switch to multithreaded mode has run.
void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

KSString* expressionDescription(LXSExpression* self, SEL) {
  return ks::format("Expression[%@]", KSStringFromClass(self->isa));
}

// Takes room for count statements and retains them into it.
LXSStatements* holdStatements(LXSStatements* self, const id* statements, uint32_t count) {
  self->_items = count <= LXSStatements::kRoom
                     ? self->_room
                     : static_cast<id*>(KSZoneMalloc(self->zone(), sizeof(id) * size_t(count)));
  for (uint32_t i = 0; i < count; i++) self->_items[i] = KSRetain(statements[i]);
  self->_count = count;
  return self;
}

LXSStatements* initWithStatements(LXSStatements* self, SEL, const id* statements, uint32_t count) {
  self = lx::superInit<LXSStatements>(self);
  return self ? holdStatements(self, statements, count) : self;
}

// The statements as the array holds them now: a mutable one changed
// afterwards leaves the list as it was.
LXSStatements* initWithArrayOfStatements(LXSStatements* self, SEL, KSArray* statements) {
  self = lx::superInit<LXSStatements>(self);
  if (!self) return self;
  if (statements && ks::isConcreteArray(statements)) {
    KSConcreteArray* array = ks::concreteArray(statements);
    return holdStatements(self, array->_items, ks::concreteCount(array));
  }
  uint32_t count = statements ? statements->count() : 0;
  std::vector<id> items(count);
  for (uint32_t i = 0; i < count; i++) items[i] = statements->objectAtIndex(i);
  return holdStatements(self, items.data(), count);
}

void statementsDealloc(LXSStatements* self, SEL) {
  // A freed tree lies mostly outside the cache: the statements a few
  // places on are asked for while the first are released.
  id* items = self->_items;
  uint32_t count = self->_count;
  for (uint32_t i = 0; i < count && i < kReleaseLookAhead; i++) __builtin_prefetch(items[i], 1);
  for (uint32_t i = 0; i < count; i++) {
    if (i + kReleaseLookAhead < count) __builtin_prefetch(items[i + kReleaseLookAhead], 1);
    KSRelease(items[i]);
  }
  if (items != self->_room) KSZoneFree(nullptr, items);
  KSRelease(self->_array.load(std::memory_order_acquire));
  lx::superDealloc<LXSStatements>(self);
}

// Made on the first ask; threads asking at once keep the first one published.
KSArray* statements(LXSStatements* self, SEL) {
  KSArray* made = self->_array.load(std::memory_order_acquire);
  if (made) return made;
  KSArray* array = KSArray::class_()->allocWithZone(self->zone())->initWithObjects_count(self->_items, self->_count);
  if (self->_array.compare_exchange_strong(made, array, std::memory_order_acq_rel, std::memory_order_acquire))
    return array;
  KSRelease(array);
  return made;
}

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
                   ks::method<initWithStatements>("initWithStatements:count:"),
                   ks::method<statementsDealloc>("dealloc"), ks::method<statements>("statements"),
                   ks::method<statementsDescription>("description"),
                   ks::method<statementsDescriptionWithIndent>("descriptionWithIndent:")},
                  {ks::method<initialize>("initialize")});
