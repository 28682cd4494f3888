// Like qualifiers as the ODBC expression writes them. A literal "%", "_"
// or escape character in the value is escaped with "!" and the ESCAPE
// clause names it: neither SQLite nor PostgreSQL reads the brackets the
// base class writes, and PostgreSQL would otherwise take a backslash as its
// escape (the clause also frees the backslash to match itself). SQLite's
// LIKE ignores ASCII case, so its case-sensitive like is a GLOB, whose
// pattern escapes each of its specials by putting it alone in a set. Sets
// of the shell pattern are written as literal text on both, since LIKE has
// none.
#include <vector>

#include "adaptors/odbc/ODBCSQLExpression.h"
#include "adaptors/odbc/_ODBCSQLExpressionSupport.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVFPatternBuffer.h"
#include "ovcontrol/OVKeyValueQualifier.h"

namespace {

using ks::sel;
using ks::str;

// Written into the ESCAPE clause too: not a letter, so UCASE leaves it.
constexpr unichar kLikeEscape = '!';

// The shell pattern as a GLOB pattern: "*" and "?" outside a set stay
// wildcards; every other character is itself, and a literal "*", "?" or
// "[" is written in a set of its own.
KSString* globPattern(KSString* pattern) {
  OVFPatternBuffer reader;
  OVFPatternBufferStart(&reader, pattern);
  std::vector<unichar> out;
  out.reserve(static_cast<size_t>(reader.patternLength) * 3);
  bool inSet = false;
  for (;;) {
    unsigned char wildcard = 0;
    unichar c = _OVFNextCharacterInPattern(&reader, &wildcard);
    // 0 ends the pattern; 0xFFFF is what a trailing lone backslash escapes.
    if (c == 0 || c == 0xFFFF) break;
    if (wildcard && !inSet && (c == '*' || c == '?')) {
      out.push_back(c);
      continue;
    }
    if (wildcard && (c == '[' || c == ']')) inSet = c == '[';
    if (c == '*' || c == '?' || c == '[') {
      out.push_back('[');
      out.push_back(c);
      out.push_back(']');
    } else {
      out.push_back(c);
    }
  }
  return KSString::class_()->stringWithCharacters_length(out.data(), static_cast<uint32_t>(out.size()));
}

bool isSQLite(ODBCSQLExpression* self) {
  return odbc::infoEquals(odbc::cachedDriverInfo(self->_entity), str<"DBMS_NAME">(), str<"SQLite">());
}

KSString* sqlForKeyValue(ODBCSQLExpression* self, SEL cmd, OVKeyValueQualifier* qualifier) {
  SEL op = qualifier->selector();
  bool caseInsensitive = op == sel<"isCaseInsensitiveLike:">();
  id value = qualifier->value();
  KSString* key = qualifier->key();
  KSString* column =
      (caseInsensitive || op == sel<"isLike:">()) && value && ks::rootFace(value)->isKindOfClass(KSString::class_())
          ? self->sqlStringForAttributeNamed(key)
          : nullptr;
  // Other operators, and a key the base reports as unreachable.
  if (!column) return ks::sendSuper<KSString*>(&ODBCSQLExpression::_obrt_class, self, cmd, qualifier);
  auto* cls = ks::asClass<OVSQLExpression>(self->getClass());
  column = cls->formatSQLString_format(column, self->entity()->attributeForPath(key)->readFormat());
  KSString* pattern = ks::as<KSString>(value);
  if (!caseInsensitive && isSQLite(self))
    return KSString::class_()->stringWithFormat(str<"%@ GLOB %@">(), column,
                                                self->sqlStringForValue_attributeNamed(globPattern(pattern), key));
  KSString* valueText = self->sqlStringForValue_attributeNamed(
      cls->sqlPatternFromShellPattern_withEscapeCharacter(pattern, kLikeEscape), key);
  KSString* comparison = caseInsensitive
                             ? self->sqlStringForValue_caseInsensitiveLikeKey(valueText, column)
                             : KSString::class_()->stringWithFormat(
                                   str<"%@ %@ %@">(), column, self->sqlStringForSelector_value(op, value), valueText);
  return KSString::class_()->stringWithFormat(str<"%@ ESCAPE '!'">(), comparison);
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCSQLExpression, Like, {ks::method<sqlForKeyValue>("sqlStringForKeyValueQualifier:")});
