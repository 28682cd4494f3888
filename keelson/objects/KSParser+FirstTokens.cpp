// What the alternatives of a grammar may start with, so that the engine
// passes over those that cannot start at the next token. Sets are derived
// per parser from its rules and from the starts declared for the
// implementations its class runs, and forgotten when the class or its
// methods change; anything not known (a method with no declaration, a
// token method of another implementation, a unit found in its own
// derivation) is an alternative that is always tried.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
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

// The sets of one node's alternatives, and by what the next token is
// they may start: its type, or the first byte of a literal.
struct NodeStarts {
  std::vector<FirstSet> sets;
  bool summarized = false;  // false: more alternatives than bits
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
  // The kept unit slot of each alternative that is a unit's name, as the
  // grammar engine meets them (KSParserCaches.h).
  KSParserCaches::UnitSlot* kept[64] = {};

  void summarize() {
    if (sets.size() > 64) return;
    summarized = true;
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

struct Registry {
  std::mutex lock;
  std::unordered_map<IMP, Declared> starts;
  std::unordered_map<std::string, std::unordered_set<IMP>> tokenMethods;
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

constexpr uint32_t kSlots = 64;

}  // namespace

// Per parser: the sets of the alternatives met, and the derivations they
// were made of.
struct KSFirstTokens {
  struct Slot {
    const void* node;
    const NodeStarts* sets;
    KSParserCaches::UnitSlot** kept;
  };
  Slot slots[kSlots] = {};
  std::unordered_map<const void*, NodeStarts> nodes;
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
  return true;
}

bool declareTokenMethods(std::initializer_list<TokenMethod> methods) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const TokenMethod& method : methods) r.tokenMethods[method.selector].insert(method.implementation);
  return true;
}

namespace {

// The sets of a node its slot does not hold, derived where they are not yet
// known. Out of line: a derivation's state takes a large frame, which the
// look-up made at every alternative met would otherwise set up each time.
[[gnu::noinline]] const NodeStarts* setsOutsideSlot(KSParser* self, KSFirstTokens* ft, KSFirstTokens::Slot& slot,
                                                    _KSParserSyntaxNode* node, KSParserCaches::UnitSlot*** kept) {
  auto found = ft->nodes.find(node);
  if (found == ft->nodes.end()) {
    std::vector<FirstSet> sets;
    // Literals are taken by parseTokenEqualTo:mask:, and the next token is
    // scanned by the parser's own methods: with another implementation of
    // any token method, nothing is known.
    bool anyKnown = false;
    if (!tokenMethodsKnown(self, ft)) {
      found = ft->nodes.emplace(node, NodeStarts{}).first;
      slot = {node, nullptr, nullptr};
      *kept = nullptr;
      return nullptr;
    }
    KSArray* elements = ks::as<KSArray>(node->arg);
    for (uint32_t i = 0, n = elements->count(); i < n; i++) {
      sets.push_back(firstOf(self, ft, elements->objectAtIndex(i)));
      sets.back().seal();
      anyKnown = anyKnown || (sets.back().known && !sets.back().nullable);
    }
    if (!anyKnown) sets.clear();
    NodeStarts starts;
    starts.sets = std::move(sets);
    starts.summarize();
    found = ft->nodes.emplace(node, std::move(starts)).first;
  }
  NodeStarts* starts = found->second.sets.empty() ? nullptr : &found->second;
  slot = {node, starts, starts && starts->summarized ? starts->kept : nullptr};
  *kept = slot.kept;
  return slot.sets;
}

}  // namespace

const NodeStarts* firstSetsOf(KSParser* self, KSParserCaches* caches, _KSParserSyntaxNode* node,
                              KSParserCaches::UnitSlot*** kept) {
  KSFirstTokens* ft = caches->firstTokens;
  if (!ft) ft = caches->firstTokens = new KSFirstTokens;
  KSFirstTokens::Slot& slot = ft->slots[(ks::pointerBits(node) >> 4) % kSlots];
  if (slot.node == node) {
    *kept = slot.kept;
    return slot.sets;
  }
  return setsOutsideSlot(self, ft, slot, node, kept);
}

// Each alternative left out here is one mayStart answers false for, and
// each in *sure one it answers true for: it reads the same state in the
// same order.
uint64_t candidates(KSParser* self, const NodeStarts* starts, uint64_t* sure) {
  constexpr uint64_t kAll = ~uint64_t(0);
  *sure = 0;
  if (!starts->summarized || self->_parseStackCount + starts->depth > kMostUnitNesting) return kAll;
  if (!self->_tokenBufferReady) {
    if (!scanningCannotRaise(self)) {
      *sure = kAll;  // mayStart tries what it cannot scan for
      return kAll;
    }
    self->peekTokenType();
  }
  uint32_t type = self->_tokenType;
  uint64_t found = starts->always;
  for (uint32_t bits = type & 0xFFu; bits; bits &= bits - 1) found |= starts->byType[__builtin_ctz(bits)];
  *sure = found;
  if (!(type & 62)) return found;
  const char* bytes;
  if (!narrowToken(self, &bytes)) {
    *sure = kAll;  // mayStart tries a token it cannot read as bytes
    return kAll;
  }
  uint32_t count = self->_tokenCount;
  if (count == 0) return found | starts->withLiterals;
  if (count == 1) {
    // Literals that start with the byte and are longer cannot match.
    found |= starts->byOneByteLiteral[uint8_t(bytes[0])];
    *sure = found;
    return found;
  }
  return found | (starts->byFirstByte[uint8_t(bytes[0])] & starts->byShape[shapeOf(bytes, count)]);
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
  delete caches->firstTokens;
  caches->firstTokens = nullptr;
  caches->firstTokensForgotten++;
}

}  // namespace ks::parser
