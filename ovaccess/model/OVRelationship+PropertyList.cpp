// Reading and writing a relationship's property list. Reading takes two
// steps: the fields and the destination while the entity reads itself, the
// definition or the joins once every entity of the model exists, since both
// name properties of other entities. Writing gives only what differs from
// a new relationship, except the join semantic, which is always written.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovaccess/model/_OVRelationshipSupport.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;
using ks::str;

// The model's entity of that name, else the group's, else the one the
// group's delegate supplies; raises when none does.
OVEntity* findDestination(OVRelationship* self, KSString* name) {
  OVModel* model = self->_entity ? self->_entity->model() : nullptr;
  OVEntity* found = model ? model->entityNamed(name) : nullptr;
  OVModelGroup* group = ov::modelGroupOfEntity(self->_entity);
  if (!found && group) found = group->entityNamed(name);
  id delegate = ov::modelGroupDelegate(group);
  SEL ask = sel<"relationship:failedToLookupDestinationNamed:">();
  if (!found && delegate && ks::rootFace(delegate)->respondsToSelector(ask))
    found = ks::send<OVEntity*>(delegate, ask, self, name);
  if (!found)
    KSException::class_()->raise_format(
        KSInvalidArgumentException,
        str<"%s: cannot find entity named %@ for destination of relationship %@ in entity %@.">(),
        "initWithPropertyList:owner:", name, self->_name, self->_entity ? self->_entity->name() : nullptr);
  return found;
}

void readFields(OVRelationship* self, KSDictionary* plist) {
  if (KSString* name = ov::plistString(plist, "name")) self->_name = ks::as<KSString>(name->copy());
  if (KSString* destination = ov::plistString(plist, "destination"))
    self->_destination = findDestination(self, destination);
  self->setToMany(ov::plistFlag(plist, "isToMany"));
  self->setIsMandatory(ov::plistFlag(plist, "isMandatory"));
  self->setOwnsDestination(ov::plistFlag(plist, "ownsDestination"));
  self->setPropagatesPrimaryKey(ov::plistFlag(plist, "propagatesPrimaryKey"));
  KSDictionary* info = ov::plistDictionary(plist, "userInfo");
  if (!info) info = ov::plistDictionary(plist, "userDictionary");
  if (info) self->setUserInfo(info);
  if (KSDictionary* internal = ov::plistDictionary(plist, "internalInfo")) self->_setInternalInfo(internal);
  if (id count = plist->objectForKey(str<"numberOfToManyFaultsToBatchFetch">())) {
    ov::setRelationshipFlags(&self->_flags, ov::kRelationshipBatchFaulting, ov::kRelationshipBatchFaulting);
    self->_batchCount = static_cast<uint32_t>(ks::send<int>(count, sel<"intValue">()));
  }
  if (KSString* rule = ov::plistString(plist, "deleteRule")) self->setDeleteRule(self->_deleteRuleFromString(rule));
  KSString* qualifier = ov::plistString(plist, "qualifier");
  if (qualifier && qualifier->length())
    self->setAuxiliaryQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(qualifier));
  KSString* semantic = ov::plistString(plist, "joinSemantic");
  if (semantic && semantic->length())
    self->setJoinSemantic(OVRelationship::class_()->_joinSemanticForName(semantic));
}

OVRelationship* initWithPropertyList(OVRelationship* self, SEL, KSDictionary* plist, id owner) {
  self = ks::send<OVRelationship*>(self, sel<"init">());
  if (!self) return self;
  self->_entity = owner ? ks::as<OVEntity>(owner) : nullptr;
  // A failed read leaves no relationship behind.
  try {
    readFields(self, plist);
  } catch (...) {
    self->release();
    throw;
  }
  return self;
}

void awakeWithPropertyList(OVRelationship* self, SEL, KSDictionary* plist) {
  KSString* definition = ov::plistString(plist, "definition");
  if (!definition) definition = ov::plistString(plist, "dataPath");
  if (definition) {
    self->setDefinition(definition);
    return;
  }
  KSArray* joins = ov::plistArray(plist, "joins");
  OVEntity* destination = self->destinationEntity();
  for (uint32_t i = 0, n = joins ? joins->count() : 0; i < n; ++i) {
    id item = joins->objectAtIndex(i);
    if (!ks::rootFace(item)->isKindOfClass(KSDictionary::class_())) continue;
    KSDictionary* description = ks::as<KSDictionary>(item);
    // Older models give the semantic with each join.
    if (KSString* semantic = ov::plistString(description, "joinSemantic"))
      self->_joinSemantic = OVRelationship::class_()->_joinSemanticForName(semantic);
    OVAttribute* source = self->_entity->attributeNamed(ov::plistString(description, "sourceAttribute"));
    OVAttribute* target = destination->attributeNamed(ov::plistString(description, "destinationAttribute"));
    OVJoin* join = OVJoin::class_()->alloc()->initWithSourceAttribute_destinationAttribute(source, target);
    try {
      self->addJoin(join);
    } catch (...) {
      join->release();
      throw;
    }
    join->release();
  }
}

KSString* flagText(bool on) { return on ? str<"Y">() : str<"N">(); }

void encodeIntoPropertyList(OVRelationship* self, SEL, KSMutableDictionary* plist) {
  if (self->_name) plist->setObject_forKey(ks::as<KSString>(self->_name->copy())->autorelease(), str<"name">());
  if (self->isFlattened()) {
    if (KSString* definition = self->definition())
      plist->setObject_forKey(ks::as<KSString>(definition->copy())->autorelease(), str<"definition">());
  } else {
    plist->setObject_forKey(flagText(self->isToMany()), str<"isToMany">());
    if (self->_destination) plist->setObject_forKey(self->_destination->name(), str<"destination">());
  }
  if (self->_userInfo) plist->setObject_forKey(self->_userInfo, str<"userInfo">());
  if (self->_internalInfo) plist->setObject_forKey(self->_internalInfo, str<"internalInfo">());
  uint32_t flags = ov::relationshipFlagWord(&self->_flags);
  if (flags & ov::kRelationshipBatchFaulting)
    plist->setObject_forKey(KSNumber::class_()->numberWithUnsignedInt(self->_batchCount),
                            str<"numberOfToManyFaultsToBatchFetch">());
  if (flags & ov::kRelationshipMandatory) plist->setObject_forKey(str<"Y">(), str<"isMandatory">());
  if (flags & ov::kRelationshipOwnsDestination) plist->setObject_forKey(str<"Y">(), str<"ownsDestination">());
  if (flags & ov::kRelationshipPropagatesKey) plist->setObject_forKey(str<"Y">(), str<"propagatesPrimaryKey">());
  if (uint32_t rule = self->deleteRule())
    plist->setObject_forKey(self->_stringFromDeleteRule(rule), str<"deleteRule">());
  if (self->_qualifier) plist->setObject_forKey(self->_qualifier->description(), str<"qualifier">());
  if (uint32_t n = self->_joins ? self->_joins->count() : 0) {
    KSMutableArray* joins = KSMutableArray::class_()->arrayWithCapacity(n);
    for (uint32_t i = 0; i < n; ++i) {
      OVJoin* join = ks::as<OVJoin>(self->_joins->objectAtIndex(i));
      KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(2);
      if (KSString* source = join->sourceAttribute()->name()) d->setObject_forKey(source, str<"sourceAttribute">());
      if (KSString* target = join->destinationAttribute()->name())
        d->setObject_forKey(target, str<"destinationAttribute">());
      joins->addObject(d);
    }
    plist->setObject_forKey(joins, str<"joins">());
  }
  plist->setObject_forKey(OVRelationship::class_()->_nameForJoinSemantic(self->_joinSemantic), str<"joinSemantic">());
}

}  // namespace

KS_REGISTER_CATEGORY(OVRelationship, PropertyList,
                     {
                         ks::method<initWithPropertyList>("initWithPropertyList:owner:"),
                         ks::method<awakeWithPropertyList>("awakeWithPropertyList:"),
                         ks::method<encodeIntoPropertyList>("encodeIntoPropertyList:"),
                     });
