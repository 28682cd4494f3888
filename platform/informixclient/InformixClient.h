// The embedded-SQL client library the Informix adaptor's interface layer
// calls: one communication area per process, statements and cursors under
// names, descriptor areas, and the records of decimals, datetimes and large
// values. This stand-in runs them on the SQL stand-in engine. The argument
// lists are the stand-in's own; the records keep the layouts the adaptor
// reads byte by byte.
//
// Every call clears the communication area first and leaves its status
// there: 0, 100 when no row is left, or a negative code whose text
// `rgetmsg` answers. The calls are used from one thread at a time, as the
// library they stand in for is.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Server type codes (descriptor entries after a describe, catalog column
// types); a NOT NULL column adds 256.
enum {
  IFX_CHAR = 0,
  IFX_SMALLINT = 1,
  IFX_INTEGER = 2,
  IFX_FLOAT = 3,
  IFX_SMALLFLOAT = 4,
  IFX_DECIMAL = 5,
  IFX_SERIAL = 6,
  IFX_DATE = 7,
  IFX_MONEY = 8,
  IFX_DATETIME = 10,
  IFX_BYTE = 11,
  IFX_TEXT = 12,
  IFX_VARCHAR = 13,
  IFX_INTERVAL = 14,
  IFX_NCHAR = 15,
  IFX_NVARCHAR = 16,
  IFX_NOT_NULL = 256,
};

// Client data-type codes: what a caller puts in an entry it fills.
enum {
  IFX_C_SHORT = 101,     // int16_t
  IFX_C_LONG = 103,      // int32_t
  IFX_C_FLOAT = 104,     // float
  IFX_C_DOUBLE = 105,    // double
  IFX_C_DECIMAL = 107,   // struct ifx_decimal
  IFX_C_FIXCHAR = 108,   // characters, as many as the entry's length
  IFX_C_STRING = 109,    // zero-terminated, in a buffer of the entry's length
  IFX_C_DATE = 110,      // int32_t day number, day 0 being 31 December 1899
  IFX_C_DATETIME = 112,  // struct ifx_datetime of the entry's qualifier
  IFX_C_LOCATOR = 113,   // struct ifx_locator
};

// Datetime and interval units, as qualifiers hold them: a qualifier is
// digits * 256 + first unit * 16 + last unit.
enum {
  IFX_UNIT_YEAR = 0,
  IFX_UNIT_MONTH = 2,
  IFX_UNIT_DAY = 4,
  IFX_UNIT_HOUR = 6,
  IFX_UNIT_MINUTE = 8,
  IFX_UNIT_SECOND = 10,
  IFX_UNIT_FRACTION1 = 11,  // FRACTION(n) is 10 + n, n from 1 to 5
  IFX_UNIT_FRACTION5 = 15,
};

// The communication area: 116 bytes.
struct ifx_sqlca {
  int32_t sqlcode;     // status: 0, 100 (no row left) or a negative code
  char sqlerrm[80];    // the message parameter: what the code's "%s" stands for
  int32_t sqlerrd[6];  // [1] ISAM code after an error, serial after an INSERT;
                       // [2] rows processed; [4] offset of a syntax error
  char sqlwarn[8];     // "W" when set: 0 any, 1 logged database, 2 ANSI, 3 on-line engine
};

// One entry of a descriptor area.
struct ifx_sqlvar {
  int16_t sqltype;  // server type after a describe, client type when the caller fills it
  int16_t sqllen;   // encoded length after a describe; the buffer's length (qualifier for 112)
  char* sqldata;
  int16_t* sqlind;  // -1 null; on a cut string, the full length
  char* sqlname;
};

// A descriptor area. One a describe makes is a single allocation (entries
// and names inside it), released with free().
struct sqlda {
  int16_t sqld;  // entry count
  struct ifx_sqlvar* sqlvar;
};

// A decimal: sign and exponent over base-100 digits, the value being the
// sum of digit i * 100^(exponent - i - 1).
struct ifx_decimal {
  int16_t exponent;  // in base-100 digits
  int16_t sign;      // 1 positive, 0 negative, -1 null
  int16_t count;     // digits used; 0 for zero
  char digits[16];   // base-100 digits, most significant first
};

// A datetime: its qualifier and its fields' digits as one decimal
// (YEAR TO SECOND 1999-12-31 23:59:59 holds 19 99 12 31 23 59 59, exponent 7).
struct ifx_datetime {
  int16_t qualifier;
  struct ifx_decimal value;
};

// An in-memory locator of a TEXT or BYTE value: 64 bytes.
struct ifx_locator {
  int16_t kind;        // 1: in memory
  int16_t type;        // IFX_TEXT or IFX_BYTE when known, else 0
  int32_t indicator;   // -1: null
  int32_t size;        // bytes of the value
  int32_t bufferSize;  // bytes of `buffer`; -1: the library allocates it (malloc), the caller frees it
  char* buffer;
  int32_t status;
  char reserved[32];
  int32_t last;
};

// A statement or cursor of the current connection, by name.
typedef struct ifx_named ifx_named;

struct ifx_sqlca* fnsqlca(void);

// The handle of `name` on the current connection, null when there is none.
ifx_named* _iqlocate_cursor(const char* name);
// Prepares `text` under the handle's name; a statement or cursor that held
// the name is freed.
int _iqnprep(ifx_named* statement, const char* text);
// Describes a prepared statement into a new descriptor (*out, freed by the
// caller); the status is the statement type.
int _iqdescribe(ifx_named* statement, struct sqlda** out);
// Declares a cursor for a prepared statement.
int _iqcddcl(ifx_named* cursor, ifx_named* statement);
// Opens a cursor with the input values of `input` (null: none).
int _iqdcopen(ifx_named* cursor, struct sqlda* input);
// Fetches the next row into the caller's entries; 100 after the last row.
int _iqcftch(ifx_named* cursor, struct sqlda* output);
int _iqclose(ifx_named* cursor);
// Frees a statement or cursor; its name is free again.
int _iqfree(ifx_named* named);
int _iqexecute(ifx_named* statement, struct sqlda* input);
int _iqeximm(const char* text);

// Connects under `connection` to "database", "database@server" or
// "@server" (the server alone); without "@server" the server is the one
// INFORMIXSERVER names. A null or empty user connects as the process's own
// user. `flag` must be 1.
int _iqconnect(const char* connection, const char* database, const char* user, const char* password, int flag);
int _iqsetconnect(const char* connection);
int _iqdisconnect(void);
// Drops the current connection, whatever state it is in.
void _iqdbclose(void);
int _iqbeginwork(void);
int _iqcommit(void);
int _iqrollback(void);

// The text of `code` into `buffer` (at most `length` bytes with the ending
// zero): at most one "%s", for the message parameter, and no other
// directive. Answers 0, or -1 for a code without a text.
int rgetmsg(int code, char* buffer, int length);
// Day number to month, day and year; answers -1 outside years 1 to 9999.
int rjulmdy(int32_t day, int16_t mdy[3]);
// Extends `in` to the qualifier `out->qualifier` holds: leading fields it
// lacks are today's, trailing ones the first of their unit. Answers -1 for
// a bad qualifier or value.
int dtextend(const struct ifx_datetime* in, struct ifx_datetime* out);

#ifdef __cplusplus
}
static_assert(sizeof(ifx_sqlca) == 116, "the communication area is 116 bytes");
static_assert(sizeof(ifx_decimal) == 22, "a decimal record is 22 bytes");
static_assert(sizeof(ifx_datetime) == 24, "a datetime record is 24 bytes");
static_assert(sizeof(ifx_locator) == 64, "a locator is 64 bytes");
#endif
