// VLComponent's bindings: the parent, binding names and associations its
// component reference gives it, the values pulled down before and pushed up
// after each phase, the explicit binding operations and the parent actions
// a child runs. Names and associations sit at the same indexes.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLContext.h"

namespace {

using ks::sel;

id object(VLComponent* component) { return reinterpret_cast<id>(component); }  // a component is an object

template <class T>
void replaceRetained(T** field, T* value) {
  if (*field == value) return;
  T* old = *field;
  *field = KSRetain(value);
  KSRelease(old);
}

void setParent(VLComponent* self, SEL, VLComponent* parent, KSArray* associations, KSArray* keys,
               VLElement* contents) {
  self->_parent = parent;
  replaceRetained(&self->_associations, associations);
  replaceRetained(&self->_keys, keys);
  replaceRetained(&self->_childTemplate, contents);
}

VLComponent* parent(VLComponent* self, SEL) { return self->_parent; }
BOOL synchronizes(VLComponent*, SEL) { return YES; }

VLAssociation* associationAt(VLComponent* self, uint32_t i) {
  return ks::as<VLAssociation>(self->_associations->objectAtIndex(i));
}
KSString* keyAt(VLComponent* self, uint32_t i) { return ks::as<KSString>(self->_keys->objectAtIndex(i)); }

void pullValuesDown(VLComponent* self, SEL) {
  if (!self->_isSynchronized) return;
  uint32_t count = self->_keys ? self->_keys->count() : 0;
  for (uint32_t i = 0; i < count; i++)
    self->takeValue_forKey(associationAt(self, i)->valueInComponent(object(self->_parent)), keyAt(self, i));
}

void pushValuesUp(VLComponent* self, SEL) {
  if (!self->_isSynchronized) return;
  uint32_t count = self->_keys ? self->_keys->count() : 0;
  for (uint32_t i = 0; i < count; i++) {
    VLAssociation* association = associationAt(self, i);
    if (!association->isValueSettable()) continue;
    association->setValue_inComponent(self->valueForKey(keyAt(self, i)), object(self->_parent));
  }
}

VLAssociation* associationWithName(VLComponent* self, SEL, KSString* binding) {
  uint32_t index = self->_keys && binding ? self->_keys->indexOfObject(binding) : KSNotFound;
  return index == KSNotFound ? nil : associationAt(self, index);
}

id valueForBinding(VLComponent* self, SEL, KSString* binding) {
  return self->_associationWithName(binding)->valueInComponent(object(self->_parent));
}

void setValueForBinding(VLComponent* self, SEL, id value, KSString* binding) {
  VLAssociation* association = self->_associationWithName(binding);
  if (!association) return;
  if (!association->isValueSettable())
    ks::raise(KSGenericException, "%@: Cannot set value for binding '%@' -- corresponding association %@ is not settable.",
              object(self), binding, reinterpret_cast<id>(association));
  association->setValue_inComponent(value, object(self->_parent));
}

BOOL hasBinding(VLComponent* self, SEL, KSString* binding) { return self->_associationWithName(binding) != nil; }

id performParentAction(VLComponent* self, SEL, KSString* action) {
  VLContext* context = self->context();
  VLComponent* parent = self->_parent;
  context->_setCurrentComponent(parent);
  self->_pushValuesUp();
  id result = nil;
  KS_DURING
    result = parent->valueForKey(action);
  KS_HANDLER
    ks::raise(KSGenericException,
              "<VLComponent> %@.\nException in 'performParentAction:inContext:'.\nParent: '%@'.\nAction: '%@'.\nOne "
              "of the following errors may have occurred:\n1. The parent does not have a method named '%@'.\n2. An "
              "error occured while executing the method '%@'.\nPlease, read the following logs carefully and "
              "advise.\n%@",
              object(self), object(parent), action, action, action, localException->description());
  KS_ENDHANDLER
  self->_pullValuesDown();
  context->_setCurrentComponent(self);
  return result;
}

}  // namespace

KS_REGISTER_CATEGORY(VLComponent, VLSynchronizing,
                     {ks::method<setParent>("_setParent:associations:keys:template:"),
                      ks::method<pullValuesDown>("_pullValuesDown"), ks::method<pushValuesUp>("_pushValuesUp"),
                      ks::method<associationWithName>("_associationWithName:"),
                      ks::method<synchronizes>("synchronizesVariablesWithBindings"),
                      ks::method<valueForBinding>("valueForBinding:"),
                      ks::method<setValueForBinding>("setValue:forBinding:"), ks::method<hasBinding>("hasBinding:"),
                      ks::method<parent>("parent"), ks::method<performParentAction>("performParentAction:")});
