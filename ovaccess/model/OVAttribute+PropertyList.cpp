// The attribute in an entity's property list: reading (older key names
// included), completing once the owner's properties exist, and writing. An
// attribute with a prototype writes only the keys it overrides, so a
// prototype changed later reaches every attribute that did not; a value of
// the wrong kind in a list reads as absent.
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSScanner.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/_OVAttributeSupport.h"
#include "ovaccess/model/_OVEntitySupport.h"

namespace {

using ks::sel;
using ks::str;

// ---- Reading

// A number written as text or as a number; absent for anything else.
bool plistInt(KSDictionary* plist, const char* key, int* value) {
  id found = plist->objectForKey(KSString::class_()->stringWithUTF8String(key));
  if (!found) return false;
  KSObject* object = ks::rootFace(found);
  if (!object->isKindOfClass(KSString::class_()) && !object->isKindOfClass(KSNumber::class_())) return false;
  *value = ks::send<int>(found, sel<"intValue">());
  return true;
}

KSString* firstString(KSDictionary* plist, const char* key, const char* older, const char* oldest = nullptr) {
  KSString* found = ov::plistString(plist, key);
  if (!found) found = ov::plistString(plist, older);
  if (!found && oldest) found = ov::plistString(plist, oldest);
  return found;
}

OVFactoryMethodArgumentType argumentTypeNamed(KSString* name) {
  if (name->isEqualToString(str<"OVFactoryMethodArgumentIsKSString">())) return OVFactoryMethodArgumentIsKSString;
  if (name->isEqualToString(str<"OVFactoryMethodArgumentIsBytes">())) return OVFactoryMethodArgumentIsBytes;
  return OVFactoryMethodArgumentIsKSData;
}

KSString* argumentTypeName(OVFactoryMethodArgumentType type) {
  switch (type) {
    case OVFactoryMethodArgumentIsKSString: return str<"OVFactoryMethodArgumentIsKSString">();
    case OVFactoryMethodArgumentIsBytes: return str<"OVFactoryMethodArgumentIsBytes">();
    default: return str<"OVFactoryMethodArgumentIsKSData">();
  }
}

// varchar(20) with no width: the type varchar and the width 20.
void takeWidthFromExternalType(OVAttribute* self) {
  KSString* type = self->_externalType;
  if (self->_width || !type) return;
  KSRange open = type->rangeOfString(str<"(">());
  if (open.length == 0) return;
  KSScanner* scanner = KSScanner::class_()->scannerWithString(type);
  scanner->setScanLocation(open.location + 1);
  int width = 0;
  if (!scanner->scanInt(&width)) return;
  self->setWidth(static_cast<uint32_t>(width));
  self->setExternalType(type->substringToIndex(open.location));
}

id initWithPropertyList(OVAttribute* self, SEL, KSDictionary* plist, id owner) {
  self = ks::send<OVAttribute*>(self, sel<"init">());
  if (!self) return self;
  KSString* name = ov::plistString(plist, "name");
  self->_name = name ? ks::as<KSString>(name->copy()) : nullptr;
  self->setParent(owner);

  if (KSString* prototypeName = ov::plistString(plist, "prototypeName")) {
    OVModel* model = ov::ownerModel(self);
    self->setPrototype(model ? model->prototypeAttributeNamed(prototypeName) : nullptr);
  }
  if (KSString* type = ov::plistString(plist, "externalType")) self->setExternalType(type);
  if (ov::plistString(plist, "isReadOnly")) self->setReadOnly(ov::plistFlag(plist, "isReadOnly"));
  if (ov::plistString(plist, "allowsNull"))
    self->setAllowsNull(ov::plistFlag(plist, "allowsNull"));
  else if (!self->_prototypeName)
    self->setAllowsNull(NO);
  if (KSString* type = ov::plistString(plist, "valueType")) self->setValueType(type);
  if (KSString* className = ov::plistString(plist, "valueClassName")) self->setValueClassName(className);
  if (KSString* format = firstString(plist, "writeFormat", "updateFormat", "insertFormat")) self->setWriteFormat(format);
  if (KSString* format = firstString(plist, "readFormat", "selectFormat")) self->setReadFormat(format);
  int number = 0;
  if (plistInt(plist, "maximumLength", &number) || plistInt(plist, "width", &number))
    self->setWidth(static_cast<uint32_t>(number));
  if (KSString* method = ov::plistString(plist, "valueFactoryMethodName")) self->setValueFactoryMethodName(method);
  if (KSString* method = ov::plistString(plist, "adaptorValueConversionMethodName"))
    self->setAdaptorValueConversionMethodName(method);
  if (KSString* type = ov::plistString(plist, "factoryMethodArgumentType"))
    self->_argumentType = argumentTypeNamed(type);
  if (plistInt(plist, "precision", &number)) self->setPrecision(static_cast<uint32_t>(number));
  if (plistInt(plist, "scale", &number)) self->setScale(number);
  takeWidthFromExternalType(self);
  if (KSString* zone = ov::plistString(plist, "serverTimeZone"))
    self->setServerTimeZone(KSTimeZone::class_()->timeZoneWithName(zone));
  if (plistInt(plist, "parameterDirection", &number))
    self->setParameterDirection(static_cast<OVParameterDirection>(number));
  KSDictionary* info = ov::plistDictionary(plist, "userInfo");
  if (!info) info = ov::plistDictionary(plist, "userDictionary");
  // Without one of its own, an attribute with a prototype keeps the
  // prototype's: clearing it would count as an override of nothing.
  if (info || !self->_prototypeName) self->setUserInfo(info);
  if (KSDictionary* internal = ov::plistDictionary(plist, "internalInfo")) self->_setInternalInfo(internal);
  return self;
}

void awakeWithPropertyList(OVAttribute* self, SEL, KSDictionary* plist) {
  if (KSString* definition = ov::plistString(plist, "definition")) {
    self->_setDefinitionWithoutFlushingCaches(definition);
    ov::markOwnerEdited(self);
    return;
  }
  if (KSString* column = ov::plistString(plist, "columnName")) {
    self->setColumnName(column);
    return;
  }
  id older = plist->objectForKey(str<"externalName">());
  if (!older) return;
  if (ks::rootFace(older)->isKindOfClass(KSString::class_())) {
    self->setColumnName(ks::as<KSString>(older));
  } else if (ks::rootFace(older)->isKindOfClass(KSDictionary::class_())) {
    ov::replaceDefinition(self,
                          ov::retainedDefinitionArray(self->_objectForPlist_fromZone(older, self->zone()), self->zone()));
  }
}

// ---- Writing

void putString(KSMutableDictionary* plist, const char* key, KSString* value) {
  plist->setObject_forKey(ks::as<KSString>(value->copy())->autorelease(), KSString::class_()->stringWithUTF8String(key));
}

template <class T>
void putNumber(KSMutableDictionary* plist, const char* key, KSString* format, T value) {
  plist->setObject_forKey(KSString::class_()->stringWithFormat(format, value),
                          KSString::class_()->stringWithUTF8String(key));
}

void encodeIntoPropertyList(OVAttribute* self, SEL, KSMutableDictionary* plist) {
  bool prototyped = ov::lookedUpPrototype(self) != nullptr;
  // Written without a prototype, or when the attribute overrides the key.
  auto own = [&](uint32_t key) { return !prototyped || ov::overrideBit(self, key); };
  // Numbers and flags: without a prototype only when set; with one exactly
  // when overridden, so an overridden 0 or "N" is written too.
  auto ownSet = [&](uint32_t key, bool set) { return prototyped ? ov::overrideBit(self, key) : set; };

  if (self->_name) putString(plist, "name", self->_name);
  if (self->_prototypeName) putString(plist, "prototypeName", self->_prototypeName);
  if (self->_columnName) {
    if (own(OVAttributeColumnNameKey)) putString(plist, "columnName", self->_columnName);
  } else if (KSString* definition = self->definition()) {
    plist->setObject_forKey(definition, str<"definition">());
  }
  if (self->_externalType && own(OVAttributeExternalTypeKey)) putString(plist, "externalType", self->_externalType);
  if (self->_valueType && own(OVAttributeValueTypeKey)) putString(plist, "valueType", self->_valueType);
  if (self->_valueClassName && own(OVAttributeValueClassNameKey))
    putString(plist, "valueClassName", self->_valueClassName);
  if (self->_writeFormat && own(OVAttributeWriteFormatKey)) putString(plist, "writeFormat", self->_writeFormat);
  if (self->_readFormat && own(OVAttributeReadFormatKey)) putString(plist, "readFormat", self->_readFormat);
  if (ownSet(OVAttributeWidthKey, self->_width != 0)) putNumber(plist, "width", str<"%d">(), static_cast<int>(self->_width));
  if (self->_serverTimeZone && own(OVAttributeServerTimeZoneKey))
    putString(plist, "serverTimeZone", self->_serverTimeZone->name());
  if (self->_valueFactoryMethodName && own(OVAttributeValueFactoryMethodNameKey))
    putString(plist, "valueFactoryMethodName", self->_valueFactoryMethodName);
  if (self->_adaptorValueConversionMethodName && own(OVAttributeAdaptorValueConversionMethodNameKey))
    putString(plist, "adaptorValueConversionMethodName", self->_adaptorValueConversionMethodName);
  if (self->_argumentType != OVFactoryMethodArgumentIsKSData && own(OVAttributeFactoryMethodArgumentTypeKey))
    plist->setObject_forKey(argumentTypeName(self->_argumentType), str<"factoryMethodArgumentType">());
  if (ownSet(OVAttributePrecisionKey, self->_precision != 0))
    putNumber(plist, "precision", str<"%d">(), static_cast<int>(self->_precision));
  if (ownSet(OVAttributeScaleKey, self->_scale != 0)) putNumber(plist, "scale", str<"%d">(), static_cast<int>(self->_scale));
  bool readOnly = self->isReadOnly();
  if (ownSet(OVAttributeReadOnlyKey, readOnly))
    plist->setObject_forKey(readOnly ? str<"Y">() : str<"N">(), str<"isReadOnly">());
  bool allowsNull = self->_flags.allowsNull != 0;
  if (ownSet(OVAttributeAllowsNullKey, allowsNull))
    plist->setObject_forKey(allowsNull ? str<"Y">() : str<"N">(), str<"allowsNull">());
  if (ownSet(OVAttributeParameterDirectionKey, self->_parameterDirection != OVVoid))
    putNumber(plist, "parameterDirection", str<"%u">(), static_cast<uint32_t>(self->_parameterDirection));
  if (self->_userInfo && own(OVAttributeUserInfoKey))
    plist->setObject_forKey(ks::as<KSDictionary>(self->_userInfo->copy())->autorelease(), str<"userInfo">());
  if (self->_internalInfo && !prototyped)
    plist->setObject_forKey(ks::as<KSDictionary>(self->_internalInfo->copy())->autorelease(), str<"internalInfo">());
}

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, PropertyList,
                     {
                         ks::method<initWithPropertyList>("initWithPropertyList:owner:"),
                         ks::method<awakeWithPropertyList>("awakeWithPropertyList:"),
                         ks::method<encodeIntoPropertyList>("encodeIntoPropertyList:"),
                     });
