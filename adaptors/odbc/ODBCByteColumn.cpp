// ODBCByteColumn: characters and bytes up to the attribute's width. The
// width of characters counts characters, so a character buffer has room for
// the width times the most bytes one character takes in the database
// encoding, and a terminator; a value is never wider than the attribute.
#include <cstdint>
#include <cstring>

#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/_ODBCColumnSupport.h"
#include "keelson/collections/KSData.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSInlineCStringMethods.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;

ODBCByteColumn* initWithAttributeChannel(ODBCByteColumn* self, SEL cmd, OVAttribute* attribute,
                                         ODBCChannel* channel) {
  self = ks::as<ODBCByteColumn>(ks::sendSuper<ODBCColumn*>(&ODBCByteColumn::_obrt_class, self, cmd, attribute, channel));
  if (!self) return nil;
  if (self->_adaptorValueType == OVAdaptorCharactersType) {
    self->_cType = SQL_C_CHAR;
    self->_valueLength = int32_t(attribute->width() * odbccolumn::maxBytesPerCharacter(self->_encoding)) + 1;
  } else {
    self->_cType = SQL_C_BINARY;
  }
  return self;
}

id buildValue(ODBCByteColumn* self, SEL, const void* bytes, SQLLEN length, KSZone*) {
  if (length == SQL_NULL_DATA) return OVNull::class_()->null();
  if (self->_adaptorValueType != OVAdaptorCharactersType)
    return self->_attribute->newValueForBytes_length(bytes, uint32_t(length));
  if (self->_trimsTrailingBlanks)
    while (length > 0 && static_cast<const char*>(bytes)[length - 1] == ' ') length--;
  return self->_attribute->newValueForBytes_length_encoding(bytes, uint32_t(length), self->_encoding);
}

// KSInlineCString's getBytes: has been found the class's own at the
// runtime's dispatch count held here (0 never matches: the count starts at
// 1). Columns of every thread read and write it; a stale count only makes
// one more look.
uint32_t inlineGetBytesCheckedAt = 0;

bool inlineGetBytesIsOwn() {
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  if (__atomic_load_n(&inlineGetBytesCheckedAt, __ATOMIC_RELAXED) == generation) return true;
  SEL getBytes = sel<"getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:">();
  if (class_lookupMethod(KSInlineCString::class_(), getBytes) != ks::inlineCStringGetBytesMethod()) return false;
  __atomic_store_n(&inlineGetBytesCheckedAt, generation, __ATOMIC_RELAXED);
  return true;
}

// Whether every one of length bytes is below 0x80: their high bits are
// gathered eight bytes at a time, then four, two and one, and looked at once.
bool allASCII(const char* bytes, uint32_t length) {
  uint64_t high = 0;
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    high |= word;
  }
  if (i + 4 <= length) {
    uint32_t word;
    std::memcpy(&word, bytes + i, 4);
    high |= word;
    i += 4;
  }
  if (i + 2 <= length) {
    uint16_t word;
    std::memcpy(&word, bytes + i, 2);
    high |= word;
    i += 2;
  }
  if (i < length) high |= static_cast<unsigned char>(bytes[i]);
  return (high & 0x8080808080808080ull) == 0;
}

// The UTF-8 bytes of a string of length characters copied into buffer when
// it is an inline 8-bit string of ASCII characters whose class still runs
// its own getBytes:, which would copy them one for one; they fit in usable
// bytes. NO leaves the string to that send. Saved rows mostly hold such
// strings, and the send cost more than the copy.
bool copiedASCII(KSString* string, uint32_t length, uint32_t usable, void* buffer, uint32_t* filled) {
  if (string->isa != KSInlineCString::class_() || length > usable) return false;
  // Unchecked: the class was compared just above.
  auto* inlined = ks::asUnchecked<KSInlineCString>(string);
  const char* bytes = inlined->inlineBytes();
  if (inlined->inlineLength() != length || !inlineGetBytesIsOwn() || !allASCII(bytes, length)) return false;
  std::memcpy(buffer, bytes, length);
  *filled = length;
  return true;
}

// The string's bytes, filled of them, are in the buffer: measured as the
// database measures the width, and refused beyond it.
void noteFilled(ODBCColumn* self, id value, KSString* string, uint32_t length, uint32_t filled) {
  // In UTF-8 only a character below U+0080 takes a single byte, so as many
  // bytes as units leaves no surrogate pair to count as one.
  uint32_t measured =
      self->_encoding == KSUTF8StringEncoding && filled == length ? length : odbccolumn::characterCount(string);
  uint32_t width = self->_attribute->width();
  if (measured > width) odbccolumn::raiseTooLong(self, value, measured, width);
  self->_returnedLength = filled;
}

// takeStringInPlace once the buffer is there and the string's length was
// asked: length characters into usable bytes.
bool takeStringOfLength(ODBCColumn* self, id value, KSString* string, uint32_t length, int32_t usable) {
  uint32_t filled = 0;
  KSRange remaining{0, 0};
  if (!(self->_encoding == KSUTF8StringEncoding && copiedASCII(string, length, uint32_t(usable), self->_value, &filled)) &&
      (!string->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
           self->_value, uint32_t(usable), &filled, self->_encoding, YES, KSMakeRange(0, length), &remaining) ||
       remaining.length))
    return false;
  noteFilled(self, value, string, length, filled);
  return true;
}

// A string encoded straight into the buffer, without a data object in
// between; NO leaves the value to the general path, which names the lengths
// when it refuses: bytes beyond the buffer or an encoding the string cannot
// be encoded into. (An encoding whose shift sequences could be cut at the
// end never comes here.)
bool takeStringInPlace(ODBCColumn* self, id value, KSString* string) {
  int32_t usable = odbccolumn::usableLength(self);
  if (usable < 0) return false;
  if (!self->_value) self->allocateValue();
  return takeStringOfLength(self, value, string, string->length(), usable);
}

// What follows the in-place copy when it does not serve: the general path.
void takeBytes(ODBCColumn* self, id value, id converted, odbccolumn::ConvertedKind kind);

void takeConverted(ODBCColumn* self, id value, id converted, odbccolumn::ConvertedKind kind) {
  // Whether converted is a string is asked unless the caller vouches for it,
  // as often as this path always asked; a vouched string is one by its class.
  bool vouched = kind == odbccolumn::ConvertedKind::String;
  auto isString = [&] {
    return kind == odbccolumn::ConvertedKind::Ask ? ks::rootFace(converted)->isKindOfClass(KSString::class_()) : vouched;
  };
  if (self->_encoding != KSISO2022JPStringEncoding && isString() &&
      takeStringInPlace(self, value, vouched ? ks::asUnchecked<KSString>(converted) : ks::as<KSString>(converted)))
    return;
  takeBytes(self, value, converted, kind);
}

void takeBytes(ODBCColumn* self, id value, id converted, odbccolumn::ConvertedKind kind) {
  auto isString = [&] {
    return kind == odbccolumn::ConvertedKind::Ask ? ks::rootFace(converted)->isKindOfClass(KSString::class_())
                                                  : kind == odbccolumn::ConvertedKind::String;
  };
  KSData* bytes = odbccolumn::inputBytes(self, converted);
  uint32_t width = self->_attribute->width();
  uint32_t count = bytes->length();
  // Characters are counted as the database counts the width; the buffer
  // must still hold the bytes.
  uint32_t measured = count;
  if (isString()) measured = odbccolumn::characterCount(ks::as<KSString>(converted));
  if (measured > width) odbccolumn::raiseTooLong(self, value, measured, width);
  if (count > uint32_t(odbccolumn::usableLength(self))) odbccolumn::raiseTooLong(self, value, count, width);
  if (!self->_value) self->allocateValue();
  std::memcpy(self->_value, bytes->bytes(), count);
  self->_returnedLength = count;
}

void takeInputValue(ODBCByteColumn* self, SEL, id value) {
  if (value == ks::toId(OVNull::class_()->null())) {
    self->_returnedLength = SQL_NULL_DATA;
    return;
  }
  takeConverted(self, value, self->_attribute->adaptorValueByConvertingAttributeValue(value),
                odbccolumn::ConvertedKind::Ask);
}

// takeConverted of a string vouched for, whose class was found to be the
// inline 8-bit one running its own getBytes: in this dispatch, for a
// character column of UTF-8: the copy of its ASCII bytes, or what follows
// when they are not.
void storeInlineString(ODBCColumn* self, id value) {
  auto* string = ks::asUnchecked<KSString>(value);
  auto* inlined = ks::asUnchecked<KSInlineCString>(value);
  uint32_t inlineLength = inlined->inlineLength();
  int32_t usable = self->_valueLength - 1;
  if (usable < 0) return takeBytes(self, value, value, odbccolumn::ConvertedKind::String);
  if (!self->_value) self->allocateValue();
  uint32_t length = string->length();
  const char* bytes = inlined->inlineBytes();
  if (length > uint32_t(usable) || inlineLength != length || !allASCII(bytes, length)) {
    if (!takeStringOfLength(self, value, string, length, usable))
      takeBytes(self, value, value, odbccolumn::ConvertedKind::String);
    return;
  }
  std::memcpy(self->_value, bytes, length);
  noteFilled(self, value, string, length, length);
}

}  // namespace

odbccolumn::ValueTaker odbccolumn::byteTaker(IMP imp) {
  return imp == reinterpret_cast<IMP>(takeInputValue) ? takeConverted : nullptr;
}

bool odbccolumn::isByteTaker(ValueTaker take) { return take == takeConverted; }

odbccolumn::ValueStore odbccolumn::inlineStringStore(ODBCColumn* self, Class cls) {
  if (self->_encoding != KSUTF8StringEncoding || self->_cType != SQL_C_CHAR ||
      self->_adaptorValueType != OVAdaptorCharactersType || cls != KSInlineCString::class_() ||
      !inlineGetBytesIsOwn())
    return nullptr;
  return storeInlineString;
}

KS_CLASS_DEFINITION(ODBCByteColumn, ODBCColumn);
KS_REGISTER_CLASS(ODBCByteColumn, {
                                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                                      ks::method<buildValue>("buildValueFromSQLValue:length:zone:"),
                                      ks::method<takeInputValue>("takeInputValue:"),
                                  });
