// Fuzz target for the database stand-ins' tokenizer and rewrite stage: the
// first byte picks the dialect ("O" Oracle, anything else Informix), the
// rest is the statement. Any text must give SQL or an error inside it: an
// error's offset lies within the text, the SQL is one statement whose
// tokens are whole, and every offset in it maps back into the text.
#include <cstdint>
#include <string>

#include "fuzz/fuzzing.h"
#include "platform/sqlstandin/Rewrite.h"
#include "platform/sqlstandin/SqlToken.h"

using fuzzing::check;
using namespace sqlstandin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  RewriteContext context;
  context.dialect = data[0] == 'O' ? Dialect::Oracle : Dialect::Informix;
  context.isCatalogView = [](std::string_view name) { return upper(name).rfind("INFORMIX.SYS", 0) == 0; };
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  RewriteResult result = rewrite(text, context);
  if (const auto* error = std::get_if<SqlError>(&result)) {
    check(error->offset <= text.size());
    return 0;
  }
  check(!text.empty());
  const Rewritten& out = std::get<Rewritten>(result);
  Tokenized written = tokenize(out.sql);
  check(!written.error);
  for (const Token& token : written.tokens) check(!token.isOperator(";"));
  for (uint32_t at = 0; at <= out.sql.size(); ++at) check(out.map.original(at) <= text.size());
  // Masking replaces tokens, never drops the text.
  check(!maskedText(text).empty());
  return 0;
}
