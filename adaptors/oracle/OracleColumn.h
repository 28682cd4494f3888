// The column cluster of the Oracle adaptor: one column carries the values
// of one attribute on one cursor, either a select-list item defined and
// fetched in arrays of rows, or a bind variable filled with one input
// value. Allocating OracleColumn itself hands out a shared placeholder
// whose init answers the concrete class the attribute calls for; the class
// side also describes a cursor's select list as attributes.
//
//   OracleColumn* c = OracleColumn::class_()->alloc()->initWithAttribute_channel(attribute, channel);
//   c->defineWithCursor_selectPosition_rowCapacity(cda, 0, 20);   // odefin of item 1, 20 rows
//   id value = c->fetchFromIndex_zone(3, nullptr);                 // owned; OVNull for a null
//
// A concrete column's buffers: one value slot of _columnLength bytes per
// row in _columnBuffer, and one block of 6 bytes per row holding the
// indicators, then the lengths, then the codes; all four pointers are null
// or all point into the column's zone.
#pragma once

#include <cstdint>

#include "adaptors/oracle/OracleCallAreas.h"
#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSString;
struct KXZone;
typedef KXZone KSZone;
struct OVAdaptorChannel;
struct OVAttribute;
typedef uint32_t KSStringEncoding;

struct OracleColumn : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The separator decimals bound as text use; "." unless the user default
    // "OVOracleDecimalSeparator" or setDecimalSeparator (nil: ".") says.
    KSString* decimalSeparator() { return ks::send<KSString*>(this, ks::sel<"decimalSeparator">()); }
    void setDecimalSeparator(KSString* separator) {
      ks::send<void>(this, ks::sel<"setDecimalSeparator:">(), separator);
    }
    // The concrete class for an attribute.
    Class columnClassForAttribute(OVAttribute* attribute) {
      return ks::send<Class>(this, ks::sel<"columnClassForAttribute:">(), attribute);
    }
    // "VARCHAR2" for 1, "NUMBER" for 2 ...; raises KSInvalidArgumentException
    // for a code the server does not use.
    KSString* nameForOracleServerType(int32_t type) {
      return ks::send<KSString*>(this, ks::sel<"nameForOracleServerType:">(), type);
    }
    OVAttribute* formatAttribute(OVAttribute* attribute) {
      return ks::send<OVAttribute*>(this, ks::sel<"formatAttribute:">(), attribute);
    }
    // A new autoreleased attribute for a described column.
    OVAttribute* attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
        KSString* name, KSString* columnName, KSString* externalType, int32_t externalLength, int32_t precision,
        int32_t scale, BOOL nullable) {
      return ks::send<OVAttribute*>(
          this, ks::sel<"attributeWithName:columnName:externalType:externalLength:precision:scale:nullable:">(), name,
          columnName, externalType, externalLength, precision, scale, nullable);
    }
    // The attribute describing select item `position` (from 0), nil past the last.
    OVAttribute* attributeAtPosition_cursor(int32_t position, OracleCursorArea* cda) {
      return ks::send<OVAttribute*>(this, ks::sel<"attributeAtPosition:cursor:">(), position, cda);
    }
  };
  KS_CLASS_FACE(OracleColumn)

  // Each raises KSInvalidArgumentException on OracleColumn itself and on a
  // subclass that lacks it.
  OracleColumn* initWithAttribute_channel(OVAttribute* attribute, OVAdaptorChannel* channel) {
    return ks::send<OracleColumn*>(this, ks::sel<"initWithAttribute:channel:">(), attribute, channel);
  }
  int32_t columnLength() { return ks::send<int32_t>(this, ks::sel<"columnLength">()); }
  OVAttribute* attribute() { return ks::send<OVAttribute*>(this, ks::sel<"attribute">()); }
  // Raises OVGeneralAdaptorException when the server refuses the define.
  void defineWithCursor_selectPosition_rowCapacity(OracleCursorArea* cda, int32_t position, int32_t rows) {
    ks::send<void>(this, ks::sel<"defineWithCursor:selectPosition:rowCapacity:">(), cda, position, rows);
  }
  BOOL canUseArrayFetching() { return ks::send<BOOL>(this, ks::sel<"canUseArrayFetching">()); }
  id fetchFromIndex_zone(int32_t row, KSZone* zone) {
    return ks::send<id>(this, ks::sel<"fetchFromIndex:zone:">(), row, zone);
  }
  // Raises OVGeneralAdaptorException when the server refuses the bind.
  void bindToVariableNamed_withCda(KSString* name, OracleCursorArea* cda) {
    ks::send<void>(this, ks::sel<"bindToVariableNamed:withCda:">(), name, cda);
  }
  // Row 0 of a bound column; a value the slot cannot hold as it is raises
  // OVGeneralAdaptorException and leaves the row as it was.
  void takeInputValue(id value) { ks::send<void>(this, ks::sel<"takeInputValue:">(), value); }
};

struct OracleConcreteColumn : OracleColumn {
  KS_CLASS_FACE(OracleConcreteColumn)

  KSString* _attributeName;      // copy of the attribute's name
  OVAdaptorChannel* _channel;    // not retained: the channel owns its columns
  OVAttribute* _attribute;       // retained
  int16_t* _indicator;           // per row: -1 null, 0 a value (more: cut, whole length)
  uint16_t* _returnLength;       // per row: bytes in the slot
  uint16_t* _returnCode;         // per row: the call interface's column code
  unsigned char* _columnBuffer;  // _columnLength bytes per row
  KSStringEncoding _encoding;    // the adaptor's database encoding
  int32_t _adaptorValueType;     // the attribute's OVAdaptorValueType
  int32_t _clientType;           // the call interface's client type
  int32_t _columnLength;         // bytes per value slot

  void cleanUpBuffers() { ks::send<void>(this, ks::sel<"cleanUpBuffers">()); }
  // Allocates the indicator block and the slots of `rows` rows; the slots
  // zero-filled, every indicator -1.
  void _allocateRows(int32_t rows) { ks::send<void>(this, ks::sel<"_allocateRows:">(), rows); }
};

struct OracleByteColumn : OracleConcreteColumn {
  KS_CLASS_FACE(OracleByteColumn)
};

struct OracleNumberColumn : OracleConcreteColumn {
  KS_CLASS_FACE(OracleNumberColumn)
  // The client type and slot of the attribute's value class and type.
  void setColumnLengthAndClientTypeForAttribute(OVAttribute* attribute) {
    ks::send<void>(this, ks::sel<"setColumnLengthAndClientTypeForAttribute:">(), attribute);
  }
  // Writes the number's text (decimal separator of the class) into buffer,
  // which holds the slot's bytes; raises when the text does not fit.
  void convertValue_toOracleNumberBuffer(id value, unsigned char* buffer) {
    ks::send<void>(this, ks::sel<"convertValue:toOracleNumberBuffer:">(), value, buffer);
  }
};

struct OracleDateColumn : OracleConcreteColumn {
  KS_CLASS_FACE(OracleDateColumn)
};

struct OracleLongColumn : OracleConcreteColumn {
  KS_CLASS_FACE(OracleLongColumn)

  OracleCursorArea* _cda;  // the cursor it was defined or bound on
  int32_t _position;       // select position from 0
  BOOL _objectIsData;      // the value is raw bytes
  KSString* _variableName;  // copy of the bind variable's name

  OracleLongColumn* initForDataWithAttribute_channel(OVAttribute* attribute, OVAdaptorChannel* channel) {
    return ks::send<OracleLongColumn*>(this, ks::sel<"initForDataWithAttribute:channel:">(), attribute, channel);
  }
};

struct OracleRefCursorColumn : OracleConcreteColumn {
  KS_CLASS_FACE(OracleRefCursorColumn)
  // The 64-byte cursor area the server's cursor is bound into.
  OracleCursorArea* cursorFromColumn() { return ks::send<OracleCursorArea*>(this, ks::sel<"cursorFromColumn">()); }
};
