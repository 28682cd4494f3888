// The methods of the declarations.
#include "lexorin/VLDeclaration.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/LXSType.h"

namespace {

using ks::sel;

VLVariableDeclaration* initVariables(VLVariableDeclaration* self, SEL, KSArray* names, LXSType* type,
                                     KSDictionary* expressions) {
  self = ks::sendSuper<VLVariableDeclaration*>(&VLVariableDeclaration::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->variableNames_ = KSRetain(names);
  self->type_ = KSRetain(type);
  self->nameToExpression = KSRetain(expressions);
  return self;
}
void variablesDealloc(VLVariableDeclaration* self, SEL) {
  lx::prefetchChildren(self->variableNames_, self->nameToExpression);
  KSRelease(self->variableNames_);
  KSRelease(self->type_);
  KSRelease(self->nameToExpression);
  ks::sendSuper<void>(&VLVariableDeclaration::_obrt_class, self, sel<"dealloc">());
}
KSArray* variableNames(VLVariableDeclaration* self, SEL) { return self->variableNames_; }
LXSType* variablesType(VLVariableDeclaration* self, SEL) { return self->type_; }
VLExpression* expressionForVariable(VLVariableDeclaration* self, SEL, KSString* name) {
  return ks::as<VLExpression>(self->nameToExpression ? self->nameToExpression->objectForKey(name) : nullptr);
}

BOOL requiresExecutionDuringInitialization(VLVariableDeclaration* self, SEL) {
  for (uint32_t i = 0, n = self->variableNames_ ? self->variableNames_->count() : 0; i < n; i++)
    if (self->expressionForVariable(ks::as<KSString>(self->variableNames_->objectAtIndex(i)))) return YES;
  return NO;
}

KSString* variablesDescription(VLVariableDeclaration* self, SEL, uint32_t level) {
  KSMutableString* text = KSMutableString::class_()->string();
  text->appendFormat(ks::str<"%@%@ ">(), _KSIndentSpace(level), self->type_);
  for (uint32_t i = 0, n = self->variableNames_ ? self->variableNames_->count() : 0; i < n; i++) {
    auto* name = ks::as<KSString>(self->variableNames_->objectAtIndex(i));
    if (i) text->appendString(ks::str<", ">());
    if (VLExpression* initializer = self->expressionForVariable(name))
      text->appendFormat(ks::str<"%@ = %@">(), name, initializer);
    else
      text->appendString(name);
  }
  return text;
}

VLTypeDeclaration* initTypedef(VLTypeDeclaration* self, SEL, KSString* name, LXSType* type) {
  self = ks::sendSuper<VLTypeDeclaration*>(&VLTypeDeclaration::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->name_ = lx::copiedName(name, self);
  self->type_ = KSRetain(type);
  return self;
}
void typedefDealloc(VLTypeDeclaration* self, SEL) {
  KSRelease(self->name_);
  KSRelease(self->type_);
  ks::sendSuper<void>(&VLTypeDeclaration::_obrt_class, self, sel<"dealloc">());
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
