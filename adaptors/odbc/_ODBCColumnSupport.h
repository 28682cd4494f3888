// What the column classes share and nobody else needs: the result check as
// a column makes it, the size of a long column's buffer, the bytes of an
// input value and the messages of values that do not fit.
#pragma once

#include <cstdint>

#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCColumn.h"

struct KSArray;
struct KSData;
struct KSDictionary;
struct KSString;
struct ODBCContext;

namespace odbccolumn {

// The result check: nothing for SQL_SUCCESS; otherwise the diagnostics of
// the column's context with the column's channel, method cmd and function,
// raising unless the result is SQL_SUCCESS_WITH_INFO. Answers the
// SQLSTATEs of a warning, or nil.
KSArray* check(ODBCColumn* self, SEL cmd, SQLRETURN result, const char* function);
// The same, raising for any result but SQL_SUCCESS.
void checkRaising(ODBCColumn* self, SEL cmd, SQLRETURN result, const char* function);

// The context of the column's channel.
ODBCContext* contextOf(ODBCColumn* self);
// The debug flag of the column's context.
BOOL isDebugEnabled(ODBCColumn* self);
// The driver information of the adaptor the column's channel belongs to.
KSDictionary* driverInfo(ODBCColumn* self);
// The SQL type of the attribute's external type in its model; 0 when none.
int32_t sqlTypeOfAttribute(OVAttribute* attribute);
// The same for the column's own attribute, worked out on first use and kept
// for the column's life.
int32_t ownSQLType(ODBCColumn* self);

// 65535 rounded down to whole memory pages: the most a column buffer of
// fixed width holds, and a long column's first capacity.
int32_t longValueLimit();

// The most bytes one character (a code point) takes in the encoding.
uint32_t maxBytesPerCharacter(KSStringEncoding encoding);
// Characters as a database counts them: code points, a surrogate pair one.
uint32_t characterCount(KSString* string);

// The bytes of an input value already converted for the adaptor: a string
// in the column's encoding (lossy), data as it is. Raises
// OVGeneralAdaptorException "unable to create a byte representation for
// class ..." for anything else.
KSData* inputBytes(ODBCColumn* self, id value);

// Raises the "exceeds the externalSize of the attribute" message.
[[noreturn]] void raiseTooLong(ODBCColumn* self, id value, uint32_t length, uint32_t limit);

// The bound integer value of the current row as a number for a known-row
// probe to read during its call, the column's own (not the caller's): the
// same number as fetchWithZone: makes, kept and rewritten row after row
// while only the column holds it. Nil for any other column or value (a
// null, a subclass's own values, a decimal, a floating or unsigned 64-bit
// number, an unbound column): those are fetched.
id probeValue(ODBCColumn* self);

// The usable bytes of one piece in the buffer: the capacity, less the
// terminator for character data.
int32_t usableLength(ODBCColumn* self);

// What a column's takeInputValue: does once the value is neither nil nor
// the null object and converted is the attribute's adaptor value of it: a
// caller taking a row's values converts them itself, and calls this instead
// of sending where the column's class runs the method of this library.
// converted's kind tells whether it is known to be a string or a number
// (of a class inheriting from KSString or KSNumber) or neither, so that
// nothing is asked of it; Ask leaves that to the taker.
enum class ConvertedKind { Ask, String, Number, Other };
using ValueTaker = void (*)(ODBCColumn* self, id value, id converted, ConvertedKind kind);
// The taker of the method imp when imp is a number or byte column's own
// takeInputValue:, else null (ODBCNumberColumn.cpp, ODBCByteColumn.cpp).
ValueTaker numberTaker(IMP imp);
ValueTaker byteTaker(IMP imp);
// The taker that does what cls's takeInputValue: does, or null when that is
// no method of this library that has one.
ValueTaker ownValueTaker(Class cls);

// What the number taker does with a number of class cls that it was vouched
// for, done by reading the number's value field instead of sending it the
// getter of the column's C type: only where that send runs the number
// cluster's own methods (the concrete class's own getter, or KSNumber's
// converting one over the class's own obrtType and getter), so it answers
// the field converted as C converts it, and where that conversion is a
// plain one (no floating value into an integer). Null otherwise. What it
// answers holds while the runtime's dispatch count stays as it was asked at.
using ValueStore = void (*)(ODBCColumn* self, id value);
ValueStore numberFieldStore(ODBCColumn* self, Class cls);
// What the byte taker does with a string of class cls that it was vouched
// for, for a character column of UTF-8 where cls is the inline 8-bit
// string class running its own getBytes:: the same, without asking again
// on every value what was asked with cls. Null elsewhere. Holds while the
// runtime's dispatch count stays as it was asked at.
ValueStore inlineStringStore(ODBCColumn* self, Class cls);
// Whether take is the number taker, or the byte taker.
bool isNumberTaker(ValueTaker take);
bool isByteTaker(ValueTaker take);

}  // namespace odbccolumn
