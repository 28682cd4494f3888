// OVMasterDetailAssociation: its description of itself (what the palette
// reads to offer it for an object and to bind its aspects; the arrays are
// built once and kept for the life of the process), and the qualification
// of the detail group at each notice of the master group.
#include "ovinterface/OVMasterDetailAssociation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using ks::sel;
using ks::str;
using ov::association::keptArray;
using M = OVMasterDetailAssociation;

BOOL isUsableWithObject(Class, SEL, id object) {
  using ov::association::isInstanceOf;
  auto* group = ks::asIfInstance<OVDisplayGroup>(object);
  if (!group) return NO;
  OVDataSource* source = group->dataSource();
  return !source || isInstanceOf(source, OVDetailDataSource::class_());
}

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 1.0f : 0.0f;
}

KSString* displayName(Class, SEL) { return str<"OVMasterDetailAssoc">(); }

KSArray* aspects(Class, SEL) {
  static KSArray* const kept = keptArray({str<"parent">()});
  return kept;
}

KSArray* aspectSignatures(Class, SEL) {
  static KSArray* const kept = keptArray({str<"1M">()});
  return kept;
}

KSString* primaryAspect(Class, SEL) { return str<"parent">(); }

// Notified before the associations of the controls (3), so a detail
// group has its objects before they read them.
int priority(M*, SEL) { return 2; }

// Interface files of the older persistence release keep master-detail
// links under the class's old name.
void load(Class, SEL) {
  KSUnarchiver::class_()->decodeClassName_asClassName(str<"OVQualifiedAssociation">(),
                                                      str<"OVMasterDetailAssociation">());
}

void remember(id& field, id value) {
  KSRetain(value);
  KSRelease(field);
  field = value;
}

bool isArray(id value) { return value && ks::rootFace(value)->isKindOfClass(KSArray::class_()); }

// The master's value for the key, or false when reading it raised (a key
// the object does not have, say).
bool readValue(id master, KSString* key, id* value) {
  bool read = true;
  KS_DURING
    *value = ks::rootFace(master)->valueForKeyPath(key);
  KS_HANDLER
    read = false;
  KS_ENDHANDLER
  return read;
}

void qualifyAndFetch(OVDisplayGroup* detail, KSString* key, id master) {
  detail->dataSource()->qualifyWithRelationshipKey_ofObject(key, master);
  detail->fetch();
}

// Without a master group, a key, a detail group, or a data source to
// qualify, there is nothing to show and nothing is asked.
void subjectChanged(M* self, SEL) {
  OVAssociationBinding* slot = ov::association::slotFor(self, str<"parent">());
  OVDisplayGroup* master = slot ? slot->displayGroup : nullptr;
  KSString* key = slot ? slot->key : nullptr;
  auto* detail = ks::asIfInstance<OVDisplayGroup>(self->_object);
  if (!master || !key || !detail) return;
  if (!detail->dataSource()) {
    OVDataSource* masters = master->dataSource();
    if (!masters) return;
    detail->setDataSource(masters->dataSourceQualifiedByKey(key));
    if (!detail->dataSource()) return;
  }
  KSArray* selected = master->selectedObjects();
  if (!selected || selected->count() != 1) {
    detail->dataSource()->qualifyWithRelationshipKey_ofObject(key, nil);
    remember(self->_currentMasterValue, nil);
    remember(self->_currentMasterEO, nil);
    detail->fetch();
    return;
  }
  id chosen = selected->objectAtIndex(0);
  id value = nil;
  if (!readValue(chosen, key, &value)) {
    // The remembered master is forgotten too: the detail now shows this
    // object's, so the next notice fetches again, for whichever object.
    if (chosen == self->_currentMasterEO) return;
    qualifyAndFetch(detail, key, chosen);
    remember(self->_currentMasterValue, nil);
    remember(self->_currentMasterEO, nil);
    return;
  }
  if (chosen == self->_currentMasterEO && value == self->_currentMasterValue &&
      (!isArray(value) || ks::as<KSArray>(value)->count() == self->_lastCount))
    return;
  qualifyAndFetch(detail, key, chosen);
  id after = nil;
  readValue(chosen, key, &after);
  remember(self->_currentMasterValue, after);
  remember(self->_currentMasterEO, chosen);
  self->_lastCount = detail->displayedObjects()->count();
}

void dealloc(M* self, SEL) {
  remember(self->_currentMasterValue, nil);
  remember(self->_currentMasterEO, nil);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(OVMasterDetailAssociation, OVAssociation);
KS_REGISTER_CLASS(OVMasterDetailAssociation,
                  {
                      ks::method<priority>("priority"),
                      ks::method<subjectChanged>("subjectChanged"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {
                      ks::method<load>("load"),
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
                      ks::ivar<&M::_lastCount>("_lastCount"),
                  });
