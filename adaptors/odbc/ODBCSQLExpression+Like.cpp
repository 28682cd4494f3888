// Like qualifiers as the ODBC expression writes them. A literal "%", "_"
// or escape character in the value is escaped with "!" and the ESCAPE
// clause names it: neither SQLite nor PostgreSQL reads the brackets the
// base class writes, and PostgreSQL would otherwise take a backslash as its
// escape (the clause also frees the backslash to match itself). SQLite's
// LIKE ignores ASCII case and folds no other letter, so both its likes are
// GLOBs, whose pattern escapes each of its specials by putting it alone in
// a set; the case-insensitive one writes each letter as the set of every
// character the in-memory match takes for it. Sets of the shell pattern are
// written as literal text on both, since LIKE has none.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "adaptors/odbc/ODBCSQLExpression.h"
#include "adaptors/odbc/_ODBCSQLExpressionSupport.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSCaseMapping.h"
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

// The characters the in-memory case-insensitive match takes for one
// another: two characters match when their upper cases (one to three
// characters each) are the same, so a class is every character of one
// upper case. Only classes of two or more are kept, by member; made once,
// from the same case tables the in-memory match reads.
class CaseClasses {
 public:
  static const CaseClasses& shared() {
    static const CaseClasses made;
    return made;
  }
  // The class of c in code point order, or nullptr when c matches only itself.
  const std::vector<unichar>* of(unichar c) const {
    auto found = byMember_.find(c);
    return found == byMember_.end() ? nullptr : &classes_[found->second];
  }

 private:
  static uint64_t upperKey(unichar c) {
    unichar upper[3];
    uint32_t n = KSConvertToUpper(c, upper, 0);
    uint64_t key = n;
    for (uint32_t i = 0; i < n; i++) key |= uint64_t(upper[i]) << (16 * (i + 1));
    return key;
  }

  CaseClasses() {
    std::unordered_map<uint64_t, std::vector<unichar>> byUpper;
    for (uint32_t c = 1; c <= 0xFFFF; c++) {
      // A surrogate is half a character: the match compares it only with itself.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      byUpper[upperKey(static_cast<unichar>(c))].push_back(static_cast<unichar>(c));
    }
    for (auto& entry : byUpper) {
      std::vector<unichar>& members = entry.second;
      if (members.size() < 2) continue;
      for (unichar member : members) byMember_.emplace(member, static_cast<uint32_t>(classes_.size()));
      classes_.push_back(std::move(members));
    }
  }

  std::unordered_map<unichar, uint32_t> byMember_;
  std::vector<std::vector<unichar>> classes_;
};

// The shell pattern as a GLOB pattern: "*" and "?" outside a set stay
// wildcards; every other character is itself, a literal "*", "?" or "["
// is written in a set of its own, and with foldCase a character of a case
// class is written as the set of its class.
KSString* globPattern(KSString* pattern, bool foldCase) {
  OVFPatternBuffer reader;
  OVFPatternBufferStart(&reader, pattern);
  const CaseClasses* classes = foldCase ? &CaseClasses::shared() : nullptr;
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
    // Cased letters are none of GLOB's specials, inside a set or out.
    const std::vector<unichar>* members = classes ? classes->of(c) : nullptr;
    if (members) {
      out.push_back('[');
      out.insert(out.end(), members->begin(), members->end());
      out.push_back(']');
    } else if (c == '*' || c == '?' || c == '[') {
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
  if (isSQLite(self))
    return KSString::class_()->stringWithFormat(
        str<"%@ GLOB %@">(), column, self->sqlStringForValue_attributeNamed(globPattern(pattern, caseInsensitive), key));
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
