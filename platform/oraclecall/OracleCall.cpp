// The entries of the call interface: each checks the arguments whose value
// is fixed, lets the control interface inject a fault (entries named after
// the calls), and hands the work to the logon or cursor its area holds.
#include "platform/oraclecall/OracleCall.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/oraclecall/CallErrors.h"
#include "platform/oraclecall/Cursor.h"
#include "platform/oraclecall/Logon.h"
#include "platform/oraclecall/OracleCatalog.h"
#include "platform/oraclecall/ProcedureDescription.h"
#include "platform/oraclecall/SequenceSeeding.h"
#include "platform/sqlstandin/Control.h"

using namespace oraclecall;

// The areas' sizes and the cursor fields' offsets are the interface.
static_assert(sizeof(OracleLogonArea) == 64 && sizeof(OracleHostArea) == 256 && sizeof(OracleCursorArea) == 64);
static_assert(offsetof(OracleCursorArea, returnCode) == 0 && offsetof(OracleCursorArea, functionCode) == 2 &&
              offsetof(OracleCursorArea, rowsProcessed) == 4 && offsetof(OracleCursorArea, parseErrorOffset) == 8);

namespace {

std::optional<int> injected(const char* entry) { return sqlstandin::Control::instance().enter(entry); }

// The code a cursor call answers, kept in the area as well.
int answer(OracleCursorArea* cda, int code) {
  if (cda) cda->returnCode = static_cast<uint16_t>(code);
  return code;
}

template <class Work>
int onCursor(const char* entry, OracleCursorArea* cda, bool argumentsValid, Work work) {
  if (auto code = injected(entry)) return answer(cda, *code);
  if (!cda || !argumentsValid) return answer(cda, codes::badArgument);
  Cursor* cursor = Cursor::from(cda);
  if (!cursor) return answer(cda, codes::invalidCursor);
  return answer(cda, work(*cursor));
}

template <class Work>
int onLogon(const char* entry, OracleLogonArea* lda, Work work) {
  if (auto code = injected(entry)) return *code;
  Logon* logon = Logon::from(lda);
  if (!logon) return codes::notLoggedOn;
  return work(*logon);
}

int sessionCall(bool ok, const sqlstandin::SqlError& error) { return ok ? 0 : codeFor(error); }

}  // namespace

extern "C" {

int orlon(OracleLogonArea* lda, OracleHostArea* hda, const char* user, int userLength, const char* password,
          int passwordLength, int audit) {
  if (auto code = injected("orlon")) return *code;
  if (!lda || !hda || !user || userLength != -1 || password || passwordLength != -1 || audit != 0) {
    return -codes::badArgument;
  }
  // An area that holds a live logon would lose it.
  if (Logon::from(lda) || Logon::from(hda)) return -codes::badArgument;
  registerSequenceSeeding();
  declareOracleCatalog();
  ConnectText connect = parseConnectText(user);
  std::unique_ptr<Logon> logon;
  int code = Logon::open(connect, &logon);
  explicit_bzero(connect.password.data(), connect.password.size());
  if (code != 0) return -code;
  logon.release()->attach(lda, hda);
  return 0;
}

int ologof(OracleLogonArea* lda) {
  return onLogon("ologof", lda, [&](Logon& logon) {
    delete &logon;
    std::memset(lda->opaque, 0, sizeof lda->opaque);
    return 0;
  });
}

int ocom(OracleLogonArea* lda) {
  return onLogon("ocom", lda, [](Logon& logon) {
    sqlstandin::SqlError error;
    return sessionCall(logon.session().commit(&error), error);
  });
}

int orol(OracleLogonArea* lda) {
  return onLogon("orol", lda, [](Logon& logon) {
    sqlstandin::SqlError error;
    return sessionCall(logon.session().rollback(&error), error);
  });
}

int oerhms(OracleLogonArea* lda, int16_t code, char* buffer, int size) {
  if (!lda || !buffer || size <= 0) return 0;
  std::string_view text = errorText(code);
  if (text.empty()) {
    buffer[0] = '\0';
    return 0;
  }
  char head[16];
  std::snprintf(head, sizeof head, "ORA-%05d: ", code < 0 ? -code : code);
  std::string message = std::string(head) + std::string(text);
  size_t fits = std::min(message.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, message.data(), fits);
  buffer[fits] = '\0';
  return static_cast<int>(fits);
}

int oopen(OracleCursorArea* cda, OracleLogonArea* lda, const char* dbn, int dbnLength, int arsize, const char* uid,
          int uidLength) {
  if (auto code = injected("oopen")) return answer(cda, *code);
  if (!cda || dbn || dbnLength != 0 || arsize != -1 || uid || uidLength != -1) return answer(cda, codes::badArgument);
  // An area that holds an open cursor would lose it.
  if (Cursor::from(cda)) return answer(cda, codes::badArgument);
  Logon* logon = Logon::from(lda);
  if (!logon) return answer(cda, codes::notLoggedOn);
  Cursor::open(*logon, cda);
  return answer(cda, 0);
}

int oclose(OracleCursorArea* cda) {
  return onCursor("oclose", cda, true, [](Cursor& cursor) {
    delete &cursor;
    return 0;
  });
}

int oparse(OracleCursorArea* cda, const char* text, int32_t length, int deferred, uint32_t rules) {
  bool valid = text && length >= 0 && deferred == 1 && rules == 1;
  return onCursor("oparse", cda, valid, [&](Cursor& cursor) {
    return cursor.parse(std::string_view(text, static_cast<size_t>(length)));
  });
}

int oexec(OracleCursorArea* cda) {
  return onCursor("oexec", cda, true, [](Cursor& cursor) { return cursor.execute(); });
}

int ocan(OracleCursorArea* cda) {
  return onCursor("ocan", cda, true, [](Cursor& cursor) { return cursor.cancel(); });
}

int oexfet(OracleCursorArea* cda, uint32_t rows, int cancel, int exact) {
  bool valid = rows > 0 && cancel == 0 && exact == 0;
  return onCursor("oexfet", cda, valid, [&](Cursor& cursor) {
    int code = cursor.execute();
    if (code != 0 || !cursor.isFetching()) return code;
    return cursor.fetch(rows);
  });
}

int ofen(OracleCursorArea* cda, int rows) {
  return onCursor("ofen", cda, rows > 0, [&](Cursor& cursor) { return cursor.fetch(static_cast<uint32_t>(rows)); });
}

int odescr(OracleCursorArea* cda, int position, int32_t* size, int16_t* serverType, char* name, int32_t* nameLength,
           int32_t* displaySize, int16_t* precision, int16_t* scale, int16_t* nullable) {
  bool valid = size && serverType && name && nameLength && *nameLength >= 0 && displaySize && precision && scale &&
               nullable;
  return onCursor("odescr", cda, valid, [&](Cursor& cursor) {
    ColumnDescription description;
    std::string columnName;
    bool isNullable = true;
    if (int code = cursor.describe(position, &description, &columnName, &isNullable)) return code;
    size_t fits = std::min(columnName.size(), static_cast<size_t>(*nameLength));
    std::memcpy(name, columnName.data(), fits);
    *nameLength = static_cast<int32_t>(fits);
    *size = description.size;
    *serverType = description.serverType;
    *displaySize = description.displaySize;
    *precision = description.precision;
    *scale = description.scale;
    *nullable = isNullable ? 1 : 0;
    return 0;
  });
}

int odefin(OracleCursorArea* cda, int position, void* buffer, int elementLength, int clientType, int scale,
           int16_t* indicators, const char* format, int formatLength, int formatType, uint16_t* lengths,
           uint16_t* columnCodes) {
  bool valid = position >= 1 && buffer && elementLength > 0 && scale == -1 && !format && formatLength == -1 &&
               formatType == -1;
  return onCursor("odefin", cda, valid, [&](Cursor& cursor) {
    return cursor.define(position, {static_cast<uint8_t*>(buffer), elementLength, clientType, indicators, lengths, columnCodes});
  });
}

int obndra(OracleCursorArea* cda, const char* name, int nameLength, void* buffer, int bufferLength, int clientType,
           int scale, int16_t* indicator, uint16_t* length, uint16_t* code, uint32_t maxElements,
           uint32_t* currentElements, const char* format, int formatLength, int formatType) {
  bool valid = name && name[0] != '\0' && nameLength == -1 && buffer && scale == -1 && maxElements == 0 &&
               !currentElements && !format && formatLength == 0 && formatType == 0;
  return onCursor("obndra", cda, valid, [&](Cursor& cursor) {
    std::string bare = name[0] == ':' ? name + 1 : name;
    return cursor.bind({bare, buffer, bufferLength, clientType, indicator, length, code});
  });
}

int oflng(OracleCursorArea* cda, int position, void* buffer, int32_t bufferLength, int clientType,
          uint32_t* pieceLength, int32_t offset) {
  bool valid = buffer && bufferLength >= 0 && pieceLength && offset >= 0;
  return onCursor("oflng", cda, valid, [&](Cursor& cursor) {
    return cursor.longPiece(position, static_cast<uint8_t*>(buffer), bufferLength, clientType, pieceLength, offset);
  });
}

int odessp(OracleLogonArea* lda, const char* name, int nameLength, unsigned char* reserved1, size_t reserved1Length,
           unsigned char* reserved2, size_t reserved2Length, uint16_t* overload, uint16_t* position, uint16_t* level,
           char (*argumentNames)[ORACLECALL_ARGUMENT_NAME_LENGTH], uint16_t* nameLengths, uint16_t* types,
           unsigned char* defaults, unsigned char* modes, uint32_t* sizes, int16_t* precisions, int16_t* scales,
           unsigned char* radixes, uint32_t* spare, uint32_t* slots) {
  if (auto code = injected("odessp")) return *code;
  bool valid = name && nameLength == -1 && !reserved1 && reserved1Length == 0 && !reserved2 && reserved2Length == 0 &&
               overload && position && level && argumentNames && nameLengths && types && defaults && modes && sizes &&
               precisions && scales && radixes && spare && slots;
  if (!valid) return codes::badArgument;
  Logon* logon = Logon::from(lda);
  if (!logon) return codes::notLoggedOn;
  ProcedureSlots arrays{overload, position, level, argumentNames, nameLengths, types, defaults,
                        modes,    sizes,    precisions, scales,  radixes,   spare};
  return describeProcedure(logon->session(), name, arrays, slots);
}

}  // extern "C"
