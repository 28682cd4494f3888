// String arguments of SQL text on PostgreSQL. A server running with
// standard_conforming_strings off reads a backslash in '...' as an escape,
// so a string holding one is written in the E'...' form, where backslashes
// are always escapes and are doubled: it means the same under both
// settings. Inside a quoted section of the text the section is closed
// around it and joined with ||. Every other string, and every other data
// source, is written as the base class writes it.
#include <vector>

#include "adaptors/odbc/ODBCSQLExpression.h"
#include "adaptors/odbc/_ODBCSQLExpressionSupport.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::str;

KSString* escapeStringLiteral(KSString* string, SEL cmd) {
  uint32_t length = string->length();
  std::vector<unichar> in(length);
  if (length) string->getCharacters(in.data());
  std::vector<unichar> out{'E', '\''};
  out.reserve(static_cast<size_t>(length) * 2 + 3);
  for (unichar c : in) {
    if (c == 0)
      ks::raise(KSInvalidArgumentException, "%@ -- invoked with a value holding a NUL character",
                KSStringFromSelector(cmd));
    out.push_back(c);
    if (c == '\'' || c == '\\') out.push_back(c);
  }
  out.push_back('\'');
  return KSString::class_()->stringWithCharacters_length(out.data(), static_cast<uint32_t>(out.size()));
}

KSString* sqlStringForString(ODBCSQLExpression* self, SEL cmd, KSString* string, unichar quote) {
  bool backslash = string && string->rangeOfString(str<"\\">()).length > 0;
  if (!backslash || (quote && quote != '\'') ||
      !odbc::infoEquals(odbc::cachedDriverInfo(self->_entity), str<"DBMS_NAME">(), str<"PostgreSQL">()))
    return ks::sendSuper<KSString*>(&ODBCSQLExpression::_obrt_class, self, cmd, string, quote);
  KSString* literal = escapeStringLiteral(string, cmd);
  if (!quote) return literal;
  return KSString::class_()->stringWithFormat(str<"' || %@ || '">(), literal);
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCSQLExpression, Strings, {ks::method<sqlStringForString>("sqlStringForString:insideQuote:")});
