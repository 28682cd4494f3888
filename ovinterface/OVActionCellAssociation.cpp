// OVActionCellAssociation's description of itself (what the palette reads
// to offer it for an object), its control and the association of the cell
// being edited.
#include "ovinterface/OVActionCellAssociation.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociationSupport.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSControl.h"
#include "platform/glasswork/KSForm.h"
#include "platform/glasswork/KSView.h"

namespace {

using ks::str;
using M = OVActionCellAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, KSActionCell::class_());
}

// Usable with any action cell, but the default of a form cell only.
float priorityForUseWithObject(Class cls, SEL, id object) {
  if (!ks::asClass<M>(cls)->isUsableWithObject(object)) return 0.0f;
  return ov::association::isInstanceOf(object, KSFormCell::class_()) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVCellAssoc">(); }

KSCell* cellOf(M* self) {
  return ov::association::isInstanceOf(self->_object, KSCell::class_()) ? static_cast<KSCell*>(self->_object) : nil;
}

void establishConnection(M* self, SEL) {
  if (self->_isConnected) return;
  ks::sendSuper<void>(&M::_obrt_class, self, ks::sel<"establishConnection">());
  if (KSCell* cell = cellOf(self)) cell->setRepresentedObject(self);
}

// The cell lets go of the association before the base breaks (the
// registry still holds it then).
void breakConnection(M* self, SEL) {
  KSCell* cell = self->_isConnected ? cellOf(self) : nil;
  if (cell && cell->representedObject() == self) cell->setRepresentedObject(nil);
  ks::sendSuper<void>(&M::_obrt_class, self, ks::sel<"breakConnection">());
}

KSControl* control(M* self, SEL) {
  KSCell* cell = cellOf(self);
  KSView* view = cell ? cell->controlView() : nil;
  return ov::association::isInstanceOf(view, KSControl::class_()) ? static_cast<KSControl*>(view) : nil;
}

// The selected cell's association; nil when that cell has none.
OVGenericControlAssociation* editingAssociation(M* self, SEL) {
  KSControl* control = self->control();
  KSCell* selected = control ? control->selectedCell() : nil;
  id represented = selected ? selected->representedObject() : nil;
  return ov::association::isInstanceOf(represented, OVGenericControlAssociation::class_())
             ? static_cast<OVGenericControlAssociation*>(represented)
             : nil;
}

}  // namespace

KS_CLASS_DEFINITION(OVActionCellAssociation, OVGenericControlAssociation);
KS_REGISTER_CLASS(OVActionCellAssociation,
                  {
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<control>("control"),
                      ks::method<editingAssociation>("editingAssociation"),
                  },
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<displayName>("displayName"),
                  });
