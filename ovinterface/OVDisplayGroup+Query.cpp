// Query mode of OVDisplayGroup: the five query dictionaries that controls
// reach through "@query" and "@bindings" keys, the qualifier made of them
// (one copy with the web group's, in OVControl), applied in memory or by
// the data source on a new fetch, and query mode itself, in which the
// group shows only its equal-to dictionary, selected, so that the controls
// edit query values. _savedAllObjects holds the real objects exactly while
// the group is in query mode.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDisplayGroupRules.h"
#include "ovcontrol/OVFlatMutableDictionary.h"
#include "ovcontrol/OVMutableDefaultValueDictionary.h"
#include "ovcontrol/OVQualifier.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVDisplayGroupSupport.h"

namespace {

using ks::sel;
using ks::str;
using M = OVDisplayGroup;

// Replaces the entries of one of the group's dictionaries, which stays the
// same object: controls and callers hold it.
void updateQueryDictionary(M* self, SEL, KSMutableDictionary* dictionary, KSDictionary* values) {
  dictionary->removeAllObjects();
  if (values) dictionary->addEntriesFromDictionary(values);
  self->redisplay();
}

void update(M* self, KSMutableDictionary* dictionary, KSDictionary* values) {
  ks::send<void>(self, sel<"_updateQueryDictionary:withValues:">(), dictionary, values);
}

KSMutableDictionary* equalTo(M* self, SEL) { return self->_queryMatch; }
void setEqualTo(M* self, SEL, KSDictionary* values) { update(self, self->_queryMatch, values); }
KSMutableDictionary* lessThan(M* self, SEL) { return self->_queryMax; }
void setLessThan(M* self, SEL, KSDictionary* values) { update(self, self->_queryMax, values); }
KSMutableDictionary* greaterThan(M* self, SEL) { return self->_queryMin; }
void setGreaterThan(M* self, SEL, KSDictionary* values) { update(self, self->_queryMin, values); }
KSMutableDictionary* operators(M* self, SEL) { return self->_queryOperator; }
void setOperators(M* self, SEL, KSDictionary* values) { update(self, self->_queryOperator, values); }
KSMutableDictionary* bindings(M* self, SEL) { return self->_queryBindings; }
void setBindings(M* self, SEL, KSDictionary* values) { update(self, self->_queryBindings, values); }

KSString* matchOperator(M* self, SEL) { return self->_defaultStringMatchOperator; }
void setMatchOperator(M* self, SEL, KSString* name) {
  KSRetain(name);
  KSRelease(self->_defaultStringMatchOperator);
  self->_defaultStringMatchOperator = name;
}
KSString* matchFormat(M* self, SEL) { return self->_defaultStringMatchFormat; }
void setMatchFormat(M* self, SEL, KSString* format) {
  KSRetain(format);
  KSRelease(self->_defaultStringMatchFormat);
  self->_defaultStringMatchFormat = format;
}

// The marker is the character before the first ".": "=", "<", ">" or "Op";
// "@bindings" keys name the binding values whatever follows.
KSMutableDictionary* queryDictForKey(M* self, SEL cmd, KSString* key, KSString** suffix) {
  if (!key) return nullptr;
  KSRange dot = key->rangeOfString(str<".">());
  if (dot.location == KSNotFound) return nullptr;
  KSMutableDictionary* found = nullptr;
  unichar marker = dot.location ? key->characterAtIndex(dot.location - 1) : 0;
  if (key->hasPrefix(str<"@bindings">())) found = self->_queryBindings;
  else if (marker == '=') found = self->_queryMatch;
  else if (marker == '<') found = self->_queryMax;
  else if (marker == '>') found = self->_queryMin;
  else if (marker == 'p' && dot.location >= 2 && key->characterAtIndex(dot.location - 2) == 'O')
    found = self->_queryOperator;
  else
    ks::raise(KSInvalidArgumentException, "%@: Invalid @query key: '%@'.  Must use '=', '>', '<', or 'Op'",
              _KSMethodExceptionProem(self, cmd), key);
  if (suffix) *suffix = key->substringFromIndex(dot.location + 1);
  return found;
}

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

BOOL inQueryMode(M* self, SEL) { return self->_savedAllObjects ? YES : NO; }

void setInQueryMode(M* self, SEL, BOOL flag) {
  if (flag == self->inQueryMode()) return;
  if (flag) {
    self->_savedAllObjects = KSRetain(self->_allObjects);
    self->setObjectArray(KSArray::class_()->arrayWithObject(self->_queryMatch));
    self->selectObject(self->_queryMatch);
    return;
  }
  KSMutableArray* saved = self->_savedAllObjects;
  self->_savedAllObjects = nullptr;
  self->setObjectArray(saved);
  KSRelease(saved);
}

void qualifyDisplayGroup(M* self, SEL) {
  self->setInQueryMode(NO);
  self->setQualifier(self->qualifierFromQueryValues());
  self->updateDisplayedObjects();
}

// The data source's own qualifier is kept where it has an auxiliary one.
void qualifyDataSource(M* self, SEL) {
  self->endEditing();
  self->setInQueryMode(NO);
  ov::qualifyDataSourceWith(self->_dataSource, self->qualifierFromQueryValues());
  self->fetch();
}

}  // namespace

KS_REGISTER_CATEGORY(OVDisplayGroup, Query,
                     {
                         ks::method<updateQueryDictionary>("_updateQueryDictionary:withValues:"),
                         ks::method<equalTo>("equalToQueryValues"),
                         ks::method<setEqualTo>("setEqualToQueryValues:"),
                         ks::method<lessThan>("lessThanQueryValues"),
                         ks::method<setLessThan>("setLessThanQueryValues:"),
                         ks::method<greaterThan>("greaterThanQueryValues"),
                         ks::method<setGreaterThan>("setGreaterThanQueryValues:"),
                         ks::method<operators>("queryOperatorValues"),
                         ks::method<setOperators>("setQueryOperatorValues:"),
                         ks::method<bindings>("queryBindingValues"),
                         ks::method<setBindings>("setQueryBindingValues:"),
                         ks::method<matchOperator>("defaultStringMatchOperator"),
                         ks::method<setMatchOperator>("setDefaultStringMatchOperator:"),
                         ks::method<matchFormat>("defaultStringMatchFormat"),
                         ks::method<setMatchFormat>("setDefaultStringMatchFormat:"),
                         ks::method<queryDictForKey>("_queryDictForKey:keySuffix:"),
                         ks::method<qualifierForKey>("_qualifierForKey:value:operatorSelector:"),
                         ks::method<addQualifiers>("_addQualifiersToArray:forValues:operatorSelector:"),
                         ks::method<qualifierFromQueryValues>("qualifierFromQueryValues"),
                         ks::method<inQueryMode>("inQueryMode"),
                         ks::method<setInQueryMode>("setInQueryMode:"),
                         ks::method<qualifyDisplayGroup>("qualifyDisplayGroup"),
                         ks::method<qualifyDataSource>("qualifyDataSource"),
                     });
