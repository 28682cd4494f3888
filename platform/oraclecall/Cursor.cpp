// Parsing, executing and fetching on a cursor. The engine's statement is
// made at the first execution after a parse and kept until the next one,
// so executing again only reads the bound buffers anew.
#include "platform/oraclecall/Cursor.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/oraclecall/AreaPointer.h"
#include "platform/oraclecall/CallErrors.h"
#include "platform/oraclecall/ClientTypes.h"
#include "platform/oraclecall/Logon.h"
#include "platform/oraclecall/OracleCatalog.h"
#include "platform/sqlstandin/Control.h"
#include "platform/sqlstandin/SqlToken.h"

namespace oraclecall {

using sqlstandin::SqlError;
using sqlstandin::Statement;
using sqlstandin::Value;

namespace {

LiveTable& liveCursors() {
  static LiveTable table;
  return table;
}

// The statement's first word, past blanks, comments and parentheses.
std::string firstWord(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '(') {
      ++at;
    } else if (text.substr(at, 2) == "--") {
      at = text.find('\n', at);
    } else if (text.substr(at, 2) == "/*") {
      at = text.find("*/", at);
      if (at != std::string_view::npos) at += 2;
    } else {
      break;
    }
  }
  size_t end = at;
  while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
  return at < text.size() ? sqlstandin::upper(text.substr(at, end - at)) : std::string();
}

uint16_t functionCodeOf(std::string_view text) {
  static const std::map<std::string, uint16_t> codes = {
      {"SELECT", ORACLECALL_FC_QUERY},  {"WITH", ORACLECALL_FC_QUERY},      {"INSERT", ORACLECALL_FC_INSERT},
      {"UPDATE", ORACLECALL_FC_UPDATE}, {"DELETE", ORACLECALL_FC_DELETE},   {"CREATE", ORACLECALL_FC_CREATE},
      {"DROP", ORACLECALL_FC_DROP},     {"ALTER", ORACLECALL_FC_ALTER},     {"GRANT", ORACLECALL_FC_GRANT},
      {"BEGIN", ORACLECALL_FC_BLOCK},   {"DECLARE", ORACLECALL_FC_BLOCK},   {"COMMIT", ORACLECALL_FC_COMMIT},
      {"ROLLBACK", ORACLECALL_FC_ROLLBACK},
  };
  std::string word = firstWord(text);
  if (word.empty()) return ORACLECALL_FC_NONE;
  auto found = codes.find(word);
  return found == codes.end() ? static_cast<uint16_t>(ORACLECALL_FC_OTHER) : found->second;
}

bool changesRows(uint16_t functionCode) {
  return functionCode == ORACLECALL_FC_INSERT || functionCode == ORACLECALL_FC_UPDATE ||
         functionCode == ORACLECALL_FC_DELETE;
}

}  // namespace

Cursor* Cursor::open(Logon& logon, OracleCursorArea* area) {
  auto* cursor = new Cursor(logon, area);
  area->returnCode = 0;
  area->functionCode = ORACLECALL_FC_NONE;
  area->rowsProcessed = 0;
  area->parseErrorOffset = 0;
  writeAreaPointer(area->opaque, cursor);
  liveCursors().add(cursor);
  logon.addCursor(cursor);
  return cursor;
}

Cursor* Cursor::from(const OracleCursorArea* area) {
  return area ? readAreaPointer<Cursor>(area->opaque, liveCursors()) : nullptr;
}

Cursor::~Cursor() {
  liveCursors().remove(this);
  statement_.reset();
  if (logon_) logon_->removeCursor(this);
  std::memset(area_->opaque, 0, sizeof area_->opaque);
}

void Cursor::detach() {
  statement_.reset();
  fetching_ = false;
  logon_ = nullptr;
}

int Cursor::fail(const SqlError& error) {
  area_->parseErrorOffset = static_cast<uint16_t>(std::min<uint32_t>(error.offset, UINT16_MAX));
  return codeFor(error);
}

int Cursor::parse(std::string_view text) {
  if (!logon_) return codes::notLoggedOn;
  statement_.reset();
  text_ = text;
  parsed_ = true;
  fetching_ = pendingRow_ = atEnd_ = false;
  currentRow_.clear();
  defines_.clear();
  binds_.clear();
  area_->functionCode = functionCodeOf(text);
  area_->rowsProcessed = 0;
  area_->parseErrorOffset = 0;
  return 0;
}

int Cursor::prepare() {
  if (statement_) return 0;
  if (!parsed_) return codes::noStatementParsed;
  SqlError error;
  statement_ = logon_->session().prepare(text_, &error);
  return statement_ ? 0 : fail(error);
}

int Cursor::execute() {
  if (!logon_) return codes::notLoggedOn;
  if (int code = prepare()) return code;
  statement_->reset();
  fetching_ = pendingRow_ = atEnd_ = false;
  currentRow_.clear();
  area_->rowsProcessed = 0;
  area_->parseErrorOffset = 0;
  if (int code = applyBinds()) return code;
  // A query runs as its rows are fetched.
  if (area_->functionCode == ORACLECALL_FC_QUERY) {
    fetching_ = true;
    return 0;
  }
  SqlError error;
  Statement::Step step;
  while ((step = statement_->step(&error)) == Statement::Step::Row) {
  }
  if (step == Statement::Step::Error) return fail(error);
  if (changesRows(area_->functionCode)) area_->rowsProcessed = static_cast<uint32_t>(statement_->rowsChanged());
  if (area_->functionCode == ORACLECALL_FC_CREATE || area_->functionCode == ORACLECALL_FC_DROP) {
    if (int code = recordOwnership(*logon_, *statement_)) return code;
  }
  return storeOutValues();
}

bool Cursor::isOutVariable(const std::string& name) const {
  const sqlstandin::Rewritten& rewritten = statement_->rewritten();
  if (rewritten.operation != sqlstandin::Operation::CallProcedure || !statement_->procedure()) return false;
  std::string wanted = sqlstandin::upper(name);
  if (sqlstandin::upper(rewritten.resultVariable) == wanted) return true;
  const auto& declared = statement_->procedure()->arguments;
  for (size_t i = 0; i < rewritten.callArguments.size(); ++i) {
    const sqlstandin::CallArgument& argument = rewritten.callArguments[i];
    if (sqlstandin::upper(argument.bindVariable) != wanted) continue;
    for (size_t a = 0; a < declared.size(); ++a) {
      bool named = argument.name.empty() ? a == i : sqlstandin::upper(declared[a].name) == sqlstandin::upper(argument.name);
      if (named) return declared[a].mode != sqlstandin::ArgumentMode::In;
    }
  }
  return false;
}

int Cursor::applyBinds() {
  std::vector<bool> bound(static_cast<size_t>(statement_->parameterCount()) + 1, false);
  for (const auto& [key, bind] : binds_) {
    int index = statement_->parameterIndex(bind.name);
    if (index == 0) index = statement_->parameterIndex(key);
    if (index == 0) {
      // A function's result variable receives a value but passes none.
      if (sqlstandin::upper(statement_->rewritten().resultVariable) == key) continue;
      return codes::illegalVariable;
    }
    Value value;
    if (!bind.indicator || *bind.indicator != -1) {
      if (int code = readSlot(bind.buffer, bind.length, bind.usedLength, bind.clientType, &value)) return code;
    }
    SqlError error;
    if (!statement_->bind(index, value, &error)) return fail(error);
    bound[static_cast<size_t>(index)] = true;
  }
  if (std::find(bound.begin() + 1, bound.end(), false) != bound.end()) return codes::notAllBound;
  return 0;
}

int Cursor::storeOutValues() {
  if (statement_->rewritten().operation != sqlstandin::Operation::CallProcedure) return 0;
  for (const auto& [key, bind] : binds_) {
    if (!isOutVariable(key)) continue;
    std::optional<Value> value = statement_->outValue(key);
    if (!value) continue;
    if (bind.clientType == ORACLECALL_CURSOR) {
      // A procedure answers rows as the query that gives them; one that
      // answers none leaves the area as it was.
      if (sqlstandin::isNull(*value)) continue;
      const auto* query = std::get_if<std::string>(&*value);
      if (!query) return codes::inconsistentTypes;
      if (int code = openResultCursor(static_cast<OracleCursorArea*>(bind.buffer), *query)) return code;
      continue;
    }
    if (int code = writeOut(bind, *value)) return code;
  }
  return 0;
}

int Cursor::writeOut(const Bind& bind, const Value& value) {
  if (sqlstandin::isNull(value)) {
    if (!bind.indicator) return codes::fetchedNull;
    *bind.indicator = -1;
    if (bind.usedLength) *bind.usedLength = 0;
    if (bind.code) *bind.code = 0;
    return 0;
  }
  uint32_t length = 0, whole = 0;
  if (int code = writeSlot(value, bind.clientType, bind.buffer, bind.length, &length, &whole)) return code;
  bool cut = whole > length;
  if (bind.indicator) *bind.indicator = cut ? static_cast<int16_t>(std::min<uint32_t>(whole, INT16_MAX)) : 0;
  if (bind.usedLength) *bind.usedLength = static_cast<uint16_t>(std::min<uint32_t>(length, UINT16_MAX));
  if (bind.code) *bind.code = cut ? codes::truncated : 0;
  return 0;
}

int Cursor::openResultCursor(OracleCursorArea* area, const std::string& query) {
  Cursor* cursor = from(area);
  if (cursor && cursor->logon_ != logon_) {
    delete cursor;
    cursor = nullptr;
  }
  if (!cursor) cursor = open(*logon_, area);
  int code = cursor->parse(query);
  if (code == 0) code = cursor->execute();
  area->returnCode = static_cast<uint16_t>(code);
  return code;
}

int Cursor::define(int position, const Define& define) {
  if (!logon_) return codes::notLoggedOn;
  if (!isDefineType(define.clientType)) return codes::inconsistentTypes;
  defines_[position] = define;
  return 0;
}

int Cursor::bind(const Bind& bind) {
  if (!logon_) return codes::notLoggedOn;
  if (!isBindType(bind.clientType)) return codes::inconsistentTypes;
  binds_[sqlstandin::upper(bind.name)] = bind;
  return 0;
}

int Cursor::writeDefine(const Define& define, uint32_t element, const Value& value) {
  int16_t* indicator = define.indicators ? define.indicators + element : nullptr;
  uint16_t* length = define.lengths ? define.lengths + element : nullptr;
  uint16_t* code = define.codes ? define.codes + element : nullptr;
  if (sqlstandin::isNull(value)) {
    if (!indicator) return codes::fetchedNull;
    *indicator = -1;
    if (length) *length = 0;
    if (code) *code = 0;
    return 0;
  }
  uint8_t* slot = define.buffer + static_cast<size_t>(define.elementLength) * element;
  uint32_t written = 0, whole = 0;
  if (int failed = writeSlot(value, define.clientType, slot, define.elementLength, &written, &whole)) return failed;
  bool cut = whole > written;
  if (indicator) *indicator = cut ? static_cast<int16_t>(std::min<uint32_t>(whole, INT16_MAX)) : 0;
  if (length) *length = static_cast<uint16_t>(std::min<uint32_t>(written, UINT16_MAX));
  if (code) *code = cut ? codes::truncated : 0;
  return 0;
}

void Cursor::readCurrentRow() {
  int columns = statement_->columnCount();
  currentRow_.resize(static_cast<size_t>(columns));
  for (int i = 0; i < columns; ++i) currentRow_[static_cast<size_t>(i)] = statement_->column(i);
}

int Cursor::fetch(uint32_t rows) {
  if (!logon_) return codes::notLoggedOn;
  if (!fetching_) return codes::fetchOutOfSequence;
  int columns = statement_->columnCount();
  for (const auto& [position, define] : defines_) {
    if (position > columns) return codes::notInSelectList;
  }
  uint32_t got = 0;
  int code = 0;
  while (got < rows && !atEnd_ && code == 0) {
    if (!pendingRow_) {
      SqlError error;
      Statement::Step step = statement_->step(&error);
      if (step == Statement::Step::Error) {
        code = fail(error);
        fetching_ = false;
        break;
      }
      if (step == Statement::Step::Done) {
        atEnd_ = true;
        break;
      }
      readCurrentRow();
    }
    pendingRow_ = false;
    for (const auto& [position, define] : defines_) {
      code = writeDefine(define, got, currentRow_[static_cast<size_t>(position - 1)]);
      if (code != 0) break;
    }
    if (code == 0) ++got;
  }
  area_->rowsProcessed += got;
  sqlstandin::Control::instance().countFetch(got);
  if (code != 0) return code;
  return atEnd_ ? codes::noMoreRows : 0;
}

int Cursor::cancel() {
  if (!logon_) return codes::notLoggedOn;
  if (statement_) statement_->reset();
  fetching_ = pendingRow_ = atEnd_ = false;
  currentRow_.clear();
  return 0;
}

Value Cursor::peek(int column) {
  // Typed by value: the row fetched last, else the first row, stepped to
  // and kept for the fetch. A query that waits for binds is not run here.
  if (!fetching_ && statement_->parameterCount() == 0 && area_->functionCode == ORACLECALL_FC_QUERY &&
      currentRow_.empty()) {
    execute();
  }
  if (fetching_ && currentRow_.empty() && !atEnd_) {
    SqlError error;
    Statement::Step step = statement_->step(&error);
    if (step == Statement::Step::Row) {
      readCurrentRow();
      pendingRow_ = true;
    } else {
      atEnd_ = step == Statement::Step::Done;
    }
  }
  return static_cast<size_t>(column) < currentRow_.size() ? currentRow_[static_cast<size_t>(column)] : Value();
}

int Cursor::describe(int position, ColumnDescription* description, std::string* name, bool* nullable) {
  if (!logon_) return codes::notLoggedOn;
  if (int code = prepare()) return code;
  if (position < 1 || position > statement_->columnCount()) return codes::notInSelectList;
  int column = position - 1;
  std::string declared = statement_->columnType(column);
  if (declared.empty() || !describeDeclaredType(declared, description)) *description = describeValue(peek(column));
  *name = statement_->columnName(column);
  *nullable = !statement_->columnNotNull(column);
  return 0;
}

int Cursor::longPiece(int position, uint8_t* buffer, int32_t length, int clientType, uint32_t* pieceLength,
                      int32_t offset) {
  if (!logon_) return codes::notLoggedOn;
  if (clientType != ORACLECALL_LONG && clientType != ORACLECALL_LONG_RAW) return codes::inconsistentTypes;
  if (currentRow_.empty() || pendingRow_) return codes::fetchOutOfSequence;
  if (position < 1 || static_cast<size_t>(position) > currentRow_.size()) return codes::notInSelectList;
  const Value& value = currentRow_[static_cast<size_t>(position - 1)];
  std::string_view bytes;
  if (const auto* blob = std::get_if<sqlstandin::Blob>(&value)) {
    bytes = std::string_view(reinterpret_cast<const char*>(blob->bytes.data()), blob->bytes.size());
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    bytes = *text;
  } else if (!sqlstandin::isNull(value)) {
    return codes::inconsistentTypes;
  }
  size_t from = std::min(bytes.size(), static_cast<size_t>(offset));
  size_t count = std::min(bytes.size() - from, static_cast<size_t>(length));
  if (count > 0) std::memcpy(buffer, bytes.data() + from, count);
  *pieceLength = static_cast<uint32_t>(count);
  return 0;
}

}  // namespace oraclecall
