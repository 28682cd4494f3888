/* The call interface the Oracle adaptor reaches its server through: logon,
 * cursors with deferred parse, binds by name, array defines and fetches,
 * long pieces, describing, error texts and procedure descriptions. This
 * library answers them from the stand-in engine (docs/client-standins.md).
 *
 * Every call but oerhms answers 0 on success or an error code: orlon the
 * code negated, the cursor calls the code that the cursor area's
 * `returnCode` also holds (1403: no more rows). The arguments the adaptor
 * always passes with one value are checked: any other value is refused
 * with ORACLECALL_BAD_ARGUMENT, so a test shows what a caller passed.
 *
 * The data areas belong to the caller. The logon and host areas are opaque;
 * the host area must be zero before a logon. The cursor area's first fields
 * are the ones a caller reads; the rest is the library's. An area the
 * library did not fill (or one whose logon or cursor has ended) is refused,
 * never followed. */
#ifndef TARVO_PLATFORM_ORACLECALL_ORACLECALL_H
#define TARVO_PLATFORM_ORACLECALL_ORACLECALL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OracleLogonArea {
  unsigned char opaque[64];
} OracleLogonArea;

typedef struct OracleHostArea {
  unsigned char opaque[256];
} OracleHostArea;

typedef struct OracleCursorArea {
  uint16_t returnCode;       /* offset 0: the last call's code; 1403 no more rows */
  uint16_t functionCode;     /* offset 2: the parsed statement's kind (ORACLECALL_FC_...) */
  uint32_t rowsProcessed;    /* offset 4: rows changed, or fetched so far by a query */
  uint16_t parseErrorOffset; /* offset 8: where in the parsed text an error lies */
  unsigned char opaque[54];  /* offsets 10 to 63: the library's */
} OracleCursorArea;

/* SQL function codes: 4 for a query is fixed; the others are this library's. */
enum {
  ORACLECALL_FC_NONE = 0,
  ORACLECALL_FC_CREATE = 1,
  ORACLECALL_FC_INSERT = 3,
  ORACLECALL_FC_QUERY = 4,
  ORACLECALL_FC_UPDATE = 5,
  ORACLECALL_FC_DELETE = 9,
  ORACLECALL_FC_DROP = 12,
  ORACLECALL_FC_ALTER = 15,
  ORACLECALL_FC_GRANT = 17,
  ORACLECALL_FC_COMMIT = 44,
  ORACLECALL_FC_ROLLBACK = 45,
  ORACLECALL_FC_BLOCK = 34,
  ORACLECALL_FC_OTHER = 99
};

/* Client types: how a caller's buffer holds a value. */
enum {
  ORACLECALL_INTEGER = 3,       /* signed, 1, 2, 4 or 8 bytes */
  ORACLECALL_DOUBLE = 4,        /* 4 or 8 bytes */
  ORACLECALL_CSTRING = 5,       /* zero-terminated text */
  ORACLECALL_NUMBER = 6,        /* the server's variable number, up to 22 bytes */
  ORACLECALL_LONG = 8,          /* text without terminator */
  ORACLECALL_DATE = 12,         /* the server's 7-byte date */
  ORACLECALL_LONG_RAW = 24,     /* bytes */
  ORACLECALL_UNSIGNED = 68,     /* unsigned, 1, 2, 4 or 8 bytes */
  ORACLECALL_LONG_VARCHAR = 94, /* bind only: a 32-bit length, then the text */
  ORACLECALL_LONG_VARRAW = 95,  /* bind only: a 32-bit length, then the bytes */
  ORACLECALL_CHAR = 96,         /* text, blank-padded to the buffer's length */
  ORACLECALL_CURSOR = 102       /* bind only: a cursor area a procedure fills */
};

/* The codes this library answers besides the server's. */
enum {
  ORACLECALL_NO_MORE_ROWS = 1403,
  ORACLECALL_BAD_ARGUMENT = 1010
};

/* The connect text is "user/password", "user/password@server",
 * "user/password@T:host:server" (the host is recorded) or "server" alone
 * (the server's default user). Without "@server" the server is the one the
 * environment variable TARVO_ORACLECALL_SERVER names. The text is neither
 * logged nor kept. */
int orlon(OracleLogonArea* lda, OracleHostArea* hda, const char* user, int userLength, const char* password,
          int passwordLength, int audit);
/* Rolls back the logon's open transaction and ends it; its cursors can
 * then only be closed. */
int ologof(OracleLogonArea* lda);
int ocom(OracleLogonArea* lda);
int orol(OracleLogonArea* lda);
/* Writes "ORA-%05d: " and the text of `code` (its absolute value), cut to
 * `size` bytes with the terminating zero; answers the text's length, 0 for
 * a code this library never answers. */
int oerhms(OracleLogonArea* lda, int16_t code, char* buffer, int size);

int oopen(OracleCursorArea* cda, OracleLogonArea* lda, const char* dbn, int dbnLength, int arsize, const char* uid,
          int uidLength);
int oclose(OracleCursorArea* cda);
/* Keeps the statement's text and sets its function code; the statement is
 * prepared, and a syntax error found, when it is first executed. */
int oparse(OracleCursorArea* cda, const char* text, int32_t length, int deferred, uint32_t rules);
/* Runs the parsed statement with the bound buffers as they are now; a
 * query's rows are then read with ofen. */
int oexec(OracleCursorArea* cda);
/* Ends a query's fetching. */
int ocan(OracleCursorArea* cda);
/* oexec, then ofen of `rows`. */
int oexfet(OracleCursorArea* cda, uint32_t rows, int cancel, int exact);
/* Puts up to `rows` rows into the elements 0, 1, ... of each define; the
 * call that reaches the end answers 1403, the rows it put counted. */
int ofen(OracleCursorArea* cda, int rows);

/* Describes select-list item `position` (from 1): answers non-zero past the
 * last item. `name` holds `*nameLength` bytes (256 given); the name's length
 * comes back in it. */
int odescr(OracleCursorArea* cda, int position, int32_t* size, int16_t* serverType, char* name, int32_t* nameLength,
           int32_t* displaySize, int16_t* precision, int16_t* scale, int16_t* nullable);
/* Defines select-list item `position` (from 1) as an array of elements of
 * `elementLength` bytes of the client type, with arrays of indicators
 * (-1 null), lengths and column codes (1406: cut to the element). */
int odefin(OracleCursorArea* cda, int position, void* buffer, int elementLength, int clientType, int scale,
           int16_t* indicators, const char* format, int formatLength, int formatType, uint16_t* lengths,
           uint16_t* codes);
/* Binds ":name" to a buffer: read when the statement runs (indicator -1
 * binds NULL), written when a procedure gives it a value. */
int obndra(OracleCursorArea* cda, const char* name, int nameLength, void* buffer, int bufferLength, int clientType,
           int scale, int16_t* indicator, uint16_t* length, uint16_t* code, uint32_t maxElements,
           uint32_t* currentElements, const char* format, int formatLength, int formatType);
/* Reads `bufferLength` bytes of the current row's LONG or LONG RAW item
 * `position` (from 1), from `offset`; `*pieceLength` gets the bytes read,
 * 0 at the end. */
int oflng(OracleCursorArea* cda, int position, void* buffer, int32_t bufferLength, int clientType,
          uint32_t* pieceLength, int32_t offset);

enum { ORACLECALL_ARGUMENT_NAME_LENGTH = 30 };
enum { ORACLECALL_ARGUMENT_IN = 0, ORACLECALL_ARGUMENT_OUT = 1, ORACLECALL_ARGUMENT_IN_OUT = 2 };

/* Describes a stored procedure's arguments into arrays of `*slots` slots,
 * `*slots` then giving the slots filled: a function's result first at
 * position 0, then the arguments from position 1. Answers 4043 for an
 * unknown procedure, 6550 when it needs more slots than the arrays have. */
int odessp(OracleLogonArea* lda, const char* name, int nameLength, unsigned char* reserved1,
           size_t reserved1Length, unsigned char* reserved2, size_t reserved2Length, uint16_t* overload,
           uint16_t* position, uint16_t* level, char (*argumentNames)[ORACLECALL_ARGUMENT_NAME_LENGTH],
           uint16_t* nameLengths, uint16_t* types, unsigned char* defaults, unsigned char* modes, uint32_t* sizes,
           int16_t* precisions, int16_t* scales, unsigned char* radixes, uint32_t* spare, uint32_t* slots);

#ifdef __cplusplus
}
#endif

#endif
