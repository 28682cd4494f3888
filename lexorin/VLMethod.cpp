// The methods of method and function definitions.
#include "lexorin/VLMethod.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/LXSSuperDealloc.h"
#include "lexorin/LXSSuperInit.h"
#include "lexorin/VLControlStatement.h"

namespace {

using ks::sel;

// The selector's pieces; the empty piece after a final colon is none.
KSArray* selectorPieces(KSString* name) {
  if (!name) return KSArray::class_()->array();
  KSArray* pieces = name->componentsSeparatedByString(ks::str<":">());
  uint32_t n = pieces->count();
  if (n > 1 && ks::as<KSString>(pieces->lastObject())->length() == 0)
    pieces = pieces->subarrayWithRange(KSMakeRange(0, n - 1));
  return pieces;
}

uint32_t countOf(KSArray* array) { return array ? array->count() : 0; }

// ---- VLMethod

VLMethod* initMethod(VLMethod* self, SEL, KSString* name, KSArray* parameters, KSArray* parameterTypes,
                     VLCompoundStatement* body, KSString* className, KSString* categoryName) {
  self = lx::superInit<VLMethod>(self);
  if (!self) return self;
  self->name_ = lx::copiedName(name, self);
  self->parameters_ = KSRetain(parameters);
  self->parameterTypes_ = KSRetain(parameterTypes);
  self->body_ = KSRetain(body);
  self->className_ = lx::copiedName(className, self);
  self->categoryName_ = lx::copiedName(categoryName, self);
  return self;
}
void methodDealloc(VLMethod* self, SEL) {
  lx::prefetchChildren(self->name_, self->parameters_, self->parameterTypes_, self->body_);
  KSRelease(self->name_);
  KSRelease(self->parameters_);
  KSRelease(self->parameterTypes_);
  KSRelease(self->body_);
  KSRelease(self->className_);
  KSRelease(self->categoryName_);
  lx::freeActivationPlan(self->_plan.load(std::memory_order_acquire));
  lx::superDeallocThrough<VLMethod, lx::statementDealloc>(self);
}
KSString* methodName(VLMethod* self, SEL) { return self->name_; }
KSArray* methodParameters(VLMethod* self, SEL) { return self->parameters_; }
KSArray* methodParameterTypes(VLMethod* self, SEL) { return self->parameterTypes_; }
VLCompoundStatement* methodBody(VLMethod* self, SEL) { return self->body_; }
KSString* methodClassName(VLMethod* self, SEL) { return self->className_; }
KSString* methodCategoryName(VLMethod* self, SEL) { return self->categoryName_; }

KSString* methodNameWithParameters(VLMethod* self, SEL) {
  KSArray* pieces = selectorPieces(self->name_);
  uint32_t parameterCount = countOf(self->parameters_);
  KSMutableString* text = KSMutableString::class_()->string();
  for (uint32_t i = 0, n = pieces->count(); i < n; i++) {
    if (i < parameterCount)
      text->appendFormat(ks::str<"%@:%@ ">(), pieces->objectAtIndex(i), self->parameters_->objectAtIndex(i));
    else
      text->appendFormat(ks::str<"%@ ">(), pieces->objectAtIndex(i));
  }
  return text;
}

KSString* methodDescription(VLMethod* self, SEL, uint32_t) {
  return ks::format("- %@%@", self->nameWithParameters(), self->body_);
}

KSArray* bodyOf(id body) { return KSArray::class_()->arrayWithObject(body); }
KSArray* methodSubstatements(VLMethod* self, SEL) { return bodyOf(self->body_); }

// ---- VLModernFunction

VLModernFunction* initFunction(VLModernFunction* self, SEL, KSString* name, KSArray* parameters,
                               VLCompoundStatement* body) {
  self = lx::superInit<VLModernFunction>(self);
  if (!self) return self;
  self->name_ = lx::copiedName(name, self);
  self->parameters = KSRetain(parameters);
  self->body_ = KSRetain(body);
  return self;
}
void functionDealloc(VLModernFunction* self, SEL) {
  KSRelease(self->name_);
  KSRelease(self->parameters);
  KSRelease(self->body_);
  lx::freeActivationPlan(self->_plan.load(std::memory_order_acquire));
  lx::superDeallocThrough<VLModernFunction, lx::statementDealloc>(self);
}
KSString* functionName(VLModernFunction* self, SEL) { return self->name_; }
VLCompoundStatement* functionBody(VLModernFunction* self, SEL) { return self->body_; }

// The first piece names the function; piece i + 1 is the keyword of
// parameter i.
KSString* functionNameWithParameters(VLModernFunction* self, SEL) {
  KSArray* pieces = selectorPieces(self->name_);
  uint32_t pieceCount = pieces->count();
  auto piece = [&](uint32_t i) -> id { return i < pieceCount ? pieces->objectAtIndex(i) : ks::str<"">(); };
  KSMutableString* text = KSMutableString::class_()->string();
  uint32_t parameterCount = countOf(self->parameters);
  if (parameterCount == 0) {
    text->appendFormat(ks::str<"%@(">(), piece(0));
  } else {
    text->appendFormat(ks::str<"%@(%@:=%@">(), piece(0), piece(1), self->parameters->objectAtIndex(0));
    for (uint32_t i = 1; i < parameterCount; i++)
      text->appendFormat(ks::str<", %@:=%@">(), piece(i + 1), self->parameters->objectAtIndex(i));
  }
  text->appendString(ks::str<")">());
  return text;
}

KSString* functionDescription(VLModernFunction* self, SEL, uint32_t) {
  return ks::format("function %@ { %@ }", self->nameWithParameters(), self->body_);
}
KSArray* functionSubstatements(VLModernFunction* self, SEL) { return bodyOf(self->body_); }

}  // namespace

KS_CLASS_DEFINITION(VLMethod, VLStatement);
KS_REGISTER_CLASS(VLMethod,
                  {ks::method<initMethod>("initWithName:parameters:parameterTypes:body:inClass:category:"),
                   ks::method<methodDealloc>("dealloc"), ks::method<methodName>("name"),
                   ks::method<methodParameters>("parameters"), ks::method<methodParameterTypes>("parameterTypes"),
                   ks::method<methodBody>("body"), ks::method<methodClassName>("className"),
                   ks::method<methodCategoryName>("categoryName"),
                   ks::method<methodNameWithParameters>("nameWithParameters"),
                   ks::method<methodDescription>("descriptionWithIndent:"),
                   ks::method<methodSubstatements>("substatements")},
                  {});

KS_CLASS_DEFINITION(VLModernFunction, VLStatement);
KS_REGISTER_CLASS(VLModernFunction,
                  {ks::method<initFunction>("initWithName:parameters:body:"), ks::method<functionDealloc>("dealloc"),
                   ks::method<functionName>("name"), ks::method<functionBody>("body"),
                   ks::method<functionNameWithParameters>("nameWithParameters"),
                   ks::method<functionDescription>("descriptionWithIndent:"),
                   ks::method<functionSubstatements>("substatements")},
                  {});
