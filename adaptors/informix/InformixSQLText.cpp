// Checks and rewrites of SQL text that the Informix expression and channel
// share. A name pasted into a statement (a database, a container, a
// procedure) must be an identifier in the form its place takes, so that
// no name can end the statement or add to it. The MATCHES pattern is
// rewritten element by element as the like-pattern reader yields them, so
// that brackets and escapes keep their meaning.
#include <cwctype>
#include <vector>

#include "adaptors/informix/_InformixSQLSupport.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFPatternBuffer.h"

namespace informix {

bool isLargeObjectType(KSString* externalType) {
  return externalType && (externalType->hasPrefix(ks::str<"BYTE">()) || externalType->hasPrefix(ks::str<"TEXT">()));
}

namespace {

bool isLetter(unichar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNamePart(unichar c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '$'; }

// Whether characters [begin, end) form one identifier.
bool isWord(const std::vector<unichar>& text, size_t begin, size_t end) {
  if (begin >= end || !isLetter(text[begin])) return false;
  for (size_t i = begin + 1; i < end; ++i)
    if (!isNamePart(text[i])) return false;
  return true;
}

}  // namespace

bool isIdentifier(KSString* name, NameForm form) {
  uint32_t length = name ? name->length() : 0;
  if (length == 0) return false;
  std::vector<unichar> text(length);
  name->getCharacters(text.data());
  unichar separator = form == NameForm::Database ? '@' : form == NameForm::Owned ? '.' : 0;
  size_t split = length;
  for (size_t i = 0; i < length; ++i)
    if (separator && text[i] == separator) {
      split = i;
      break;
    }
  if (split == length) return isWord(text, 0, length);
  return isWord(text, 0, split) && isWord(text, split + 1, length);
}

KSString* checkedIdentifier(KSString* name, NameForm form, const char* what) {
  if (!isIdentifier(name, form))
    ks::raise(KSInvalidArgumentException, "%s '%@' is not an identifier", what, name ? name : ks::str<"">());
  return name;
}

namespace {

struct Element {
  unichar c;
  bool special;  // an unescaped wildcard or bracket
  bool escaped;  // written after a backslash
};

std::vector<Element> elementsOf(KSString* pattern) {
  OVFPatternBuffer reader;
  OVFPatternBufferStart(&reader, pattern);
  std::vector<Element> elements;
  for (;;) {
    uint32_t before = reader.chunkStart + reader.chunkIndex;
    unsigned char special = 0;
    unichar c = _OVFNextCharacterInPattern(&reader, &special);
    if (c == 0 || c == 0xFFFF) break;
    bool escaped = !special && reader.chunkStart + reader.chunkIndex - before == 2;
    elements.push_back({c, special != 0, escaped});
  }
  return elements;
}

unichar upper(unichar c) { return c < 0x80 ? static_cast<unichar>(std::towupper(c)) : c; }
unichar lower(unichar c) { return c < 0x80 ? static_cast<unichar>(std::towlower(c)) : c; }

// A character that MATCHES would read as a wildcard, bracket or escape.
bool readsSpecially(unichar c) { return c == '*' || c == '?' || c == '[' || c == ']' || c == '\\'; }

void appendLiteral(std::vector<unichar>& out, unichar c) {
  if (upper(c) != lower(c)) {
    out.insert(out.end(), {'[', upper(c), lower(c), ']'});
    return;
  }
  if (readsSpecially(c)) out.push_back('\\');
  out.push_back(c);
}

// Members of a bracket expression: a letter gets its other case beside it,
// a range its other-case range; an escaped character stays escaped.
size_t appendBracket(std::vector<unichar>& out, const std::vector<Element>& elements, size_t i) {
  out.push_back('[');
  for (; i < elements.size(); ++i) {
    const Element& e = elements[i];
    if (e.special && e.c == ']') {
      out.push_back(']');
      return i;
    }
    bool range = i + 2 < elements.size() && !elements[i + 1].escaped && elements[i + 1].c == '-' &&
                 !elements[i + 2].special;
    if (range) {
      unichar lo = e.c, hi = elements[i + 2].c;
      if (upper(lo) != lower(lo) && upper(hi) != lower(hi))
        out.insert(out.end(), {upper(lo), '-', upper(hi), lower(lo), '-', lower(hi)});
      else
        out.insert(out.end(), {lo, '-', hi});
      i += 2;
    } else if (upper(e.c) != lower(e.c)) {
      out.insert(out.end(), {upper(e.c), lower(e.c)});
    } else {
      if (e.escaped) out.push_back('\\');
      out.push_back(e.c);
    }
  }
  return i;  // an unclosed bracket stays unclosed, as it was written
}

}  // namespace

KSString* caseInsensitiveMatchesPattern(KSString* literal) {
  // NULL, a bound "?" or any other non-literal is not a pattern.
  if (!literal || literal->length() < 2 || literal->characterAtIndex(0) != '\'') return literal;
  std::vector<Element> elements = elementsOf(literal);
  std::vector<unichar> out;
  out.reserve(elements.size() * 4);
  for (size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    if (e.special && e.c == '[')
      i = appendBracket(out, elements, i + 1);
    else if (e.special)
      out.push_back(e.c);
    else
      appendLiteral(out, e.c);
  }
  return KSString::class_()->stringWithCharacters_length(out.data(), static_cast<uint32_t>(out.size()));
}

}  // namespace informix
