// The methods of VLDeclaration. The declaration is immutable once made; the
// only work it does is taking its "VLDebug" binding out and, when that asks
// for it, switching the binding log of the others on.
#include "velora/pages/templates/VLDeclaration.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLApplication.h"

KS_DEFINE_CONSTANT_STRING_TEXT(VLHTMLDebugAttribute, "VLDebug");

namespace {

using ks::sel;

void setDebuggingForAssociations(VLDeclaration* self, SEL) {
  id debug = self->associations_->objectForKey(VLHTMLDebugAttribute);
  if (!debug) return;
  KSMutableDictionary* rest = self->associations_->mutableCopy();
  rest->removeObjectForKey(VLHTMLDebugAttribute);
  self->associations_->release();
  self->associations_ = rest->copy();
  rest->release();
  if (!VLApplication::class_()->isDebuggingEnabled()) return;
  // Only an association can say YES; VLDebug = { ... } or ( ... ) cannot.
  if (!ks::rootFace(debug)->isKindOfClass(VLAssociation::class_())) return;
  VLAssociation* flag = ks::as<VLAssociation>(debug);
  if (!flag->isValueConstant() || !flag->valueInComponent(nil)) return;
  KSArray* bindings = self->associations_->allKeys();
  for (uint32_t i = 0; i < bindings->count(); i++) {
    KSString* binding = ks::as<KSString>(bindings->objectAtIndex(i));
    id value = self->associations_->objectForKey(binding);
    // Literal collections are values, not associations: they log nothing.
    if (!ks::rootFace(value)->isKindOfClass(VLAssociation::class_())) continue;
    ks::as<VLAssociation>(value)->_setDebugEnabledForBinding_declarationName_declarationType(binding, self->name_,
                                                                                            self->type_);
  }
}

VLDeclaration* initWithNameTypeAssociations(VLDeclaration* self, SEL, KSString* name, KSString* type,
                                            KSDictionary* associations) {
  self = ks::sendSuper<VLDeclaration*>(&VLDeclaration::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->name_ = name->copy();
  self->type_ = type->copy();
  self->associations_ = KSRetain(associations);
  self->_setDebuggingForAssociations();
  return self;
}

void dealloc(VLDeclaration* self, SEL) {
  KSRelease(self->name_);
  KSRelease(self->type_);
  KSRelease(self->associations_);
  ks::sendSuper<void>(&VLDeclaration::_obrt_class, self, sel<"dealloc">());
}

KSString* name(VLDeclaration* self, SEL) { return self->name_; }
KSString* type(VLDeclaration* self, SEL) { return self->type_; }
KSDictionary* associations(VLDeclaration* self, SEL) { return self->associations_; }

KSString* description(VLDeclaration* self, SEL) {
  return ks::format("<%@ 0x%x name = %@ type = %@ associations = %@>", KSStringFromClass(self->isa),
                    static_cast<const void*>(self), self->name_, self->type_, self->associations_);
}

KSString* stringRepresentation(VLDeclaration* self, SEL) {
  return ks::format("%@:%@ %@\n", self->name_, self->type_, self->associations_->description());
}

}  // namespace

KS_CLASS_DEFINITION(VLDeclaration, KSObject);
KS_REGISTER_CLASS(VLDeclaration,
                  {ks::method<setDebuggingForAssociations>("_setDebuggingForAssociations"),
                   ks::method<initWithNameTypeAssociations>("initWithName:type:associations:"),
                   ks::method<dealloc>("dealloc"), ks::method<name>("name"), ks::method<type>("type"),
                   ks::method<associations>("associations"), ks::method<description>("description"),
                   ks::method<stringRepresentation>("stringRepresentation")},
                  {});
