// The attribute's owner and every setter of its description. Each setter
// announces the change before it stores anything, marks its prototype key as
// the attribute's own and, where the description of the owner's rows
// depends on it, marks the owner edited; a setter that changes nothing
// returns before the announcement.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/_OVAttributeSupport.h"

namespace {

using ks::sel;

// ---- Owner

void setParent(OVAttribute* self, SEL, id owner) {
  if (owner == self->_parent) return;
  bool isEntity = owner && ks::rootFace(owner)->isKindOfClass(OVEntity::class_());
  if (owner && !isEntity && !ks::rootFace(owner)->isKindOfClass(OVStoredProcedure::class_()))
    KSException::class_()->raise_format(
        KSInvalidArgumentException,
        ks::str<"Invalid object of type %@ passed to setParent (expected OVEntity or OVStoredProcedure">(),
        ks::rootFace(owner)->getClass());
  self->willChange();
  self->_flags.isParentAnOVEntity = isEntity ? 1 : 0;
  self->_parent = owner;
}

void setEntity(OVAttribute* self, SEL, OVEntity* entity) {
  id owner = self->_parent;
  if (ks::pointerBits(entity) == ks::pointerBits(owner)) return;
  if (self->_flags.isParentAnOVEntity && owner) {
    OVEntity* current = ks::as<OVEntity>(owner);
    // The entity's list may hold the only reference: leaving it must not
    // free the receiver under this call or its caller.
    if (current->attributeNamed(self->_name) == self) {
      self->retain()->autorelease();
      current->removeAttribute(self);
    }
  }
  self->setParent(entity);
}

// ---- Names

void setName(OVAttribute* self, SEL, KSString* name) {
  if (ov::sameString(name, self->_name)) return;
  if (KSException* refused = self->validateName(name)) refused->raise();
  OVEntity* entity = self->entity();
  OVModel* model = entity ? entity->model() : nullptr;
  id group = model ? ks::send<id>(model, sel<"modelGroup">()) : nullptr;
  if (group) ks::send<void>(group, sel<"loadAllModelObjects">());
  self->willChange();
  ov::replaceOwned(self->_name, name ? ks::as<KSString>(name->copy()) : nullptr);
  ov::markOwnerEdited(self);
}

void beautifyName(OVAttribute* self, SEL) {
  self->setName(KSString::class_()->nameForExternalName_separatorString_initialCaps(self->_name, ks::str<"_">(), NO));
}

// ---- Column

void setColumnName(OVAttribute* self, SEL, KSString* name) {
  if (!name && !self->_columnName) return;
  self->willChange();
  ov::replaceOwned(self->_columnName, name ? ks::as<KSString>(name->copy()) : nullptr);
  // A column is no definition: whatever was derived from the definition goes.
  ov::replaceDefinition(self, nullptr);
  ov::setOverrideBit(self, OVAttributeColumnNameKey);
  ov::markOwnerEdited(self);
}

// ---- Strings compared before the announcement

void setComparedString(OVAttribute* self, KSString*& field, KSString* text, uint32_t key, bool edits) {
  KSString* kept = ov::copyUnlessEmpty(text);
  if (ov::sameString(kept, field)) {
    if (kept) kept->release();
    return;
  }
  self->willChange();
  ov::replaceOwned(field, kept);
  ov::setOverrideBit(self, key);
  if (edits) ov::markOwnerEdited(self);
}

void setExternalType(OVAttribute* self, SEL, KSString* type) {
  setComparedString(self, self->_externalType, type, OVAttributeExternalTypeKey, true);
}

void setValueType(OVAttribute* self, SEL, KSString* type) {
  setComparedString(self, self->_valueType, type, OVAttributeValueTypeKey, false);
}

// ---- Strings always stored

void setValueClassName(OVAttribute* self, SEL, KSString* name) {
  self->willChange();
  ov::replaceOwned(self->_valueClassName, ov::copyUnlessEmpty(name));
  // The class found for the old name would make values of the wrong class.
  self->_valueClass = nullptr;
  ov::setOverrideBit(self, OVAttributeValueClassNameKey);
}

// The text stays the same object when it is equal; only a new text edits
// the owner.
void setFormat(OVAttribute* self, KSString*& field, KSString* format, uint32_t key) {
  self->willChange();
  KSString* kept = ov::copyUnlessEmpty(format);
  bool differs = !ov::sameString(kept, field);
  if (differs)
    ov::replaceOwned(field, kept);
  else if (kept)
    kept->release();
  ov::setOverrideBit(self, key);
  if (differs) ov::markOwnerEdited(self);
}

void setWriteFormat(OVAttribute* self, SEL, KSString* format) {
  setFormat(self, self->_writeFormat, format, OVAttributeWriteFormatKey);
}

void setReadFormat(OVAttribute* self, SEL, KSString* format) {
  setFormat(self, self->_readFormat, format, OVAttributeReadFormatKey);
}

void setMethodName(OVAttribute* self, KSString*& name, SEL& selector, KSString* text, uint32_t key) {
  self->willChange();
  ov::replaceOwned(name, ov::copyUnlessEmpty(text));
  selector = name ? KSSelectorFromString(name) : nullptr;
  ov::setOverrideBit(self, key);
}

void setValueFactoryMethodName(OVAttribute* self, SEL, KSString* text) {
  setMethodName(self, self->_valueFactoryMethodName, self->_valueFactoryMethod, text,
                OVAttributeValueFactoryMethodNameKey);
}

void setAdaptorValueConversionMethodName(OVAttribute* self, SEL, KSString* text) {
  setMethodName(self, self->_adaptorValueConversionMethodName, self->_adaptorValueConversionMethod, text,
                OVAttributeAdaptorValueConversionMethodNameKey);
}

// ---- Dictionaries and the time zone

void setUserInfo(OVAttribute* self, SEL, KSDictionary* info) {
  self->willChange();
  ov::replaceOwned(self->_userInfo, ov::copyUnlessEmpty(info));
  ov::setOverrideBit(self, OVAttributeUserInfoKey);
  ov::markOwnerEdited(self);
}

// Key 17 is never marked: the internal info always follows a prototype.
void setInternalInfo(OVAttribute* self, SEL, KSDictionary* info) {
  self->willChange();
  ov::replaceOwned(self->_internalInfo, ov::copyUnlessEmpty(info));
  ov::markOwnerEdited(self);
}

void setServerTimeZone(OVAttribute* self, SEL, KSTimeZone* zone) {
  self->willChange();
  ov::replaceOwned(self->_serverTimeZone, zone ? ks::as<KSTimeZone>(zone->copy()) : nullptr);
  ov::setOverrideBit(self, OVAttributeServerTimeZoneKey);
}

// ---- Flags and numbers

void setReadOnly(OVAttribute* self, SEL, BOOL flag) {
  bool on = flag != NO;
  if (on == (self->_flags.isReadOnly != 0)) return;
  if (!on && self->isDerived() && !self->isFlattened())
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        ks::str<"Unable to remove read only on a derived not flattened attribute">());
  self->willChange();
  self->_flags.isReadOnly = on ? 1 : 0;
  ov::setOverrideBit(self, OVAttributeReadOnlyKey);
  ov::markOwnerEdited(self);
}

void setAllowsNull(OVAttribute* self, SEL, BOOL flag) {
  bool on = flag != NO;
  if (on == (self->_flags.allowsNull != 0)) return;
  self->willChange();
  self->_flags.allowsNull = on ? 1 : 0;
  ov::setOverrideBit(self, OVAttributeAllowsNullKey);
}

void setWidth(OVAttribute* self, SEL, uint32_t width) {
  self->willChange();
  self->_width = width;
  ov::setOverrideBit(self, OVAttributeWidthKey);
}

void setPrecision(OVAttribute* self, SEL, uint32_t precision) {
  self->willChange();
  self->_precision = static_cast<uint16_t>(precision);
  ov::setOverrideBit(self, OVAttributePrecisionKey);
}

void setScale(OVAttribute* self, SEL, int32_t scale) {
  self->willChange();
  self->_scale = static_cast<int16_t>(scale);
  ov::setOverrideBit(self, OVAttributeScaleKey);
}

void setFactoryMethodArgumentType(OVAttribute* self, SEL, OVFactoryMethodArgumentType type) {
  self->willChange();
  self->_argumentType = type;
  ov::setOverrideBit(self, OVAttributeFactoryMethodArgumentTypeKey);
}

void setParameterDirection(OVAttribute* self, SEL, OVParameterDirection direction) {
  self->willChange();
  self->_parameterDirection = direction;
  ov::setOverrideBit(self, OVAttributeParameterDirectionKey);
}

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, Editing,
                     {
                         ks::method<setParent>("setParent:"),
                         ks::method<setParent>("setStoredProcedure:"),
                         ks::method<setEntity>("setEntity:"),
                         ks::method<setName>("setName:"),
                         ks::method<beautifyName>("beautifyName"),
                         ks::method<setColumnName>("setColumnName:"),
                         ks::method<setExternalType>("setExternalType:"),
                         ks::method<setValueType>("setValueType:"),
                         ks::method<setValueClassName>("setValueClassName:"),
                         ks::method<setWriteFormat>("setWriteFormat:"),
                         ks::method<setReadFormat>("setReadFormat:"),
                         ks::method<setValueFactoryMethodName>("setValueFactoryMethodName:"),
                         ks::method<setAdaptorValueConversionMethodName>("setAdaptorValueConversionMethodName:"),
                         ks::method<setUserInfo>("setUserInfo:"),
                         ks::method<setInternalInfo>("_setInternalInfo:"),
                         ks::method<setServerTimeZone>("setServerTimeZone:"),
                         ks::method<setReadOnly>("setReadOnly:"),
                         ks::method<setAllowsNull>("setAllowsNull:"),
                         ks::method<setWidth>("setWidth:"),
                         ks::method<setPrecision>("setPrecision:"),
                         ks::method<setScale>("setScale:"),
                         ks::method<setFactoryMethodArgumentType>("setFactoryMethodArgumentType:"),
                         ks::method<setParameterDirection>("setParameterDirection:"),
                     });
