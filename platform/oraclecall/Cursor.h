// A cursor on a logon: the statement text kept by a deferred parse and the
// engine's statement prepared from it at the first execution (and reused
// until the next parse), the binds read anew at each execution, the
// defines that fetched rows are written into, and the last row fetched,
// whose long values are read in pieces. The caller's cursor area holds
// the function code, rows processed and the parse error offset.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/oraclecall/ColumnDescription.h"
#include "platform/oraclecall/OracleCall.h"
#include "platform/sqlstandin/Statement.h"

namespace oraclecall {

class Logon;

struct Define {
  uint8_t* buffer = nullptr;
  int32_t elementLength = 0;
  int clientType = 0;
  int16_t* indicators = nullptr;
  uint16_t* lengths = nullptr;
  uint16_t* codes = nullptr;
};

struct Bind {
  std::string name;  // as given, without the colon
  void* buffer = nullptr;
  int32_t length = 0;
  int clientType = 0;
  int16_t* indicator = nullptr;
  uint16_t* usedLength = nullptr;
  uint16_t* code = nullptr;
};

class Cursor {
 public:
  // A new cursor on the logon, held by the area.
  static Cursor* open(Logon& logon, OracleCursorArea* area);
  // The cursor an area holds; null for an area holding none.
  static Cursor* from(const OracleCursorArea* area);
  // Frees the cursor; the area holds none afterwards.
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Its logon ended: the statement goes, and every call but close fails.
  void detach();

  // Each answers 0 or a code.
  int parse(std::string_view text);
  int execute();
  int fetch(uint32_t rows);
  int cancel();
  int describe(int position, ColumnDescription* description, std::string* name, bool* nullable);
  int define(int position, const Define& define);
  int bind(const Bind& bind);
  int longPiece(int position, uint8_t* buffer, int32_t length, int clientType, uint32_t* pieceLength, int32_t offset);

  // A query was executed and its rows are being fetched.
  bool isFetching() const { return fetching_; }

 private:
  Cursor(Logon& logon, OracleCursorArea* area) : logon_(&logon), area_(area) {}

  int prepare();
  int fail(const sqlstandin::SqlError& error);
  int applyBinds();
  int storeOutValues();
  int writeOut(const Bind& bind, const sqlstandin::Value& value);
  int openResultCursor(OracleCursorArea* area, const std::string& query);
  int writeDefine(const Define& define, uint32_t element, const sqlstandin::Value& value);
  sqlstandin::Value peek(int column);
  bool isOutVariable(const std::string& name) const;
  void readCurrentRow();

  Logon* logon_;
  OracleCursorArea* area_;
  std::string text_;
  bool parsed_ = false;
  std::unique_ptr<sqlstandin::Statement> statement_;
  bool fetching_ = false;
  bool pendingRow_ = false;  // a row stepped to (for describing) but not fetched
  bool atEnd_ = false;
  std::vector<sqlstandin::Value> currentRow_;
  std::map<int, Define> defines_;
  std::map<std::string, Bind> binds_;  // by upper-case name
};

}  // namespace oraclecall
