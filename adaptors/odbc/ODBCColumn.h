// The column cluster of the ODBC adaptor: one column object carries the
// values of one attribute between an ODBC statement and the object world,
// either as a column of a result set (bound with SQLBindCol or read with
// SQLGetData) or as a parameter of a statement (bound with SQLBindParameter,
// long values possibly sent at execution time with SQLPutData). Allocating
// ODBCColumn itself hands out a shared placeholder whose init answers the
// concrete class the attribute calls for, so callers always hold one of the
// four subclasses below.
//
//   ODBCColumn* c = ODBCColumn::class_()->alloc()->initWithAttribute_channel(attribute, channel);
//   c->connectToColumn_ofStatement_useBinding(1, statement, YES);
//   id value = c->fetchWithZone(nullptr);   // owned; the shared OVNull for a null
#pragma once

#include "keelson/objects/KSObject.h"

struct ODBCChannel;
struct OVAttribute;
typedef uint32_t KSStringEncoding;

struct ODBCColumn : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // ODBCNumberColumn, ODBCByteColumn, ODBCLongByteColumn or ODBCDateColumn,
    // by the attribute's adaptor value type and width.
    Class columnClassForAttribute(OVAttribute* attribute) {
      return ks::send<Class>(this, ks::sel<"columnClassForAttribute:">(), attribute);
    }
  };
  KS_CLASS_FACE(ODBCColumn)

  OVAttribute* _attribute;   // retained
  int16_t _cType;            // the ODBC C type of the buffer
  void* _value;              // zone memory of _valueLength + 1 bytes, or null
  int32_t _valueLength;      // the capacity handed to ODBC
  long _returnedLength;      // the length or indicator word (SQLLEN) ODBC reads and writes
  uint32_t _column;          // column or parameter number from 1; 0 until connected
  void* _statement;          // the statement handle (SQLHSTMT), kept for SQLGetData, SQLPutData and rebinding
  BOOL _useBinding;          // bound with SQLBindCol
  KSStringEncoding _encoding;  // the adaptor's database encoding
  ODBCChannel* _channel;     // not retained: the channel owns its columns
  int32_t _adaptorValueType;   // OVAdaptorValueType of the attribute
  // Set for a character column whose SQL type is CHAR: only there are
  // trailing blanks padding rather than data.
  BOOL _trimsTrailingBlanks;
  // The SQL type of _attribute in its model (0 for none), once _knowsSQLType
  // says it was worked out: each working out is a walk through the model's
  // type information.
  int32_t _sqlType;
  BOOL _knowsSQLType;
  // What the last SQLBindParameter of this column handed the driver, while
  // _parameterBound says it succeeded. A caller that knows the statement
  // still holds it sets _parameterHeld before binding again (the binding
  // clears it): a binding that would hand over the same is then left as it
  // stands, since the driver reads the buffer at execution time.
  BOOL _parameterBound;
  BOOL _parameterHeld;
  int16_t _boundDirection;
  int16_t _boundSQLType;
  int16_t _boundScale;
  unsigned long _boundSize;     // SQLULEN
  void* _boundValue;
  int32_t _boundValueLength;
  long* _boundLengthWord;       // SQLLEN*
  // The number a known-row probe was last handed for this column's value,
  // retained; rewritten for the next row only while nothing else holds it.
  id _probeValue;

  // The placeholder answers a new column of the concrete class; a concrete
  // column sets itself up for the attribute. Raises
  // KSInternalInconsistencyException for a number attribute whose value type
  // names no number type this column can carry.
  ODBCColumn* initWithAttribute_channel(OVAttribute* attribute, ODBCChannel* channel) {
    return ks::send<ODBCColumn*>(this, ks::sel<"initWithAttribute:channel:">(), attribute, channel);
  }

  // ---- The buffer. Both raise OVGeneralAdaptorException on misuse.
  void allocateValue() { ks::send<void>(this, ks::sel<"allocateValue">()); }
  void freeValue() { ks::send<void>(this, ks::sel<"freeValue">()); }

  // NO for a long column: after one, every later column is read with SQLGetData.
  BOOL couldBind() { return ks::send<BOOL>(this, ks::sel<"couldBind">()); }
  // What SQLBindParameter is given as the value and the length word.
  void* parameterValuePtr() { return ks::send<void*>(this, ks::sel<"parameterValuePtr">()); }
  long* strLenOrIndPtr() { return ks::send<long*>(this, ks::sel<"strLenOrIndPtr">()); }

  // ---- Result columns
  void connectToColumn_ofStatement_useBinding(uint32_t column, void* statement, BOOL binding) {
    ks::send<void>(this, ks::sel<"connectToColumn:ofStatement:useBinding:">(), column, statement, binding);
  }
  void bindToColumn_ofStatement(uint32_t column, void* statement) {
    ks::send<void>(this, ks::sel<"bindToColumn:ofStatement:">(), column, statement);
  }
  // The value of the current row, owned by the caller; the shared OVNull
  // (not owned) for a null.
  id fetchWithZone(KSZone* zone) { return ks::send<id>(this, ks::sel<"fetchWithZone:">(), zone); }
  // length is a byte count or SQL_NULL_DATA (-1).
  id buildValueFromSQLValue_length_zone(const void* bytes, long length, KSZone* zone) {
    return ks::send<id>(this, ks::sel<"buildValueFromSQLValue:length:zone:">(), bytes, length, zone);
  }

  // ---- Parameters
  // SQLBindParameter with the attribute's SQL type, size and scale; left
  // out when _parameterHeld vouches that the statement holds the very same.
  void bindAttribute_forInputColumn_ofStatement(OVAttribute* attribute, uint32_t column, void* statement) {
    ks::send<void>(this, ks::sel<"bindAttribute:forInputColumn:ofStatement:">(), attribute, column, statement);
  }
  // Raises OVGeneralAdaptorException for a value the column cannot carry.
  void takeInputValue(id value) { ks::send<void>(this, ks::sel<"takeInputValue:">(), value); }
};

// Numbers: 16-, 32- and 64-bit integers, floats and doubles in their C
// types; decimal numbers as text of at most precision + 10 characters.
struct ODBCNumberColumn : ODBCColumn {
  KS_CLASS_FACE(ODBCNumberColumn)
  KS_INIT_AS_FACE(ODBCColumn, initWithAttribute_channel)
};

// Dates as ODBC timestamps, to the millisecond.
struct ODBCDateColumn : ODBCColumn {
  KS_CLASS_FACE(ODBCDateColumn)
  KS_INIT_AS_FACE(ODBCColumn, initWithAttribute_channel)
};

// Characters and bytes up to the attribute's width.
struct ODBCByteColumn : ODBCColumn {
  KS_CLASS_FACE(ODBCByteColumn)
  KS_INIT_AS_FACE(ODBCColumn, initWithAttribute_channel)
};

// Characters and bytes of any length: read in pieces, never bound as a
// result column, and sent at execution time when the data source allows it.
struct ODBCLongByteColumn : ODBCByteColumn {
  KS_CLASS_FACE(ODBCLongByteColumn)
  KS_INIT_AS_FACE(ODBCColumn, initWithAttribute_channel)

  BOOL _enableSQLPutData;  // "OVF_ENABLE_SQLPUTDATA" of the driver information is "Y"

  // Sends the whole buffer with one SQLPutData, when the statement asks
  // for this column's data.
  void putLongData() { ks::send<void>(this, ks::sel<"putLongData">()); }
};
