// InformixColumn, the cluster that binds one column of a select's result to
// the attribute it fills: it picks the client type and buffer length from
// the attribute, points the statement's descriptor entry at its buffers and
// turns the fetched bytes into a value. Its class side names the server
// types and makes attributes from catalog lengths and described entries.
//
//   InformixColumn* column = InformixColumn::class_()->alloc()->initWithAttribute_channel(attribute, channel);
//   column->defineWithCursor_selectPosition_rowCapacity(&record, 0, 1);   // before the fetch
//   id value = column->fetchFromIndex_zone(0, nullptr);                    // retained; OVNull for NULL
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

#include "adaptors/informix/InformixLayer.h"
struct KSString;
struct OVAdaptorChannel;
struct OVAttribute;

struct InformixColumn : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // InformixStringColumn, InformixNumberColumn, InformixDateColumn or
    // InformixBLOBColumn.
    Class columnClassForAttribute(OVAttribute* attribute) {
      return ks::send<Class>(this, ks::sel<"columnClassForAttribute:">(), attribute);
    }
    // "CHAR" for 0 ... "NVARCHAR" for 16; another code raises.
    KSString* nameForInformixServerType(int32_t code) {
      return ks::send<KSString*>(this, ks::sel<"nameForInformixServerType:">(), code);
    }
    OVAttribute* formatAttribute(OVAttribute* attribute) {
      return ks::send<OVAttribute*>(this, ks::sel<"formatAttribute:">(), attribute);
    }
    // Width, precision and scale from a catalog length, and the external
    // type ("DATETIME YEAR TO SECOND" from the qualifier).
    void setExternalType_attribute_length(KSString* type, OVAttribute* attribute, int32_t length) {
      ks::send<void>(this, ks::sel<"setExternalType:attribute:length:">(), type, attribute, length);
    }
    // A new autoreleased attribute; precision and scale are not used.
    OVAttribute* attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
        KSString* name, KSString* columnName, KSString* externalType, int32_t length, int32_t precision, int32_t scale,
        BOOL nullable) {
      return ks::send<OVAttribute*>(
          this, ks::sel<"attributeWithName:columnName:externalType:externalLength:precision:scale:nullable:">(), name,
          columnName, externalType, length, precision, scale, nullable);
    }
    // "Attribute<n>" for descriptor entry n of a described statement, nil
    // past the last entry.
    OVAttribute* attributeAtPosition_cursor(int32_t position, informix_cursor* cursor) {
      return ks::send<OVAttribute*>(this, ks::sel<"attributeAtPosition:cursor:">(), position, cursor);
    }
  };
  KS_CLASS_FACE(InformixColumn)

  KSString* _attributeName;
  OVAttribute* _attribute;  // retained
  uint32_t _encoding;       // the adaptor's database encoding
  int32_t _adaptorValueType;
  int16_t* _indicator;    // one per buffered row: -1 null, 0 value, other cut
  char* _columnBuffer;    // row capacity × column length
  int32_t _clientType;
  int32_t _columnLength;  // per row; a datetime's qualifier word

  // The channel gives the database encoding (its context's adaptor's); nil
  // means the default C-string encoding.
  InformixColumn* initWithAttribute_channel(OVAttribute* attribute, OVAdaptorChannel* channel) {
    return ks::send<InformixColumn*>(this, ks::sel<"initWithAttribute:channel:">(), attribute, channel);
  }
  int32_t columnLength() { return ks::send<int32_t>(this, ks::sel<"columnLength">()); }
  BOOL canUseArrayFetching() { return ks::send<BOOL>(this, ks::sel<"canUseArrayFetching">()); }
  // NO (the buffers freed) when the statement has no entry at position.
  BOOL defineWithCursor_selectPosition_rowCapacity(informix_cursor* cursor, int32_t position, int32_t capacity) {
    return ks::send<BOOL>(this, ks::sel<"defineWithCursor:selectPosition:rowCapacity:">(), cursor, position, capacity);
  }
  // The row's value, retained; OVNull for NULL; nil for a cut value.
  id fetchFromIndex_zone(int32_t index, KSZone* zone) {
    return ks::send<id>(this, ks::sel<"fetchFromIndex:zone:">(), index, zone);
  }
  void cleanUpBuffers() { ks::send<void>(this, ks::sel<"cleanUpBuffers">()); }
};

struct InformixStringColumn : InformixColumn {
  KS_CLASS_FACE(InformixStringColumn)
};

struct InformixNumberColumn : InformixColumn {
  KS_CLASS_FACE(InformixNumberColumn)
  // The client type and length by value class and value type; "q", "Q" and
  // unknown value types raise.
  void setColumnLengthAndClientTypeForAttribute(OVAttribute* attribute) {
    ks::send<void>(this, ks::sel<"setColumnLengthAndClientTypeForAttribute:">(), attribute);
  }
};

struct InformixDateColumn : InformixColumn {
  KS_CLASS_FACE(InformixDateColumn)
};

struct InformixBLOBColumn : InformixColumn {
  KS_CLASS_FACE(InformixBLOBColumn)
  informix_cursor* _cursor;
  int32_t _position;
  BOOL _objectIsData;

  InformixBLOBColumn* initForDataWithAttribute_channel(OVAttribute* attribute, OVAdaptorChannel* channel) {
    return ks::send<InformixBLOBColumn*>(this, ks::sel<"initForDataWithAttribute:channel:">(), attribute, channel);
  }
};
