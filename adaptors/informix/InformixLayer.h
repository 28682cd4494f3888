// The interface layer: the only road from the Informix adaptor's classes to
// the client library (apart from the message, day-number and datetime
// calls). It names prepared statements and their cursors, switches between
// the connections of several contexts, and runs the catalog queries that
// need parameter markers.
//
//   informix_cursor record{};
//   int32_t connection;
//   if (db_connect("stores", "", nullptr, &connection) == 0 &&
//       prepare_curs(&record, "select name from dept", connection) == 0) ...
//
// Every function answers 0 for success and 1 for failure unless said
// otherwise, and leaves the library's status in its communication area
// (fnsqlca()); the statement functions copy the status into `sqlcode`.
// A function given a connection first makes it current and fails when it
// cannot: a call never runs on another context's connection. Nothing here
// raises. The state is process-wide and unlocked: one thread at a time.
#pragma once

#include <cstdint>

#include "platform/informixclient/InformixClient.h"
#include "runtime/obrt_encoding.h"

struct KSArray;

// The statement record each channel embeds.
struct informix_cursor {
  char stmt_name[19];  // "OVF_S_%04d" of the statement's number
  char curs_name[19];  // "OVF_C_%04d" of the same number
  int32_t sqlcode;     // status of the last call on this record
  int32_t stmt_type;   // the describe's statement type
  struct sqlda* sqlda_ptr;
  int32_t rows_processed;
  int8_t lock_rows;
  int32_t last_serial;
  int8_t stp_has_retvals;
  uint32_t flags;  // what of the descriptor this program allocated: 1 entries, 2 locators, 4 indicators
};

// Methods take the record by address (the columns and the channel).
KS_ENCODE_STRUCT(informix_cursor, "{informix_cursor=[19c][19c]ii^{sqlda}icici}");

enum : uint32_t {
  INFORMIX_FREE_ENTRIES = 1,
  INFORMIX_FREE_LOCATORS = 2,
  INFORMIX_FREE_INDICATORS = 4,
};

int set_connection(int32_t connection, const char* label);

// Takes the next statement number not held by a statement or cursor that
// is still open (numbers wrap at 10000).
int prepare_curs(informix_cursor* record, const char* statement, int32_t connection);
// The status after a describe is the statement type (answered as it is).
int describe_curs(informix_cursor* record, int32_t connection);
int declare_curs(informix_cursor* record, int32_t connection);
int open_curs(informix_cursor* record, int32_t connection);
int fetch_curs(informix_cursor* record, int32_t rowCapacity, int32_t connection);
int open_fetch_curs(informix_cursor* record, int32_t rowCapacity, int32_t connection);
// Closes and frees the cursor and the statement: the number is free again.
int close_curs(informix_cursor* record, int32_t connection);
// Runs the prepared statement with the descriptor as input values, then
// frees the statement: the number is free again.
int execute_curs(informix_cursor* record, int32_t connection);
int execute_imm(const char* statement, int32_t connection);

// 0 connected (*connection set), 1 refused (the error in the communication
// area), 2 an empty database name (no library call).
int db_connect(const char* database, const char* user, const char* password, int32_t* connection);
int db_disconnect(int32_t connection);
int db_connect2(const char* database);
int db_disconnect2(void);
int db_beginwork(int32_t connection);
int db_commit(int32_t connection);
int db_rollback(int32_t connection);
// 1 dirty read, 3 cursor stability, 4 repeatable read, any other committed
// read; only on connections db_connect prepared the statements for.
int set_isolation(int32_t level, int32_t connection);
// The server's major version, 0 when unknown.
int db_version(int32_t connection);

// Autoreleased arrays (see each function), or nil.
KSArray* getFirstUniqueIndexInfo(const char* table, const char* owner, const char* index, bool manyParts,
                                 int32_t connection);
KSArray* getRelationInfo(int32_t connection);
KSArray* getSPReturnTypes(const char* procedure, int32_t connection);
// The model description's column query with table and owner bound as
// values: one entry per column (in column-name order), each an array of
// its name (a string) and its type code, length and table id (numbers);
// empty when no such table has columns, nil when the query failed (the
// error in the communication area).
KSArray* getColumnInfo(const char* table, const char* owner, int32_t connection);

// Releases what `flags` marks and the descriptor unless the user default
// "InformixDoFree" is NO (absent: YES); clears `flags` in every case.
void free_sqlda_ptr(struct sqlda** descriptor, uint32_t* flags);
// Forgets the cached "InformixDoFree", so that the next release reads it.
void informix_forget_free_setting(void);

// Sets a process environment variable (setenv); a null value unsets it.
void _OVSetEnviron(const char* name, const char* value);
// Nothing to prepare here; the adaptor calls it when it is made.
void _OVInitEnviron(void);
