// OVMasterCopyAssociation: its description of itself (what the palette
// reads to offer it for an object and to bind its aspects; the arrays are
// built once and kept for the life of the process), its observation of the
// detail group, the two groups kept in step and its set-up in a layout
// document.
#include "ovinterface/OVMasterCopyAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::keptArray;
using M = OVMasterCopyAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  return isInstanceOf(object, OVDisplayGroup::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVMasterCopyAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"parent">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"parent">(); }

// Notified before the associations of the controls (3), so a detail
// group has its objects before they read them.
int priority(M*, SEL) { return 2; }

OVDisplayGroup* masterOf(M* self) { return self->displayGroupForAspect(str<"parent">()); }

// The base connects first: when it refuses, nothing is observed.
void establishConnection(M* self, SEL) {
  if (self->_isConnected) return;
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"establishConnection">());
  self->_nonRetainedObject = ks::asIfInstance<OVDisplayGroup>(self->_object);
  if (self->_nonRetainedObject) OVObserverCenter::class_()->addObserver_forObject(self, self->_nonRetainedObject);
  self->_doneInit = NO;
}

// The base operation may free the association (the registry held it
// last), so the field is cleared before it.
void breakConnection(M* self, SEL) {
  if (!self->_isConnected) return;
  if (self->_nonRetainedObject) OVObserverCenter::class_()->removeObserver_forObject(self, self->_nonRetainedObject);
  self->_nonRetainedObject = nullptr;
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"breakConnection">());
}

void selectLike(OVDisplayGroup* target, OVDisplayGroup* model) {
  KSArray* objects = model->selectedObjects();
  target->clearSelection();
  target->selectObjectsIdenticalTo_selectFirstOnNoMatch(objects, NO);
}

void subjectChanged(M* self, SEL) {
  OVDisplayGroup* master = masterOf(self);
  auto* detail = ks::asIfInstance<OVDisplayGroup>(self->_object);
  if (!master || !detail || master == detail) return;
  detail->setDataSource(master->dataSource());
  if (master->contentsChanged())
    detail->fetch();
  else if (detail->contentsChanged())
    master->fetch();
  if (master->selectionChanged())
    selectLike(detail, master);
  else if (detail->selectionChanged())
    selectLike(master, detail);
}

// The document's operations go by selector: the layout editor is not
// linked here, and any document answering them will do.
void connectionMadeToAspect(M* self, SEL, KSString*, id document) {
  OVDisplayGroup* master = masterOf(self);
  auto* detail = ks::asIfInstance<OVDisplayGroup>(self->_object);
  if (!master || !detail) return;
  OVDataSource* masters = master->dataSource();
  OVDetailDataSource* details =
      OVDetailDataSource::class_()->alloc()->initWithMasterDataSource_detailKey(masters, nullptr)->autorelease();
  details->setParentDataSource_relationshipKey(masters, nullptr);
  detail->setDataSource(details);
  ks::send<void>(document, sel<"attachObject:toParent:">(), details, detail);
  ks::send<void>(document, sel<"makePZConnectorForDataSourceOfDisplayGroup:">(), detail);
}

}  // namespace

KS_CLASS_DEFINITION(OVMasterCopyAssociation, OVAssociation);
KS_REGISTER_CLASS(OVMasterCopyAssociation,
                  {
                      ks::method<priority>("priority"),
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<breakConnection>("breakConnection"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<connectionMadeToAspect>("connectionMadeToAspect:document:"),
                  },
                  {
                      ks::method<isUsableWithObject>("isUsableWithObject:"),
                      ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                      ks::method<displayName>("displayName"),
                      ks::method<aspects>("aspects"),
                      ks::method<aspectSignatures>("aspectSignatures"),
                      ks::method<primaryAspect>("primaryAspect"),
                  },
                  {
                      ks::ivar<&M::_currentMasterValue>("_currentMasterValue"),
                      ks::ivar<&M::_currentMasterEO>("_currentMasterEO"),
                      ks::ivar<&M::_nonRetainedObject>("_nonRetainedObject"),
                      ks::ivar<&M::_doneInit>("_doneInit"),
                      ks::ivar<&M::_lastCount>("_lastCount"),
                  });
