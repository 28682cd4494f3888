// OVAttribute, one property of an entity that holds a value: a column, a
// derived value defined by an expression over other properties, or a
// flattened value reached through relationships; the arguments of a stored
// procedure are attributes too. An attribute may name a prototype, from which
// every setting whose override bit is clear is taken; the owner is never
// retained, and the count beyond the first reference changes only under
// _OVGlobalRetainLock.
//
//   OVAttribute* a = entity->attributeNamed(ks::str<"salary">());
//   a->setDefinition(ks::str<"toDepartment.budget">());   // flattened now
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSCalendarDate;
struct KSDictionary;
struct KSException;
struct KSMutableDictionary;
struct KSTimeZone;
struct OVEntity;
struct OVExpressionArray;
struct OVRelationship;
struct OVStoredProcedure;
typedef uint32_t KSStringEncoding;

// How an adaptor reads and writes the values of an attribute.
enum OVAdaptorValueType : int32_t {
  OVAdaptorNumberType = 0,
  OVAdaptorCharactersType = 1,
  OVAdaptorBytesType = 2,
  OVAdaptorDateType = 3,
};

// What the value factory method of a custom value class takes; written in
// property lists by these names.
enum OVFactoryMethodArgumentType : int32_t {
  OVFactoryMethodArgumentIsKSData = 0,
  OVFactoryMethodArgumentIsKSString = 1,
  OVFactoryMethodArgumentIsBytes = 2,
};

// The direction of a stored procedure's argument; a procedure returns the
// values of the last two.
enum OVParameterDirection : int32_t {
  OVVoid = 0,
  OVInParameter = 1,
  OVOutParameter = 2,
  OVInOutParameter = 3,
};

// The indices of the prototype keys, which are also the bits of
// protoOverride. The last can never be overridden.
enum : uint32_t {
  OVAttributeExternalTypeKey = 0,
  OVAttributeColumnNameKey = 1,
  OVAttributeReadOnlyKey = 2,
  OVAttributeValueClassNameKey = 3,
  OVAttributeValueTypeKey = 4,
  OVAttributeWidthKey = 5,
  OVAttributePrecisionKey = 6,
  OVAttributeScaleKey = 7,
  OVAttributeWriteFormatKey = 8,
  OVAttributeReadFormatKey = 9,
  OVAttributeUserInfoKey = 10,
  OVAttributeServerTimeZoneKey = 11,
  OVAttributeValueFactoryMethodNameKey = 12,
  OVAttributeAdaptorValueConversionMethodNameKey = 13,
  OVAttributeFactoryMethodArgumentTypeKey = 14,
  OVAttributeAllowsNullKey = 15,
  OVAttributeParameterDirectionKey = 16,
  OVAttributeInternalInfoKey = 17,
  OVAttributePrototypeKeyCount = 18,
};

struct OVAttributeFlags {
  uint32_t allowsNull : 1;
  uint32_t isReadOnly : 1;
  uint32_t isParentAnOVEntity : 1;
  uint32_t protoOverride : 17;  // bit n: prototype key n is the attribute's own
  uint32_t extraRefCount;       // changed only under _OVGlobalRetainLock
};

struct OVAttribute : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // "externalType", "columnName", ... "_internalInfo", in index order.
    KSArray* _prototypeKeys() { return ks::send<KSArray*>(this, ks::sel<"_prototypeKeys">()); }
    KSString* _keyForEnum(uint32_t index) { return ks::send<KSString*>(this, ks::sel<"_keyForEnum:">(), index); }
    // KSNotFound for a key that is no prototype key.
    uint32_t _enumForKey(KSString* key) { return ks::send<uint32_t>(this, ks::sel<"_enumForKey:">(), key); }
  };
  KS_CLASS_FACE(OVAttribute)

  KSString* _name;
  id _parent;  // not retained: the entity or stored procedure owns its attributes
  KSString* _prototypeName;
  OVAttribute* _prototype;  // not retained: the model's prototype cache holds it
  KSString* _columnName;    // nil for a derived or flattened attribute
  OVExpressionArray* _definitionArray;  // nil for a column
  KSString* _externalType;
  KSString* _valueType;  // one scalar type code
  KSString* _valueClassName;
  KSString* _readFormat;
  KSString* _writeFormat;
  KSTimeZone* _serverTimeZone;
  uint32_t _width;  // 0: no limit
  uint16_t _precision;
  int16_t _scale;
  Class _valueClass;  // found by _valueClassName on first use
  OVFactoryMethodArgumentType _argumentType;
  KSString* _valueFactoryMethodName;
  KSString* _adaptorValueConversionMethodName;
  SEL _valueFactoryMethod;
  SEL _adaptorValueConversionMethod;
  OVAttributeFlags _flags;
  KSDictionary* _sourceToDestinationKeyMap;  // of a flattened attribute; dropped with its definition
  OVParameterDirection _parameterDirection;
  KSDictionary* _userInfo;      // nil when empty
  KSDictionary* _internalInfo;  // nil when empty

  // ---- Property lists (OVAttribute+PropertyList.cpp)
  OVAttribute* initWithPropertyList_owner(KSDictionary* plist, id owner) {
    return ks::send<OVAttribute*>(this, ks::sel<"initWithPropertyList:owner:">(), plist, owner);
  }
  // Sent once every property of the owner exists: reads the definition.
  void awakeWithPropertyList(KSDictionary* plist) { ks::send<void>(this, ks::sel<"awakeWithPropertyList:">(), plist); }
  void encodeIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeIntoPropertyList:">(), plist);
  }
  // The older definition form: strings, {name|path = ...} and
  // {array = (...); prefix; infix; suffix}.
  id _objectForPlist_fromZone(id plist, KSZone* zone) {
    return ks::send<id>(this, ks::sel<"_objectForPlist:fromZone:">(), plist, zone);
  }

  // ---- Reading (OVAttribute.cpp)
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSString* columnName() { return ks::send<KSString*>(this, ks::sel<"columnName">()); }
  KSString* externalType() { return ks::send<KSString*>(this, ks::sel<"externalType">()); }
  KSString* valueType() { return ks::send<KSString*>(this, ks::sel<"valueType">()); }
  KSString* valueClassName() { return ks::send<KSString*>(this, ks::sel<"valueClassName">()); }
  KSString* readFormat() { return ks::send<KSString*>(this, ks::sel<"readFormat">()); }
  KSString* writeFormat() { return ks::send<KSString*>(this, ks::sel<"writeFormat">()); }
  uint32_t width() { return ks::send<uint32_t>(this, ks::sel<"width">()); }
  uint32_t precision() { return ks::send<uint32_t>(this, ks::sel<"precision">()); }
  int32_t scale() { return ks::send<int32_t>(this, ks::sel<"scale">()); }
  BOOL allowsNull() { return ks::send<BOOL>(this, ks::sel<"allowsNull">()); }
  OVParameterDirection parameterDirection() {
    return ks::send<OVParameterDirection>(this, ks::sel<"parameterDirection">());
  }
  KSDictionary* userInfo() { return ks::send<KSDictionary*>(this, ks::sel<"userInfo">()); }
  KSDictionary* _internalInfo_() { return ks::send<KSDictionary*>(this, ks::sel<"_internalInfo">()); }
  KSString* prototypeName() { return ks::send<KSString*>(this, ks::sel<"prototypeName">()); }
  // The owner: an OVEntity, an OVStoredProcedure or nil.
  id parent() { return ks::send<id>(this, ks::sel<"parent">()); }
  // The owner when it is an entity, else nil.
  OVEntity* entity() { return ks::send<OVEntity*>(this, ks::sel<"entity">()); }
  // The owner when it is a stored procedure, else nil.
  OVStoredProcedure* storedProcedure() { return ks::send<OVStoredProcedure*>(this, ks::sel<"storedProcedure">()); }
  // Looked up by name in the owner's model once, then kept.
  OVAttribute* prototype() { return ks::send<OVAttribute*>(this, ks::sel<"prototype">()); }
  // The definition as text; nil for a column.
  KSString* definition() { return ks::send<KSString*>(this, ks::sel<"definition">()); }
  OVExpressionArray* _definitionArray_() { return ks::send<OVExpressionArray*>(this, ks::sel<"_definitionArray">()); }
  BOOL isDerived() { return ks::send<BOOL>(this, ks::sel<"isDerived">()); }
  BOOL isFlattened() { return ks::send<BOOL>(this, ks::sel<"isFlattened">()); }
  // The flag, or derived and not flattened; readOnly is its key-value name.
  BOOL isReadOnly() { return ks::send<BOOL>(this, ks::sel<"isReadOnly">()); }
  BOOL readOnly() { return ks::send<BOOL>(this, ks::sel<"readOnly">()); }
  // The local time zone when none is set.
  KSTimeZone* serverTimeZone() { return ks::send<KSTimeZone*>(this, ks::sel<"serverTimeZone">()); }
  KSString* valueFactoryMethodName() { return ks::send<KSString*>(this, ks::sel<"valueFactoryMethodName">()); }
  SEL valueFactoryMethod() { return ks::send<SEL>(this, ks::sel<"valueFactoryMethod">()); }
  KSString* adaptorValueConversionMethodName() {
    return ks::send<KSString*>(this, ks::sel<"adaptorValueConversionMethodName">());
  }
  SEL adaptorValueConversionMethod() { return ks::send<SEL>(this, ks::sel<"adaptorValueConversionMethod">()); }
  OVFactoryMethodArgumentType factoryMethodArgumentType() {
    return ks::send<OVFactoryMethodArgumentType>(this, ks::sel<"factoryMethodArgumentType">());
  }
  // True for a prototype key the attribute has no prototype for or overrides.
  BOOL overridesPrototypeDefinitionForKey(KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"overridesPrototypeDefinitionForKey:">(), key);
  }
  BOOL _hasAnyOverrides() { return ks::send<BOOL>(this, ks::sel<"_hasAnyOverrides">()); }
  BOOL referencesProperty(id property) { return ks::send<BOOL>(this, ks::sel<"referencesProperty:">(), property); }
  // Drops the key map: the entity sends it to each attribute when it drops
  // its own caches, as when a relationship's joins change.
  void _flushCache() { ks::send<void>(this, ks::sel<"_flushCache">()); }

  // ---- Prototypes (OVAttribute+Prototypes.cpp)
  BOOL _isKeyEnumOverriden(uint32_t index) { return ks::send<BOOL>(this, ks::sel<"_isKeyEnumOverriden:">(), index); }
  BOOL _isKeyEnumDefinedByPrototype(uint32_t index) {
    return ks::send<BOOL>(this, ks::sel<"_isKeyEnumDefinedByPrototype:">(), index);
  }
  void _setOverrideForKeyEnum(uint32_t index) { ks::send<void>(this, ks::sel<"_setOverrideForKeyEnum:">(), index); }
  void _updateFromPrototype() { ks::send<void>(this, ks::sel<"_updateFromPrototype">()); }
  void _resetPrototype() { ks::send<void>(this, ks::sel<"_resetPrototype">()); }

  // ---- Definitions and flattened attributes (OVAttribute+Definitions.cpp);
  // the readers answer nil or NO for an attribute that is not flattened.
  KSString* relationshipPath() { return ks::send<KSString*>(this, ks::sel<"relationshipPath">()); }
  BOOL isMultiHop() { return ks::send<BOOL>(this, ks::sel<"isMultiHop">()); }
  OVRelationship* firstRelationship() { return ks::send<OVRelationship*>(this, ks::sel<"firstRelationship">()); }
  OVAttribute* targetAttribute() { return ks::send<OVAttribute*>(this, ks::sel<"targetAttribute">()); }
  OVEntity* targetEntity() { return ks::send<OVEntity*>(this, ks::sel<"targetEntity">()); }
  void _setDefinitionWithoutFlushingCaches(KSString* text) {
    ks::send<void>(this, ks::sel<"_setDefinitionWithoutFlushingCaches:">(), text);
  }
  // Keeps an array already built, as it is.
  void _setDefinitionArray(OVExpressionArray* array) {
    ks::send<void>(this, ks::sel<"_setDefinitionArray:">(), array);
  }
  // The expression with every derived attribute replaced by its definition;
  // nil when it refers back to an attribute on its way. path: relationships.
  id _normalizeDefinition_path(id expression, KSArray* path) {
    return ks::send<id>(this, ks::sel<"_normalizeDefinition:path:">(), expression, path);
  }
  void _setValuesFromTargetAttribute() { ks::send<void>(this, ks::sel<"_setValuesFromTargetAttribute">()); }
  // When array (one of the entity's lists) holds this attribute, sends
  // setter to the entity with a copy of it without this attribute.
  void _removeFromEntityArray_selector(KSArray* array, SEL setter) {
    ks::send<void>(this, ks::sel<"_removeFromEntityArray:selector:">(), array, setter);
  }

  // ---- Key maps (OVAttribute+KeyMaps.cpp)
  // {sourceKeys = (...); destinationKeys = (...)}, made on first use and
  // dropped whenever the definition changes.
  KSDictionary* _sourceToDestinationKeyMap_() {
    return ks::send<KSDictionary*>(this, ks::sel<"_sourceToDestinationKeyMap">());
  }
  void _setSourceToDestinationKeyMap(KSDictionary* map) {
    ks::send<void>(this, ks::sel<"_setSourceToDestinationKeyMap:">(), map);
  }
  KSMutableDictionary* primaryKeyForTargetRowFromSourceDBSnapshot(KSDictionary* snapshot) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"primaryKeyForTargetRowFromSourceDBSnapshot:">(), snapshot);
  }

  // ---- Raw rows (OVAttribute+RawRows.cpp): an attribute made up for a
  // key path of a raw-row fetch, named and defined by it, owned by entity.
  OVAttribute* _initRawWithEntity_definition(OVEntity* entity, KSString* definition) {
    return ks::send<OVAttribute*>(this, ks::sel<"_initRawWithEntity:definition:">(), entity, definition);
  }

  // ---- Ownership and editing (OVAttribute+Editing.cpp); each sends
  // willChange first unless it changes nothing.
  // Raises KSInvalidArgumentException for an owner that is neither an
  // entity nor a stored procedure.
  void setParent(id owner) { ks::send<void>(this, ks::sel<"setParent:">(), owner); }
  void setStoredProcedure(OVStoredProcedure* owner) { ks::send<void>(this, ks::sel<"setStoredProcedure:">(), owner); }
  void setEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"setEntity:">(), entity); }
  // Raises the exception validateName: answers.
  void setName(KSString* name) { ks::send<void>(this, ks::sel<"setName:">(), name); }
  void setPrototype(OVAttribute* prototype) { ks::send<void>(this, ks::sel<"setPrototype:">(), prototype); }
  void setColumnName(KSString* name) { ks::send<void>(this, ks::sel<"setColumnName:">(), name); }
  void setDefinition(KSString* text) { ks::send<void>(this, ks::sel<"setDefinition:">(), text); }
  void setExternalType(KSString* type) { ks::send<void>(this, ks::sel<"setExternalType:">(), type); }
  void setValueType(KSString* type) { ks::send<void>(this, ks::sel<"setValueType:">(), type); }
  void setValueClassName(KSString* name) { ks::send<void>(this, ks::sel<"setValueClassName:">(), name); }
  // Raises KSInvalidArgumentException when clearing the flag of a derived
  // attribute that is not flattened.
  void setReadOnly(BOOL flag) { ks::send<void>(this, ks::sel<"setReadOnly:">(), flag); }
  void setAllowsNull(BOOL flag) { ks::send<void>(this, ks::sel<"setAllowsNull:">(), flag); }
  void setWidth(uint32_t width) { ks::send<void>(this, ks::sel<"setWidth:">(), width); }
  void setPrecision(uint32_t precision) { ks::send<void>(this, ks::sel<"setPrecision:">(), precision); }
  void setScale(int32_t scale) { ks::send<void>(this, ks::sel<"setScale:">(), scale); }
  void setWriteFormat(KSString* format) { ks::send<void>(this, ks::sel<"setWriteFormat:">(), format); }
  void setReadFormat(KSString* format) { ks::send<void>(this, ks::sel<"setReadFormat:">(), format); }
  void setUserInfo(KSDictionary* info) { ks::send<void>(this, ks::sel<"setUserInfo:">(), info); }
  void _setInternalInfo(KSDictionary* info) { ks::send<void>(this, ks::sel<"_setInternalInfo:">(), info); }
  void setServerTimeZone(KSTimeZone* zone) { ks::send<void>(this, ks::sel<"setServerTimeZone:">(), zone); }
  void setValueFactoryMethodName(KSString* name) {
    ks::send<void>(this, ks::sel<"setValueFactoryMethodName:">(), name);
  }
  void setAdaptorValueConversionMethodName(KSString* name) {
    ks::send<void>(this, ks::sel<"setAdaptorValueConversionMethodName:">(), name);
  }
  void setFactoryMethodArgumentType(OVFactoryMethodArgumentType type) {
    ks::send<void>(this, ks::sel<"setFactoryMethodArgumentType:">(), type);
  }
  void setParameterDirection(OVParameterDirection direction) {
    ks::send<void>(this, ks::sel<"setParameterDirection:">(), direction);
  }
  // Renames to the name's "_"-separated conversion without initial capital.
  void beautifyName() { ks::send<void>(this, ks::sel<"beautifyName">()); }

  // ---- Validation (OVAttribute+Validation.cpp): the validation exception
  // for what the attribute cannot take, or nil.
  KSException* validateName(KSString* name) { return ks::send<KSException*>(this, ks::sel<"validateName:">(), name); }
  KSException* validateAllowsNull(id value) {
    return ks::send<KSException*>(this, ks::sel<"validateAllowsNull:">(), value);
  }

  // ---- The adaptor value type (OVAttribute+ValueType.cpp)
  OVAdaptorValueType adaptorValueType() { return ks::send<OVAdaptorValueType>(this, ks::sel<"adaptorValueType">()); }

  // ---- Values from fetched bytes and for the adaptor (OVAttribute+Values.cpp)
  // New objects owned by the caller. A string factory is served only with
  // an encoding, a data factory only without; the other answers nil.
  id newValueForBytes_length(const void* bytes, uint32_t length) {
    return ks::send<id>(this, ks::sel<"newValueForBytes:length:">(), bytes, length);
  }
  // Encoding 0 is the default C-string encoding.
  id newValueForBytes_length_encoding(const void* bytes, uint32_t length, KSStringEncoding encoding) {
    return ks::send<id>(this, ks::sel<"newValueForBytes:length:encoding:">(), bytes, length, encoding);
  }
  // Shown in the server time zone; made in it when timeZone is nil.
  KSCalendarDate* newDateForYear_month_day_hour_minute_second_millisecond_timezone_zone(
      int32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second,
      uint32_t millisecond, KSTimeZone* timeZone, KSZone* zone) {
    return ks::send<KSCalendarDate*>(
        this, ks::sel<"newDateForYear:month:day:hour:minute:second:millisecond:timezone:zone:">(), year, month, day,
        hour, minute, second, millisecond, timeZone, zone);
  }
  // Raises KSInvalidArgumentException when value (after the conversion
  // method) is not of the adaptor value type's class.
  id adaptorValueByConvertingAttributeValue(id value) {
    return ks::send<id>(this, ks::sel<"adaptorValueByConvertingAttributeValue:">(), value);
  }

  // ---- Validating values (OVAttribute+ValueValidation.cpp): nil when the
  // value may be saved, possibly replaced through the pointer by its
  // conversion to the value class; else the validation exception.
  KSException* validateValue(id* value) { return ks::send<KSException*>(this, ks::sel<"validateValue:">(), value); }
};
