// The category OVLikeMatching of KSString: shell-style like patterns, and the
// pattern reader the database layer shares (OVFPatternBuffer.h). String and
// pattern are read through 32-character windows; all state, bracket
// expressions included, lives in the call, so threads may match at once.
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/text/KSCaseMapping.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFPatternBuffer.h"

namespace {

constexpr unichar kExhausted = 0xFFFF;
constexpr uint32_t kWindow = 32;

thread_local uint64_t lastSteps = 0;

void fetchWindow(OVFPatternBuffer* b) {
  b->pattern->getCharacters_range(b->chunkCharacters, KSRange{b->chunkStart, b->chunkCount});
}

void advance(OVFPatternBuffer* b) {
  if (b->chunkIndex < b->chunkCount) {
    b->currentCharacter = b->chunkCharacters[b->chunkIndex++];
  } else if (b->chunkStart + b->chunkCount < b->patternLength) {
    b->chunkStart += b->chunkCount;
    uint32_t rest = b->patternLength - b->chunkStart;
    b->chunkCount = rest < kWindow ? rest : kWindow;
    fetchWindow(b);
    b->currentCharacter = b->chunkCharacters[0];
    b->chunkIndex = 1;
  } else {
    b->chunkIndex = b->chunkCount + 1;
    b->currentCharacter = kExhausted;
  }
}

// Characters of a string by position through a 32-character window. A read
// right after the window moves it on; a jump elsewhere (backtracking)
// fetches 16 characters before the wanted one, kept inside the string.
class WindowReader {
 public:
  explicit WindowReader(KSString* string) : string_(string), length_(string->length()) {}
  uint32_t length() const { return length_; }
  unichar at(uint32_t i) {
    if (i - start_ >= count_) refill(i);
    return chars_[i - start_];
  }

 private:
  void refill(uint32_t i) {
    uint32_t start = i;
    if (i != start_ + count_) {
      start = i > 16 ? i - 16 : 0;
      if (length_ > kWindow && start > length_ - kWindow) start = length_ - kWindow;
    }
    start_ = start;
    count_ = length_ - start < kWindow ? length_ - start : kWindow;
    string_->getCharacters_range(chars_, KSRange{start_, count_});
  }

  KSString* string_;
  uint32_t length_;
  uint32_t start_ = 0;
  uint32_t count_ = 0;
  unichar chars_[kWindow];
};

enum class Kind { Literal, Any, Star, Bracket, Never, End };

struct Element {
  Kind kind;
  unichar character;  // of a literal
  uint32_t next;      // pattern position after the element
  uint32_t bracket;   // index into the call's parsed bracket sets
};

struct CharacterRange {
  unichar low, high;
};

// The pattern of one call: elements read on demand, each bracket expression
// parsed the first time the matcher reaches it.
class PatternReader {
 public:
  explicit PatternReader(KSString* pattern) : pattern_(pattern), reader_(pattern) {}

  Element elementAt(uint32_t p) {
    if (p >= reader_.length()) return {Kind::End, 0, p, 0};
    unichar c = reader_.at(p);
    switch (c) {
      case '*': return {Kind::Star, 0, p + 1, 0};
      case '?': return {Kind::Any, 0, p + 1, 0};
      case '[': return bracketAt(p);
      case '\\':
        if (p + 1 >= reader_.length()) return {Kind::Never, 0, p + 1, 0};
        return {Kind::Literal, reader_.at(p + 1), p + 2, 0};
      default: return {Kind::Literal, c, p + 1, 0};
    }
  }

  bool inBracket(uint32_t index, unichar c) const {
    for (const CharacterRange& r : brackets_[index].ranges) {
      if (c >= r.low && c <= r.high) return true;
    }
    return false;
  }

 private:
  struct Bracket {
    uint32_t position;
    uint32_t next;
    std::vector<CharacterRange> ranges;
  };

  Element bracketAt(uint32_t p) {
    for (uint32_t i = 0; i < brackets_.size(); i++) {
      if (brackets_[i].position == p) return {Kind::Bracket, 0, brackets_[i].next, i};
    }
    struct Item {
      unichar c;
      bool escaped;
    };
    std::vector<Item> items;
    uint32_t q = p + 1;
    for (;;) {
      if (q >= reader_.length()) {
        KSException::class_()->raise_format(KSInternalInconsistencyException,
                                            ks::str<"Bad pattern '%@' for LIKE qualifier">(), pattern_);
      }
      unichar c = reader_.at(q++);
      if (c == ']') break;
      if (c == '\\' && q < reader_.length()) {
        items.push_back({reader_.at(q++), true});
      } else {
        items.push_back({c, false});
      }
    }
    Bracket b{p, q, {}};
    // Every written hyphen stands for itself too; one that opens the set or
    // ends it has no bound on one side and stands only for itself.
    for (size_t i = 0; i < items.size(); i++) {
      const Item& item = items[i];
      b.ranges.push_back({item.c, item.c});
      if (!item.escaped && item.c == '-' && i > 0 && i + 1 < items.size()) {
        b.ranges.push_back({items[i - 1].c, items[i + 1].c});
      }
    }
    brackets_.push_back(std::move(b));
    return {Kind::Bracket, 0, q, static_cast<uint32_t>(brackets_.size() - 1)};
  }

  KSString* pattern_;
  WindowReader reader_;
  std::vector<Bracket> brackets_;
};

bool sameIgnoringCase(unichar a, unichar b) {
  if (a == b) return true;
  if (a < 128 && b < 128) {
    auto upper = [](unichar c) -> unichar { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    return upper(a) == upper(b);
  }
  unichar ua[3], ub[3];
  uint32_t na = KSConvertToUpper(a, ua, 0), nb = KSConvertToUpper(b, ub, 0);
  if (na != nb) return false;
  for (uint32_t i = 0; i < na; i++) {
    if (ua[i] != ub[i]) return false;
  }
  return true;
}

// One backtracking point is enough: a later star absorbs whatever an earlier
// one could, so once the matcher passes a star the points before it can
// never succeed where the latest failed, and they are dropped. Keeping them
// (going back to ever older stars) makes k stars cost about n^k steps.
BOOL matches(KSString* string, KSString* pattern, BOOL caseInsensitive) {
  WindowReader s(string);
  PatternReader p(pattern);
  const uint32_t n = s.length();
  auto same = [&](unichar a, unichar b) { return caseInsensitive ? sameIgnoringCase(a, b) : a == b; };
  uint64_t steps = 0;
  uint32_t si = 0, pi = 0;
  bool havePoint = false;
  uint32_t pointS = 0, pointP = 0;

  // The search of a star for the element e at pattern position ep, from
  // string position si: records the point and leaves si where e is tried.
  // Answers false when the star has reached the end of the pattern (a match).
  auto starSearch = [&](uint32_t ep) -> bool {
    Element e = p.elementAt(ep);
    if (e.kind == Kind::End) return false;
    if (e.kind == Kind::Literal) {
      while (si < n && !same(s.at(si), e.character)) si++;
    }
    havePoint = si < n;
    if (havePoint) {
      pointS = si + 1;
      pointP = ep;
    }
    pi = ep;
    return true;
  };

  for (;;) {
    steps++;
    Element e = p.elementAt(pi);
    bool ok = false;
    switch (e.kind) {
      case Kind::End:
        if (si == n) {
          lastSteps = steps;
          return YES;
        }
        ok = false;
        break;
      case Kind::Star: {
        uint32_t ep = e.next;
        for (Element f = p.elementAt(ep); f.kind == Kind::Star; f = p.elementAt(ep)) ep = f.next;
        if (!starSearch(ep)) {
          lastSteps = steps;
          return YES;
        }
        continue;
      }
      case Kind::Any: ok = si < n; break;
      case Kind::Bracket: ok = si < n && p.inBracket(e.bracket, s.at(si)); break;
      case Kind::Literal: ok = si < n && same(s.at(si), e.character); break;
      case Kind::Never: ok = false; break;
    }
    if (ok) {
      si++;
      pi = e.next;
      continue;
    }
    if (!havePoint) {
      lastSteps = steps;
      return NO;
    }
    si = pointS;
    starSearch(pointP);
  }
}

BOOL matchesPattern_caseInsensitive(KSString* self, SEL, KSString* pattern, BOOL caseInsensitive) {
  return matches(self, pattern ? pattern : ks::str<"">(), caseInsensitive);
}
BOOL matchesPattern(KSString* self, SEL, KSString* pattern) { return matches(self, pattern ? pattern : ks::str<"">(), NO); }

// The qualifier operators: a pattern that is not a string matches nothing.
BOOL isLike(KSString* self, SEL, id pattern) {
  KSString* text = ks::rootFace(pattern)->isKindOfClass(KSString::class_()) ? ks::as<KSString>(pattern) : nullptr;
  return text ? matches(self, text, NO) : NO;
}
BOOL isCaseInsensitiveLike(KSString* self, SEL, id pattern) {
  KSString* text = ks::rootFace(pattern)->isKindOfClass(KSString::class_()) ? ks::as<KSString>(pattern) : nullptr;
  return text ? matches(self, text, YES) : NO;
}

}  // namespace

void OVFPatternBufferStart(OVFPatternBuffer* buffer, KSString* pattern) {
  buffer->pattern = pattern;
  buffer->patternLength = pattern->length();
  buffer->chunkStart = 0;
  buffer->chunkIndex = 1;
  if (buffer->patternLength == 0) {
    buffer->chunkCount = 0;
    buffer->currentCharacter = kExhausted;
    return;
  }
  buffer->chunkCount = buffer->patternLength < kWindow ? buffer->patternLength : kWindow;
  fetchWindow(buffer);
  buffer->currentCharacter = buffer->chunkCharacters[0];
}

unichar _OVFNextCharacterInPattern(OVFPatternBuffer* buffer, unsigned char* special) {
  *special = 0;
  unichar c = buffer->currentCharacter;
  if (c == kExhausted) return 0;
  if (c == '*' || c == '?' || c == '[' || c == ']') {
    *special = 1;
  } else if (c == '\\') {
    advance(buffer);
    c = buffer->currentCharacter;
  }
  advance(buffer);
  return c;
}

uint64_t ov::likeMatchSteps() { return lastSteps; }

KS_REGISTER_CATEGORY(KSString, OVLikeMatching,
                     {ks::method<matchesPattern_caseInsensitive>("matchesPattern:caseInsensitive:"),
                      ks::method<matchesPattern>("matchesPattern:"), ks::method<isLike>("isLike:"),
                      ks::method<isCaseInsensitiveLike>("isCaseInsensitiveLike:")});
