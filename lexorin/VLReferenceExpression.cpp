// The methods of the leaf and reference nodes.
#include "lexorin/VLReferenceExpression.h"

#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSSuperDealloc.h"
#include "lexorin/LXSSuperInit.h"

namespace {

using ks::sel;

VLArrayRef* initArrayRef(VLArrayRef* self, SEL, VLExpression* array, VLExpression* index) {
  self = lx::superInit<VLArrayRef>(self);
  if (!self) return self;
  self->array = KSRetain(array);
  self->index = KSRetain(index);
  return self;
}
void arrayRefDealloc(VLArrayRef* self, SEL) {
  KSRelease(self->array);
  KSRelease(self->index);
  lx::superDealloc<VLArrayRef>(self);
}
KSString* arrayRefDescription(VLArrayRef* self, SEL) { return ks::format("%@[%@]", self->array, self->index); }

VLClassRef* initClassRef(VLClassRef* self, SEL, KSString* name) {
  self = lx::superInit<VLClassRef>(self);
  if (self) self->className = lx::copiedName(name, self);
  return self;
}
void classRefDealloc(VLClassRef* self, SEL) {
  KSRelease(self->className);
  lx::superDealloc<VLClassRef>(self);
}
KSString* classRefDescription(VLClassRef* self, SEL) { return self->className; }

VLFieldExtractionExpression* initField(VLFieldExtractionExpression* self, SEL, VLExpression* base, KSString* field) {
  self = lx::superInit<VLFieldExtractionExpression>(self);
  if (!self) return self;
  self->base = KSRetain(base);
  self->field = lx::copiedName(field, self);
  return self;
}
void fieldDealloc(VLFieldExtractionExpression* self, SEL) {
  KSRelease(self->base);
  KSRelease(self->field);
  lx::superDealloc<VLFieldExtractionExpression>(self);
}
KSString* fieldDescription(VLFieldExtractionExpression* self, SEL) {
  return ks::format("%@.%@", self->base, self->field);
}

VLLiteralExpression* initLiteral(VLLiteralExpression* self, SEL, id literal) {
  self = lx::superInit<VLLiteralExpression>(self);
  if (self) self->literal_ = KSRetain(literal);
  return self;
}
void literalDealloc(VLLiteralExpression* self, SEL) {
  KSRelease(self->literal_);
  lx::superDealloc<VLLiteralExpression>(self);
}
id literal(VLLiteralExpression* self, SEL) { return self->literal_; }
KSString* literalDescription(VLLiteralExpression* self, SEL) {
  if (ks::rootFace(self->literal_)->isKindOfClass(KSString::class_()))
    return ks::format("@\"%@\"", ks::rootFace(self->literal_)->description());
  return ks::rootFace(self->literal_)->description();
}

VLVariableRef* initVariableRef(VLVariableRef* self, SEL, KSString* name) {
  self = lx::superInit<VLVariableRef>(self);
  if (self) self->variableName_ = lx::copiedName(name, self);
  return self;
}
void variableRefDealloc(VLVariableRef* self, SEL) {
  KSRelease(self->variableName_);
  KSRelease(self->declaredName_.load(std::memory_order_acquire));
  lx::superDealloc<VLVariableRef>(self);
}
KSString* variableName(VLVariableRef* self, SEL) { return self->variableName_; }

VLSuper* initSuper(VLSuper* self, SEL) {
  self = lx::superInit<VLSuper>(self);
  if (self) self->obrt_super_ = static_cast<obrt_super*>(KSZoneCalloc(self->zone(), 1, sizeof(obrt_super)));
  return self;
}
void superDealloc(VLSuper* self, SEL) {
  KSZoneFree(self->zone(), self->obrt_super_);
  lx::superDealloc<VLSuper>(self);
}
obrt_super* superRecord(VLSuper* self, SEL) { return self->obrt_super_; }
BOOL isSuper(VLSuper*, SEL) { return YES; }
KSString* superDescription(VLSuper*, SEL) { return ks::str<"super">(); }

}  // namespace

KS_CLASS_DEFINITION(VLArrayRef, VLExpression);
KS_REGISTER_CLASS(VLArrayRef,
                  {ks::method<initArrayRef>("initWithArrayExpression:index:"), ks::method<arrayRefDealloc>("dealloc"),
                   ks::method<arrayRefDescription>("description")},
                  {});

KS_CLASS_DEFINITION(VLClassRef, VLExpression);
KS_REGISTER_CLASS(VLClassRef,
                  {ks::method<initClassRef>("initWithClassName:"), ks::method<classRefDealloc>("dealloc"),
                   ks::method<classRefDescription>("description")},
                  {});

KS_CLASS_DEFINITION(VLFieldExtractionExpression, VLExpression);
KS_REGISTER_CLASS(VLFieldExtractionExpression,
                  {ks::method<initField>("initWithBase:field:"), ks::method<fieldDealloc>("dealloc"),
                   ks::method<fieldDescription>("description")},
                  {});

KS_CLASS_DEFINITION(VLLiteralExpression, VLExpression);
KS_REGISTER_CLASS(VLLiteralExpression,
                  {ks::method<initLiteral>("initWithLiteral:"), ks::method<literalDealloc>("dealloc"),
                   ks::method<literal>("literal"), ks::method<literalDescription>("description")},
                  {});

KS_CLASS_DEFINITION(VLVariableRef, VLExpression);
KS_REGISTER_CLASS(VLVariableRef,
                  {ks::method<initVariableRef>("initWithVariableName:"), ks::method<variableRefDealloc>("dealloc"),
                   ks::method<variableName>("variableName"), ks::method<variableName>("description")},
                  {});

KS_CLASS_DEFINITION(VLSuper, VLExpression);
KS_REGISTER_CLASS(VLSuper,
                  {ks::method<initSuper>("init"), ks::method<superDealloc>("dealloc"),
                   ks::method<superRecord>("super"), ks::method<isSuper>("isSuper"),
                   ks::method<superDescription>("description")},
                  {});
