// The methods of the declarations.
#include "lexorin/VLDeclaration.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/LXSSuperDealloc.h"
#include "lexorin/LXSSuperInit.h"
#include "lexorin/LXSType.h"

namespace {

using ks::sel;

// Takes room for count variables, which the caller fills.
lx::DeclaredVariable* roomFor(VLVariableDeclaration* self, uint32_t count) {
  self->_count = count;
  self->_variables = count <= VLVariableDeclaration::kRoom
                         ? self->_room
                         : static_cast<lx::DeclaredVariable*>(
                               KSZoneMalloc(self->zone(), sizeof(lx::DeclaredVariable) * size_t(count)));
  return self->_variables;
}

bool sameName(id a, id b) { return a == b || ks::rootFace(a)->isEqual(b); }

VLVariableDeclaration* initVariables(VLVariableDeclaration* self, SEL, KSArray* names, LXSType* type,
                                     KSDictionary* expressions) {
  self = lx::superInit<VLVariableDeclaration>(self);
  if (!self) return self;
  uint32_t count = names ? names->count() : 0;
  lx::DeclaredVariable* variables = roomFor(self, count);
  for (uint32_t i = 0; i < count; i++) {
    id name = names->objectAtIndex(i);
    variables[i] = {KSRetain(name), KSRetain(expressions ? expressions->objectForKey(name) : nullptr)};
  }
  self->type_ = KSRetain(type);
  self->nameToExpression = KSRetain(expressions);
  return self;
}

VLVariableDeclaration* initFromLists(VLVariableDeclaration* self, SEL, const id* names, const id* initializers,
                                     uint32_t count, LXSType* type) {
  self = lx::superInit<VLVariableDeclaration>(self);
  if (!self) return self;
  lx::DeclaredVariable* variables = roomFor(self, count);
  for (uint32_t i = 0; i < count; i++) {
    id initializer = nullptr;
    for (uint32_t j = count; j-- > 0 && !initializer;)
      if (initializers[j] && sameName(names[j], names[i])) initializer = initializers[j];
    variables[i] = {KSRetain(names[i]), KSRetain(initializer)};
  }
  self->type_ = KSRetain(type);
  return self;
}

void variablesDealloc(VLVariableDeclaration* self, SEL) {
  lx::DeclaredVariable* variables = self->_variables;
  for (uint32_t i = 0; i < self->_count; i++) lx::prefetchChildren(variables[i].name, variables[i].initializer);
  for (uint32_t i = 0; i < self->_count; i++) {
    KSRelease(variables[i].name);
    KSRelease(variables[i].initializer);
  }
  if (variables != self->_room) KSZoneFree(nullptr, variables);
  KSRelease(self->variableNames_.load(std::memory_order_acquire));
  KSRelease(self->type_);
  KSRelease(self->nameToExpression);
  lx::superDeallocThrough<VLVariableDeclaration, lx::statementDealloc>(self);
}

// Made on the first ask; threads asking at once keep the first one published.
KSArray* variableNames(VLVariableDeclaration* self, SEL) {
  KSArray* made = self->variableNames_.load(std::memory_order_acquire);
  if (made) return made;
  uint32_t count = self->_count;
  std::vector<id> names(count);
  for (uint32_t i = 0; i < count; i++) names[i] = self->_variables[i].name;
  KSArray* array = KSArray::class_()->allocWithZone(self->zone())->initWithObjects_count(names.data(), count);
  if (self->variableNames_.compare_exchange_strong(made, array, std::memory_order_acq_rel, std::memory_order_acquire))
    return array;
  KSRelease(array);
  return made;
}

LXSType* variablesType(VLVariableDeclaration* self, SEL) { return self->type_; }

// Names given twice share their initializer, so the first found answers.
VLExpression* expressionForVariable(VLVariableDeclaration* self, SEL, KSString* name) {
  if (self->nameToExpression) return ks::as<VLExpression>(self->nameToExpression->objectForKey(name));
  for (uint32_t i = 0; i < self->_count; i++)
    if (sameName(self->_variables[i].name, name)) return ks::as<VLExpression>(self->_variables[i].initializer);
  return nullptr;
}

BOOL requiresExecutionDuringInitialization(VLVariableDeclaration* self, SEL) {
  for (uint32_t i = 0; i < self->_count; i++)
    if (self->expressionForVariable(ks::as<KSString>(self->_variables[i].name))) return YES;
  return NO;
}

KSString* variablesDescription(VLVariableDeclaration* self, SEL, uint32_t level) {
  KSMutableString* text = KSMutableString::class_()->string();
  text->appendFormat(ks::str<"%@%@ ">(), _KSIndentSpace(level), self->type_);
  for (uint32_t i = 0; i < self->_count; i++) {
    auto* name = ks::as<KSString>(self->_variables[i].name);
    if (i) text->appendString(ks::str<", ">());
    if (VLExpression* initializer = self->expressionForVariable(name))
      text->appendFormat(ks::str<"%@ = %@">(), name, initializer);
    else
      text->appendString(name);
  }
  return text;
}

VLTypeDeclaration* initTypedef(VLTypeDeclaration* self, SEL, KSString* name, LXSType* type) {
  self = lx::superInit<VLTypeDeclaration>(self);
  if (!self) return self;
  self->name_ = lx::copiedName(name, self);
  self->type_ = KSRetain(type);
  return self;
}
void typedefDealloc(VLTypeDeclaration* self, SEL) {
  KSRelease(self->name_);
  KSRelease(self->type_);
  lx::superDeallocThrough<VLTypeDeclaration, lx::statementDealloc>(self);
}
KSString* typedefName(VLTypeDeclaration* self, SEL) { return self->name_; }
LXSType* typedefType(VLTypeDeclaration* self, SEL) { return self->type_; }
KSString* typedefDescription(VLTypeDeclaration* self, SEL, uint32_t level) {
  return ks::format("%@typedef %@ %@;", _KSIndentSpace(level), self->type_, self->name_);
}

}  // namespace

KS_CLASS_DEFINITION(VLVariableDeclaration, VLStatement);
KS_REGISTER_CLASS(VLVariableDeclaration,
                  {ks::method<initVariables>("initWithVariableNames:type:expressions:"),
                   ks::method<initFromLists>("initWithVariableNames:initializers:count:type:"),
                   ks::method<variablesDealloc>("dealloc"), ks::method<variableNames>("variableNames"),
                   ks::method<variablesType>("type"), ks::method<expressionForVariable>("expressionForVariable:"),
                   ks::method<requiresExecutionDuringInitialization>("requiresExecutionDuringInitialization"),
                   ks::method<variablesDescription>("descriptionWithIndent:")},
                  {});

KS_CLASS_DEFINITION(VLTypeDeclaration, VLStatement);
KS_REGISTER_CLASS(VLTypeDeclaration,
                  {ks::method<initTypedef>("initWithName:type:"), ks::method<typedefDealloc>("dealloc"),
                   ks::method<typedefName>("name"), ks::method<typedefType>("type"),
                   ks::method<typedefDescription>("descriptionWithIndent:")},
                  {});
