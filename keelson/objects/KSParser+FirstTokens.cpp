// What the alternatives of a grammar may start with, so that the engine
// passes over those that cannot start at the next token. Sets are derived
// from a parser's rules and from the starts declared for the
// implementations its class runs, and forgotten when the class or its
// methods change; anything not known (a method with no declaration, a
// token method of another implementation, a unit found in its own
// derivation) is an alternative that is always tried.
//
// A program makes a parser per text over the same grammar, and each would
// derive the same sets again: a parser that derived any hands them on when
// it forgets them, filed by what they were derived from (the grammar, the
// parser's class, the runtime's dispatch generation and the declarations
// made so far), and a later parser whose own stand alike starts from them.
// Filed sets are never changed: a parser that derives more files a new
// whole, and those in use stay with the parsers holding them.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSParser.h"
#include "keelson/objects/KSParserCaches.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSString.h"

namespace ks::parser {

struct FirstSet {
  bool known = true;      // false: anything may start it
  bool nullable = false;  // it may succeed without a token
  uint8_t types = 0;      // token types any of which may start it
  // The most units parse: pushes before the first token is tested: an
  // alternative passed over must not be one that would have raised for
  // nesting too deep.
  uint32_t depth = 0;
  std::vector<std::string> literals;
  // The first bytes of the literals, as a set of 256 bits (sealed sets).
  uint32_t firstBytes[8] = {};

  // Fills firstBytes once the set is complete.
  void seal() {
    for (const std::string& text : literals)
      if (!text.empty()) firstBytes[uint8_t(text[0]) >> 5] |= 1u << (uint8_t(text[0]) & 31);
  }
  static FirstSet unknown() {
    FirstSet set;
    set.known = false;
    return set;
  }
  void add(const FirstSet& other) {
    known = known && other.known;
    nullable = nullable || other.nullable;
    types |= other.types;
    depth = std::max(depth, other.depth);
    for (const std::string& text : other.literals)
      if (std::find(literals.begin(), literals.end(), text) == literals.end()) literals.push_back(text);
  }
};

// Where a text of at least two bytes goes in a table of 256 entries, by
// its length and its first and last bytes: words that start alike, as
// reserved words and names do, mostly differ in these.
inline uint32_t shapeOf(const char* bytes, uint32_t count) {
  return (uint8_t(bytes[0]) + 7u * uint8_t(bytes[count - 1]) + 31u * count) & 255u;
}

// How a text of 2 to 16 bytes is told by one or two words: its first 8
// bytes (zero past its end) and, past 8 bytes, its last 8.
struct ShortText {
  uint64_t head = 0, tail = 0;
  uint32_t length = 0;  // 0: a free entry
};

inline uint64_t textWord(const char* bytes, uint32_t count) {
  uint64_t word = 0;
  memcpy(&word, bytes, count < 8 ? count : 8);
  return word;
}

inline ShortText shortText(const char* bytes, uint32_t count) {
  ShortText t;
  t.head = textWord(bytes, count);
  if (count > 8) memcpy(&t.tail, bytes + count - 8, 8);
  t.length = count;
  return t;
}

inline uint64_t shortTextHash(const ShortText& t) {
  return (t.head + (t.tail ^ t.length) * 0xC2B2AE3D27D4EB4Fu) * 0x9E3779B97F4A7C15u;
}

// The sets of one node's alternatives, and by what the next token is
// they may start: its type, or the first byte of a literal.
struct NodeStarts {
  std::vector<FirstSet> sets;
  bool summarized = false;  // false: more alternatives than bits
  uint64_t all = 0;         // a bit for each alternative, where summarized
  uint32_t depth = 0;       // the deepest of the sets
  uint64_t always = 0;      // not known, or may take no token
  uint64_t withLiterals = 0;
  uint64_t byType[8] = {};  // by the bit of the token type
  uint64_t byFirstByte[256] = {};
  // By a token of one byte: the alternatives with a literal of that byte
  // alone, which such a token starts for certain.
  uint64_t byOneByteLiteral[256] = {};
  // By a longer token's shape (shapeOf): the alternatives with a literal
  // of that shape, which any literal equal to the token has.
  uint64_t byShape[256] = {};
  // By a token of 2 to 16 bytes: the alternatives with a literal equal to
  // it, which it starts for certain; a choice among words (the statements
  // that start with a reserved word) is told by one look-up rather than by
  // comparing the token with each literal. Open-addressed, at most half
  // full, probed from the top bits of the text's hash.
  struct ShortLiteral {
    ShortText text;
    uint64_t alternatives = 0;
  };
  std::vector<ShortLiteral> shortLiterals;
  uint32_t shortLiteralShift = 64;

  const ShortLiteral* shortLiteral(const ShortText& text) const {
    if (shortLiterals.empty()) return nullptr;
    size_t mask = shortLiterals.size() - 1;
    for (size_t at = size_t(shortTextHash(text) >> shortLiteralShift);; at = (at + 1) & mask) {
      const ShortLiteral& entry = shortLiterals[at];
      if (!entry.text.length) return nullptr;
      if (entry.text.length == text.length && entry.text.head == text.head && entry.text.tail == text.tail)
        return &entry;
    }
  }

  void addShortLiteral(const std::string& literal, uint64_t bit) {
    ShortText text = shortText(literal.data(), uint32_t(literal.size()));
    size_t mask = shortLiterals.size() - 1;
    for (size_t at = size_t(shortTextHash(text) >> shortLiteralShift);; at = (at + 1) & mask) {
      ShortLiteral& entry = shortLiterals[at];
      if (!entry.text.length) entry.text = text;
      if (entry.text.length == text.length && entry.text.head == text.head && entry.text.tail == text.tail) {
        entry.alternatives |= bit;
        return;
      }
    }
  }

  void summarize() {
    if (sets.size() > 64) return;
    summarized = true;
    all = sets.size() == 64 ? ~uint64_t(0) : (uint64_t(1) << sets.size()) - 1;
    size_t shortCount = 0;
    for (const FirstSet& set : sets)
      for (const std::string& text : set.literals) shortCount += text.size() >= 2 && text.size() <= 16;
    if (shortCount) {
      size_t size = 8;
      shortLiteralShift = 61;
      while (size < 2 * shortCount) {
        size *= 2;
        shortLiteralShift--;
      }
      shortLiterals.resize(size);
    }
    for (size_t i = 0; i < sets.size(); i++) {
      const FirstSet& set = sets[i];
      uint64_t bit = uint64_t(1) << i;
      depth = std::max(depth, set.depth);
      if (!set.known || set.nullable) {
        always |= bit;
        continue;
      }
      for (uint32_t b = 0; b < 8; b++)
        if (set.types & (1u << b)) byType[b] |= bit;
      if (!set.literals.empty()) withLiterals |= bit;
      for (uint32_t c = 0; c < 256; c++)
        if ((set.firstBytes[c >> 5] >> (c & 31)) & 1u) byFirstByte[c] |= bit;
      for (const std::string& text : set.literals) {
        if (text.size() == 1) byOneByteLiteral[uint8_t(text[0])] |= bit;
        if (text.size() >= 2) byShape[shapeOf(text.data(), uint32_t(text.size()))] |= bit;
        if (text.size() >= 2 && text.size() <= 16) addShortLiteral(text, bit);
      }
    }
  }
};

}  // namespace ks::parser

using ks::parser::FirstSet;
using ks::parser::NodeStarts;

namespace {

using ks::sel;

// A declared start, read from its text once.
struct Declared {
  std::vector<std::string> literals, units, methods;
  uint8_t types = 0;
  bool nullable = false;
};

// The sets derived for one grammar as one class ran at one dispatch
// generation, with the declarations as they stood; never changed once
// filed. The grammar is retained, so that the nodes that key the sets
// stay while they are filed.
struct SharedStarts {
  KSDictionary* grammar;
  Class parserClass;
  uint32_t generation;
  uint64_t declarations;
  std::unordered_map<const void*, NodeStarts> nodes;

  SharedStarts(KSDictionary* g, Class c, uint32_t gen, uint64_t decl)
      : grammar(g), parserClass(c), generation(gen), declarations(decl) {}
  ~SharedStarts() { KSRelease(grammar); }
  SharedStarts(const SharedStarts&) = delete;
  SharedStarts& operator=(const SharedStarts&) = delete;
};

// How many grammars' sets are filed: a program parses with a few grammars,
// and the oldest filed goes first.
constexpr size_t kMostShared = 8;

struct Registry {
  std::mutex lock;
  std::unordered_map<IMP, Declared> starts;
  std::unordered_map<std::string, std::unordered_set<IMP>> tokenMethods;
  // Counted up by every declaration: sets derived before one are not
  // handed on past it.
  uint64_t declarations = 0;
  std::vector<std::shared_ptr<const SharedStarts>> shared;
};

Registry& registry() {
  static Registry* theRegistry = new Registry;  // never destroyed: parsers may outlive static destruction
  return *theRegistry;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

Declared declared(const char* text) {
  Declared d;
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t bar = rest.find(" | ");
    std::string_view item = trimmed(rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 3);
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
      d.literals.emplace_back(item.substr(1, item.size() - 2));
    } else if (item == "@word") {
      d.types |= KSUnquotedStringToken;
    } else if (item == "@quoted") {
      d.types |= KSQuotedStringToken;
    } else if (item == "@integer") {
      d.types |= KSIntegerToken;
    } else if (item == "@float") {
      d.types |= KSFloatToken;
    } else if (item == "@separator") {
      d.types |= KSSeparatorToken;
    } else if (item == "@empty") {
      d.nullable = true;
    } else if (!item.empty() && item.front() == '-') {
      d.methods.emplace_back(item.substr(1));
    } else if (!item.empty()) {
      d.units.emplace_back(item);
    }
  }
  return d;
}

bool isASCII(const char* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

bool isNode(id element) {
  Class c = element->isa;
  return c == _KSParserSyntaxNode::class_() || c == &_KSParserSyntaxNode::_obrt_class;
}

constexpr uint32_t kSlots = 64;  // a power of two: the top 6 bits of a hash pick one

}  // namespace

// Per parser: the sets of the alternatives met, those it started from and
// those it derived itself, the derivations they were made of, and what it
// hands them on under.
struct KSFirstTokens {
  struct Slot {
    const void* node;
    const NodeStarts* sets;
    KSParserCaches::UnitSlot** kept;
  };
  Slot slots[kSlots] = {};
  std::shared_ptr<const SharedStarts> shared;  // null when none was filed alike
  std::unordered_map<const void*, NodeStarts> nodes;
  // The kept unit slot of each alternative that is a unit's name, as the
  // grammar engine meets them (KSParserCaches.h), by node: the parser's
  // own, where the sets may be shared.
  std::unordered_map<const void*, std::array<KSParserCaches::UnitSlot*, 64>> kept;
  // What the sets are derived from; grammar is null where they are not to
  // be handed on (no grammar, or a mutable one), and retained once this
  // parser derives a set itself.
  KSDictionary* grammar = nullptr;
  bool grammarRetained = false;
  Class parserClass = nullptr;
  uint32_t generation = 0;
  uint64_t declarations = 0;
  std::unordered_map<std::string, FirstSet> units;
  std::unordered_set<std::string> unitsUnderWay;
  std::unordered_map<IMP, FirstSet> methods;
  std::unordered_set<IMP> methodsUnderWay;
  int tokenMethodsKnown = -1;  // not yet asked
};

namespace {

FirstSet firstOf(KSParser* self, KSFirstTokens* ft, id element);
FirstSet firstOfUnit(KSParser* self, KSFirstTokens* ft, const std::string& name);

bool tokenMethodsKnown(KSParser* self, KSFirstTokens* ft) {
  if (ft->tokenMethodsKnown < 0) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    bool known = true;
    for (const auto& [name, implementations] : r.tokenMethods) {
      SEL selector = sel_registerName(name.c_str());
      if (!class_respondsToMethod(self->isa, selector)) continue;
      if (!implementations.count(class_lookupMethod(self->isa, selector))) known = false;
    }
    ft->tokenMethodsKnown = known ? 1 : 0;
  }
  return ft->tokenMethodsKnown == 1;
}

FirstSet firstOfImplementation(KSParser* self, KSFirstTokens* ft, IMP imp) {
  if (!tokenMethodsKnown(self, ft)) return FirstSet::unknown();
  if (auto found = ft->methods.find(imp); found != ft->methods.end()) return found->second;
  if (ft->methodsUnderWay.count(imp)) return FirstSet::unknown();
  Declared d;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.starts.find(imp);
    if (found == r.starts.end()) return FirstSet::unknown();
    d = found->second;
  }
  ft->methodsUnderWay.insert(imp);
  FirstSet set;
  set.types = d.types;
  set.nullable = d.nullable;
  set.literals = d.literals;
  for (const std::string& unit : d.units) set.add(firstOfUnit(self, ft, unit));
  for (const std::string& method : d.methods) {
    SEL selector = sel_registerName(method.c_str());
    if (!class_respondsToMethod(self->isa, selector)) {
      set.add(FirstSet::unknown());
      continue;
    }
    set.add(firstOfImplementation(self, ft, class_lookupMethod(self->isa, selector)));
  }
  ft->methodsUnderWay.erase(imp);
  ft->methods[imp] = set;
  return set;
}

// As parse: looks a unit up: its rule, else the method it names.
FirstSet firstOfUnit(KSParser* self, KSFirstTokens* ft, const std::string& name) {
  if (auto found = ft->units.find(name); found != ft->units.end()) return found->second;
  if (ft->unitsUnderWay.count(name)) return FirstSet::unknown();
  ft->unitsUnderWay.insert(name);
  KSString* unit = KSString::class_()->stringWithUTF8String(name.c_str());
  FirstSet set = FirstSet::unknown();
  if (id rule = self->_grammar ? self->_grammar->objectForKey(unit) : nil) {
    set = firstOf(self, ft, rule);
  } else {
    SEL named = KSSelectorFromString(unit);
    if (named && self->respondsToSelector(named))
      set = firstOfImplementation(self, ft, class_lookupMethod(self->isa, named));
  }
  ft->unitsUnderWay.erase(name);
  set.depth++;  // parse: pushes the unit itself
  ft->units[name] = set;
  return set;
}

FirstSet firstOf(KSParser* self, KSFirstTokens* ft, id element) {
  if (!element) return FirstSet::unknown();
  if (!isNode(element)) {
    if (!ks::rootFace(element)->isKindOfClass(KSString::class_())) return FirstSet::unknown();
    const char* bytes = ks::asUnchecked<KSString>(element)->UTF8String();
    return firstOfUnit(self, ft, bytes ? bytes : "");
  }
  auto* node = ks::asUnchecked<_KSParserSyntaxNode>(element);
  switch (node->type) {
    case 0: {  // a literal, matched by its bytes
      const char* bytes;
      uint32_t count;
      if (!ks::storedBytes(ks::as<KSString>(node->arg), &bytes, &count) || !isASCII(bytes, count))
        return FirstSet::unknown();
      FirstSet set;
      set.literals.emplace_back(bytes, count);
      return set;
    }
    case 1: {  // a sequence starts where its first element that needs a token does
      KSArray* elements = ks::as<KSArray>(node->arg);
      FirstSet set;
      set.nullable = true;
      for (uint32_t i = 0, n = elements->count(); i < n && set.nullable; i++) {
        FirstSet part = firstOf(self, ft, elements->objectAtIndex(i));
        bool partNullable = part.nullable;
        part.nullable = false;
        set.add(part);
        set.nullable = partNullable;
      }
      return set;
    }
    case 2:
    case 3: {
      KSArray* elements = ks::as<KSArray>(node->arg);
      FirstSet set;
      for (uint32_t i = 0, n = elements->count(); i < n; i++) set.add(firstOf(self, ft, elements->objectAtIndex(i)));
      return set;
    }
    case 4: return firstOf(self, ft, node->arg);
    default: return FirstSet::unknown();
  }
}

// The pending token's characters when they are 8-bit.
bool narrowToken(KSParser* self, const char** bytes) {
  if (self->_tokenInputPos != ks::parser::kTokenInBuffer) {
    if (!self->_inputIsASCII) return false;
    *bytes = static_cast<const char*>(self->_input) + self->_tokenInputPos;
    return true;
  }
  if (!self->_tokenIsASCII) return false;
  *bytes = static_cast<const char*>(self->_tokenBuffer);
  return true;
}

}  // namespace

namespace ks::parser {

bool declareActionStarts(std::initializer_list<ActionStart> starts) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const ActionStart& start : starts) r.starts[start.implementation] = declared(start.first);
  r.declarations++;
  return true;
}

bool declareTokenMethods(std::initializer_list<TokenMethod> methods) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const TokenMethod& method : methods) r.tokenMethods[method.selector].insert(method.implementation);
  r.declarations++;
  return true;
}

namespace {

// The sets of a node its slot does not hold: those handed on, else those
// derived here, derived where they are not yet known. Out of line: a
// derivation's state takes a large frame, which the look-up made at every
// alternative met would otherwise set up each time.
// Fills the free slot given (none when every slot is taken).
[[gnu::noinline]] const NodeStarts* setsOutsideSlot(KSParser* self, KSFirstTokens* ft, KSFirstTokens::Slot* free,
                                                    _KSParserSyntaxNode* node, KSParserCaches::UnitSlot*** kept) {
  KSFirstTokens::Slot unfiled;
  KSFirstTokens::Slot& slot = free ? *free : unfiled;
  const NodeStarts* starts = nullptr;
  if (ft->shared) {
    auto filed = ft->shared->nodes.find(node);
    if (filed != ft->shared->nodes.end()) starts = &filed->second;
  }
  if (!starts) {
    auto found = ft->nodes.find(node);
    if (found == ft->nodes.end()) {
      if (ft->grammar && !ft->grammarRetained) {
        KSRetain(ft->grammar);  // the parser holds it now; the sets handed on will
        ft->grammarRetained = true;
      }
      // Literals are taken by parseTokenEqualTo:mask:, and the next token
      // is scanned by the parser's own methods: with another
      // implementation of any token method, nothing is known.
      NodeStarts made;
      if (tokenMethodsKnown(self, ft)) {
        bool anyKnown = false;
        KSArray* elements = ks::as<KSArray>(node->arg);
        for (uint32_t i = 0, n = elements->count(); i < n; i++) {
          made.sets.push_back(firstOf(self, ft, elements->objectAtIndex(i)));
          made.sets.back().seal();
          anyKnown = anyKnown || (made.sets.back().known && !made.sets.back().nullable);
        }
        if (!anyKnown) made.sets.clear();
        made.summarize();
      }
      found = ft->nodes.emplace(node, std::move(made)).first;
    }
    starts = &found->second;
  }
  if (starts->sets.empty()) {
    slot = {node, nullptr, nullptr};
  } else {
    KSParserCaches::UnitSlot** room = starts->summarized ? ft->kept[node].data() : nullptr;
    slot = {node, starts, room};
  }
  *kept = slot.kept;
  return slot.sets;
}

// The sets filed for what self's are derived from, taken when its first
// are asked for.
void startFrom(KSParser* self, KSParserCaches* caches, KSFirstTokens* ft) {
  ft->parserClass = caches->parseClass;
  ft->generation = caches->parseGeneration;
  KSDictionary* grammar = self->_grammar;
  if (!grammar || ks::rootFace(grammar)->isKindOfClass(KSMutableDictionary::class_())) return;
  ft->grammar = grammar;
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  ft->declarations = r.declarations;
  for (const auto& filed : r.shared)
    if (filed->grammar == grammar && filed->parserClass == ft->parserClass && filed->generation == ft->generation &&
        filed->declarations == ft->declarations) {
      ft->shared = filed;
      return;
    }
}

// Files the sets ft holds, those it started from with those it derived,
// where it derived any and nothing newer of the grammar and class is filed.
void handOn(KSFirstTokens* ft) {
  if (!ft->grammarRetained || ft->nodes.empty()) return;
  auto whole = std::make_shared<SharedStarts>(ft->grammar, ft->parserClass, ft->generation, ft->declarations);
  ft->grammarRetained = false;  // the whole holds the reference now
  if (ft->shared) whole->nodes = ft->shared->nodes;
  for (auto& [node, starts] : ft->nodes) whole->nodes.emplace(node, std::move(starts));
  std::shared_ptr<const SharedStarts> let;  // let go once the lock is
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (whole->declarations != r.declarations) {
    let = std::move(whole);
    return;
  }
  for (auto& filed : r.shared) {
    if (filed->grammar != whole->grammar || filed->parserClass != whole->parserClass) continue;
    // Generations only count up: an older parser's sets replace none newer.
    if (filed->generation > whole->generation ||
        (filed->generation == whole->generation && filed->nodes.size() >= whole->nodes.size())) {
      let = std::move(whole);
      return;
    }
    let = std::move(filed);
    filed = std::move(whole);
    return;
  }
  if (r.shared.size() == kMostShared) {
    let = std::move(r.shared.front());
    r.shared.erase(r.shared.begin());
  }
  r.shared.push_back(std::move(whole));
}

}  // namespace

namespace {

// The parser's first sets, made for the first node asked for. Out of line,
// as setsOutsideSlot is, so that a node found in its slot sets up no frame.
[[gnu::noinline]] const NodeStarts* firstSetsOfNewParser(KSParser* self, KSParserCaches* caches,
                                                         _KSParserSyntaxNode* node, KSParserCaches::UnitSlot*** kept) {
  caches->firstTokens = new KSFirstTokens;
  startFrom(self, caches, caches->firstTokens);
  return firstSetsOf(self, caches, node, kept);
}

}  // namespace

const NodeStarts* firstSetsOf(KSParser* self, KSParserCaches* caches, _KSParserSyntaxNode* node,
                              KSParserCaches::UnitSlot*** kept) {
  KSFirstTokens* ft = caches->firstTokens;
  if (!ft) return firstSetsOfNewParser(self, caches, node, kept);
  // Slots are probed in turn from the one the node's address picks, and
  // never emptied while ft lives: a grammar has a few choices, met at
  // nearly every token, and two of them sharing one slot would each miss
  // it at every other.
  uint32_t at = uint32_t((ks::pointerBits(node) * 0x9E3779B97F4A7C15u) >> 58);
  for (uint32_t probes = 0; probes < kSlots; probes++, at = (at + 1) % kSlots) {
    KSFirstTokens::Slot& slot = ft->slots[at];
    if (slot.node == node) {
      *kept = slot.kept;
      return slot.sets;
    }
    if (!slot.node) return setsOutsideSlot(self, ft, &slot, node, kept);
  }
  return setsOutsideSlot(self, ft, nullptr, node, kept);
}

namespace {

constexpr uint64_t kAllAlternatives = ~uint64_t(0);

// The pending token of 2 to 16 8-bit characters at bytes as a short text.
// One read in place from the 8-bit input is read as whole words: the input
// is allocated with 8 zeros past its end (setString).
inline ShortText tokenText(KSParser* self, const char* bytes, uint32_t count) {
  if (self->_tokenInputPos == kTokenInBuffer || count > 8) return shortText(bytes, count);
  ShortText t;
  memcpy(&t.head, bytes, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  t.head &= ~(~uint64_t(0) >> (8 * count));
#else
  t.head &= count == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * count)) - 1;
#endif
  t.length = count;
  return t;
}

// What candidates answers for the token scanned.
inline uint64_t candidatesScanned(KSParser* self, const NodeStarts* starts, uint64_t* sure) {
  uint32_t type = self->_tokenType;
  uint64_t found = starts->always;
  // A scanned token is of one type; a subclass may have set several.
  if (type && !(type & (type - 1)) && type <= 0xFFu)
    found |= starts->byType[__builtin_ctz(type)];
  else
    for (uint32_t bits = type & 0xFFu; bits; bits &= bits - 1) found |= starts->byType[__builtin_ctz(bits)];
  *sure = found;
  if (!(type & 62)) return found;
  const char* bytes;
  if (!narrowToken(self, &bytes)) {
    *sure = starts->all;  // mayStart tries a token it cannot read as bytes
    return starts->all;
  }
  uint32_t count = self->_tokenCount;
  if (count == 0) return found | starts->withLiterals;
  if (count == 1) {
    // Literals that start with the byte and are longer cannot match.
    found |= starts->byOneByteLiteral[uint8_t(bytes[0])];
    *sure = found;
    return found;
  }
  // The alternatives with a literal of the token's first byte and shape,
  // told apart by the table where the token is short enough: one longer
  // than 16 bytes cannot equal it, nor one that is not in the table.
  uint64_t alike = starts->byFirstByte[uint8_t(bytes[0])] & starts->byShape[shapeOf(bytes, count)];
  if (!alike || count > 16) return found | alike;
  if (const NodeStarts::ShortLiteral* literal = starts->shortLiteral(tokenText(self, bytes, count)))
    found |= literal->alternatives;
  *sure = found;
  return found;
}

// The token is scanned out of line, so that a choice at a token scanned
// already calls nothing and saves no registers.
[[gnu::noinline]] uint64_t candidatesAfterScan(KSParser* self, const NodeStarts* starts, uint64_t* sure) {
  if (!scanningCannotRaise(self)) {
    *sure = starts->all;  // mayStart tries what it cannot scan for
    return starts->all;
  }
  self->peekTokenType();
  return candidatesScanned(self, starts, sure);
}

}  // namespace

// Each alternative left out here is one mayStart answers false for, and
// each in *sure one it answers true for: it reads the same state in the
// same order.
uint64_t candidates(KSParser* self, const NodeStarts* starts, uint64_t* sure) {
  *sure = 0;
  if (!starts->summarized) return kAllAlternatives;
  if (self->_parseStackCount + starts->depth > kMostUnitNesting) return starts->all;
  if (!self->_tokenBufferReady) return candidatesAfterScan(self, starts, sure);
  return candidatesScanned(self, starts, sure);
}

bool mayStart(KSParser* self, const NodeStarts* starts, uint32_t i) {
  const FirstSet& set = starts->sets[i];
  if (!set.known || set.nullable || self->_parseStackCount + set.depth > kMostUnitNesting) return true;
  if (!self->_tokenBufferReady) {
    if (!scanningCannotRaise(self)) return true;
    self->peekTokenType();
  }
  uint32_t type = self->_tokenType;
  if (set.types & type) return true;
  // Literals match tokens of these types alone.
  if (!(type & 62)) return false;
  const char* bytes;
  if (!narrowToken(self, &bytes)) return true;
  uint32_t count = self->_tokenCount;
  // Most literals are told apart by their first byte.
  if (count && !((set.firstBytes[uint8_t(bytes[0]) >> 5] >> (uint8_t(bytes[0]) & 31)) & 1u)) return false;
  // Literals are a few bytes long: compared in place, where a call to
  // memcmp would cost more than the compare.
  for (const std::string& text : set.literals) {
    if (text.size() != count) continue;
    uint32_t k = 0;
    while (k < count && text[k] == bytes[k]) k++;
    if (k == count) return true;
  }
  return false;
}

void forgetFirstTokens(KSParserCaches* caches) {
  if (KSFirstTokens* ft = caches->firstTokens) {
    handOn(ft);
    if (ft->grammarRetained) KSRelease(ft->grammar);
  }
  delete caches->firstTokens;
  caches->firstTokens = nullptr;
  caches->firstTokensForgotten++;
}

}  // namespace ks::parser
