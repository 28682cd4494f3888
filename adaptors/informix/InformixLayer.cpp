// Statements and cursors of the interface layer. A statement's number names
// both its statement and its cursor; numbers still held by an open
// statement or cursor are skipped, since preparing under a name in use
// would free what holds it under its owner's feet.
#include "adaptors/informix/InformixLayer.h"

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

constexpr int kStatementNumbers = 10000;

int nextStatement = 0;
std::bitset<kStatementNumbers> statementsInUse;

int freeSetting = -1;  // -1 not read yet, else 0 or 1

int status() { return fnsqlca()->sqlcode; }

// The number a record's statement name holds, or -1.
int numberOf(const informix_cursor* record) {
  int number = -1;
  char tail = 0;
  if (std::sscanf(record->stmt_name, "OVF_S_%4d%c", &number, &tail) != 1) return -1;
  return number >= 0 && number < kStatementNumbers ? number : -1;
}

void releaseNumber(informix_cursor* record) {
  int number = numberOf(record);
  if (number >= 0) statementsInUse.reset(number);
}

ifx_named* statementOf(const informix_cursor* record) { return _iqlocate_cursor(record->stmt_name); }
ifx_named* cursorOf(const informix_cursor* record) { return _iqlocate_cursor(record->curs_name); }

int finish(informix_cursor* record, int code) {
  record->sqlcode = code;
  return code < 0 ? 1 : 0;
}

}  // namespace

int prepare_curs(informix_cursor* record, const char* statement, int32_t connection) {
  if (set_connection(connection, "prepare_curs") != 0) return finish(record, status());
  // A record prepared again gives up the number it held.
  releaseNumber(record);
  int number = -1;
  for (int tried = 0; tried < kStatementNumbers; tried++) {
    int candidate = (nextStatement + tried) % kStatementNumbers;
    if (!statementsInUse.test(candidate)) {
      number = candidate;
      break;
    }
  }
  if (number < 0) {
    record->sqlcode = -1;
    return 1;
  }
  nextStatement = (number + 1) % kStatementNumbers;
  std::snprintf(record->stmt_name, sizeof record->stmt_name, "OVF_S_%04d", number);
  std::snprintf(record->curs_name, sizeof record->curs_name, "OVF_C_%04d", number);
  record->sqlcode = _iqnprep(statementOf(record), statement);
  record->rows_processed = 0;
  record->last_serial = 0;
  if (record->sqlcode != 0) {
    record->stmt_name[0] = record->curs_name[0] = 0;
    return 1;
  }
  statementsInUse.set(number);
  return 0;
}

int describe_curs(informix_cursor* record, int32_t connection) {
  if (set_connection(connection, "describe_curs") != 0) return finish(record, status());
  free_sqlda_ptr(&record->sqlda_ptr, &record->flags);
  // Kept when released (InformixDoFree NO): forgetting it is all we can do.
  record->sqlda_ptr = nullptr;
  record->sqlcode = _iqdescribe(statementOf(record), &record->sqlda_ptr);
  return record->sqlcode;
}

int declare_curs(informix_cursor* record, int32_t connection) {
  if (set_connection(connection, "declare_curs") != 0) return finish(record, status());
  return finish(record, _iqcddcl(cursorOf(record), statementOf(record)));
}

int open_curs(informix_cursor* record, int32_t connection) {
  if (set_connection(connection, "open_curs") != 0) return finish(record, status());
  record->rows_processed = 0;
  return finish(record, _iqdcopen(cursorOf(record), nullptr));
}

int fetch_curs(informix_cursor* record, int32_t, int32_t connection) {
  if (set_connection(connection, "fetch_curs") != 0) return finish(record, status());
  int code = _iqcftch(cursorOf(record), record->sqlda_ptr);
  if (code == 0) record->rows_processed++;
  return finish(record, code);
}

int open_fetch_curs(informix_cursor* record, int32_t rowCapacity, int32_t connection) {
  if (declare_curs(record, connection) != 0) return 1;
  if (open_curs(record, connection) != 0) return 1;
  return fetch_curs(record, rowCapacity, connection);
}

int close_curs(informix_cursor* record, int32_t connection) {
  if (set_connection(connection, "close_curs") != 0) return finish(record, status());
  int closed = _iqclose(cursorOf(record));
  _iqfree(cursorOf(record));
  _iqfree(statementOf(record));
  releaseNumber(record);
  free_sqlda_ptr(&record->sqlda_ptr, &record->flags);
  record->sqlda_ptr = nullptr;
  // The close's status is what the caller reads.
  fnsqlca()->sqlcode = closed;
  return finish(record, closed);
}

int execute_curs(informix_cursor* record, int32_t connection) {
  if (set_connection(connection, "execute_curs") != 0) return finish(record, status());
  int code = _iqexecute(statementOf(record), record->sqlda_ptr);
  ifx_sqlca saved = *fnsqlca();
  record->sqlcode = code;
  record->rows_processed = saved.sqlerrd[2];
  record->last_serial = saved.sqlerrd[1];
  _iqfree(statementOf(record));
  releaseNumber(record);
  free_sqlda_ptr(&record->sqlda_ptr, &record->flags);
  record->sqlda_ptr = nullptr;
  *fnsqlca() = saved;
  return code < 0 ? 1 : 0;
}

int execute_imm(const char* statement, int32_t connection) {
  if (set_connection(connection, "execute_imm") != 0) return 1;
  return _iqeximm(statement) < 0 ? 1 : 0;
}

void free_sqlda_ptr(struct sqlda** descriptor, uint32_t* flags) {
  if (freeSetting < 0) {
    KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
    id value = defaults->objectForKey(ks::str<"InformixDoFree">());
    freeSetting = value ? (defaults->boolForKey(ks::str<"InformixDoFree">()) ? 1 : 0) : 1;
  }
  sqlda* area = descriptor ? *descriptor : nullptr;
  if (freeSetting == 1 && area) {
    for (int i = 0; i < area->sqld && area->sqlvar; i++) {
      if (*flags & INFORMIX_FREE_LOCATORS) std::free(area->sqlvar[i].sqldata);
      if (*flags & INFORMIX_FREE_INDICATORS) std::free(area->sqlvar[i].sqlind);
    }
    if (*flags & INFORMIX_FREE_ENTRIES) std::free(area->sqlvar);
    std::free(area);
    *descriptor = nullptr;
  }
  *flags = 0;
}

void informix_forget_free_setting(void) { freeSetting = -1; }

void _OVSetEnviron(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

void _OVInitEnviron(void) {}
