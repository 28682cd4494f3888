// Queries and fetching of VLDisplayGroup: the query dictionaries a page
// edits through key paths (queryMatch.name), the qualifier made of them
// for the group itself or for its data source, query mode, and the fetch
// from the data source. A string matched for equality becomes a match
// with the default string operator and format ("caseInsensitiveLike" and
// "%@*"): the format comes from the program or the component's settings,
// and the value typed on the page is only ever its argument.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFlatMutableDictionary.h"
#include "ovcontrol/OVMutableDefaultValueDictionary.h"
#include "ovcontrol/OVQualifier.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"
#include "velora/pages/displaygroup/VLDisplayGroupSupport.h"

namespace {

using ks::sel;
using ks::str;
using M = VLDisplayGroup;
using vl::displaygroup::asks;

OVFlatMutableDictionary* queryMatch(M* self, SEL) { return self->_queryMatch; }
OVMutableDefaultValueDictionary* queryOperator(M* self, SEL) { return self->_queryOperator; }
OVFlatMutableDictionary* queryMin(M* self, SEL) { return self->_queryMin; }
OVFlatMutableDictionary* queryMax(M* self, SEL) { return self->_queryMax; }
KSMutableDictionary* queryBindings(M* self, SEL) { return self->_queryBindings; }

KSString* defaultStringMatchOperator(M* self, SEL) { return self->_defaultStringMatchOperator; }
void setDefaultStringMatchOperator(M* self, SEL, KSString* name) {
  KSRetain(name);
  KSRelease(self->_defaultStringMatchOperator);
  self->_defaultStringMatchOperator = name;
}
KSString* defaultStringMatchFormat(M* self, SEL) { return self->_defaultStringMatchFormat; }
void setDefaultStringMatchFormat(M* self, SEL, KSString* format) {
  KSRetain(format);
  KSRelease(self->_defaultStringMatchFormat);
  self->_defaultStringMatchFormat = format;
}

// The query qualifier is the desktop group's too: one copy in OVControl.
OVQualifier* qualifierForKey(M* self, SEL, KSString* key, id value, SEL selector) {
  return ov::queryQualifierForKey(self->_dataSource, key, value, selector, self->_defaultStringMatchOperator,
                                  self->_defaultStringMatchFormat);
}

void addQualifiers(M* self, SEL, KSMutableArray* list, KSDictionary* values, SEL selector) {
  ov::addQueryQualifiers(self, self->_dataSource, list, values, selector, self->_queryOperator);
}

OVQualifier* qualifierFromQueryValues(M* self, SEL) {
  return ov::qualifierFromQueryValues(self, self->_queryMax, self->_queryMin, self->_queryMatch);
}

id qualifyDisplayGroup(M* self, SEL) {
  self->setInQueryMode(NO);
  self->setQualifier(self->qualifierFromQueryValues());
  self->updateDisplayedObjects();
  return nil;
}

id qualifyDataSource(M* self, SEL) {
  self->endEditing();
  self->setInQueryMode(NO);
  ov::qualifyDataSourceWith(self->_dataSource, self->qualifierFromQueryValues());
  self->fetch();
  return nil;
}

BOOL inQueryMode(M* self, SEL) { return self->_savedAllObjects ? YES : NO; }

// In query mode the group shows only its queryMatch dictionary, selected,
// so a form bound to the selected object edits the query values.
void setInQueryMode(M* self, SEL, BOOL flag) {
  if (flag == self->inQueryMode()) return;
  if (flag) {
    self->_savedAllObjects = KSRetain(self->_allObjects);
    self->_flags |= M::kQueryMode;
    KSArray* query = self->_queryMatch ? KSArray::class_()->arrayWithObject(self->_queryMatch) : nullptr;
    self->setObjectArray(query);
    self->selectObject(self->_queryMatch);
    return;
  }
  KSMutableArray* saved = self->_savedAllObjects;
  self->_savedAllObjects = nullptr;
  self->_flags &= ~uint32_t(M::kQueryMode);
  self->setObjectArray(saved);
  KSRelease(saved);
}

KSArray* relationalOperators(M*, SEL) { return OVQualifier::class_()->relationalQualifierOperators(); }
KSArray* allOperators(M*, SEL) { return OVQualifier::class_()->allQualifierOperators(); }

id fetch(M* self, SEL) {
  self->_flags |= M::kHaveFetched;
  if (!self->_dataSource || !self->endEditing()) return nil;
  SEL question = sel<"displayGroupShouldFetch:">();
  if (asks(self, question) && !ks::send<BOOL>(self->_delegate, question, self)) return nil;
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(VLDisplayGroupWillFetchNotification, self);
  self->undoManager()->removeAllActionsWithTarget(self);
  if (ks::rootFace(self->_dataSource)->respondsToSelector(sel<"setQualifierBindings:">()))
    ks::send<void>(self->_dataSource, sel<"setQualifierBindings:">(), self->_queryBindings);
  self->setObjectArray(self->_dataSource->fetchObjects());
  self->_notify_with_with(sel<"displayGroup:didFetchObjects:">(), self, self->_allObjects);
  return nil;
}

BOOL allowsNullForKey(M* self, SEL, KSString* key) {
  if (!ks::rootFace(self->_dataSource)->respondsToSelector(sel<"entity">())) return NO;
  auto* entity = ks::as<OVEntity>(ks::send<id>(self->_dataSource, sel<"entity">()));
  return entity->attributeNamed(key)->allowsNull();
}

void presentErrorMessage(M* self, SEL, OVEditingContext*, KSString* message) {
  self->_presentAlertWithTitle_message(str<"">(), message);
}

}  // namespace

KS_REGISTER_CATEGORY(VLDisplayGroup, Queries,
                     {
                         ks::method<queryMatch>("queryMatch"),
                         ks::method<queryOperator>("queryOperator"),
                         ks::method<queryMin>("queryMin"),
                         ks::method<queryMax>("queryMax"),
                         ks::method<queryBindings>("queryBindings"),
                         ks::method<defaultStringMatchOperator>("defaultStringMatchOperator"),
                         ks::method<setDefaultStringMatchOperator>("setDefaultStringMatchOperator:"),
                         ks::method<defaultStringMatchFormat>("defaultStringMatchFormat"),
                         ks::method<setDefaultStringMatchFormat>("setDefaultStringMatchFormat:"),
                         ks::method<qualifierForKey>("_qualifierForKey:value:operatorSelector:"),
                         ks::method<addQualifiers>("_addQualifiersToArray:forValues:operatorSelector:"),
                         ks::method<qualifierFromQueryValues>("qualifierFromQueryValues"),
                         ks::method<qualifyDisplayGroup>("qualifyDisplayGroup"),
                         ks::method<qualifyDataSource>("qualifyDataSource"),
                         ks::method<inQueryMode>("inQueryMode"),
                         ks::method<setInQueryMode>("setInQueryMode:"),
                         ks::method<relationalOperators>("relationalQualifierOperators"),
                         ks::method<allOperators>("allQualifierOperators"),
                         ks::method<fetch>("fetch"),
                         ks::method<allowsNullForKey>("_allowsNullForKey:"),
                     });
KS_REGISTER_CATEGORY(VLDisplayGroup, OVMessageHandlers,
                     {ks::method<presentErrorMessage>("editingContext:presentErrorMessage:")});
