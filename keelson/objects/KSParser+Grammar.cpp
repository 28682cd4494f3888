// KSParser's grammar language and rule engine: +parsedGrammarForString:
// with its meta-rules, parse: and expect: over the unit stack, the five
// kinds of syntax node, and the structure parsers. A unit pushed by parse:
// is popped when it returns normally; a backtracking alternative restores
// the whole scanning state, unit stack included, before trying the next.
#include <cstring>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSParser.h"
#include "keelson/objects/KSParserCaches.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace ks::parser {
[[noreturn]] void raiseParseError(KSParser* self, KSString* message);
}

namespace {

using ks::sel;
using ks::parser::kTokenInBuffer;
using ks::parser::raiseParseError;

enum NodeKind : int32_t { kLiteral = 0, kSequence = 1, kAlternatives = 2, kBacktracking = 3, kRepetition = 4 };
constexpr uint32_t kAllElements = 0x7FFFFFFF;
constexpr uint32_t kLiteralMask = 62;

// ---- Syntax nodes

_KSParserSyntaxNode* newNode(int32_t type, id arg, uint32_t index) {
  _KSParserSyntaxNode* node = _KSParserSyntaxNode::class_()->alloc()->init();
  node->type = type;
  node->theIndex = index;
  node->arg = ks::rootFace(arg)->copyWithZone(nullptr);
  if (node->arg && ks::isConcreteArray(node->arg)) {
    node->items = ks::concreteArray(node->arg)->_items;
    node->itemCount = ks::concreteCount(node->arg);
  }
  return node;
}

id nodeCopyWithZone(_KSParserSyntaxNode* self, SEL, KSZone*) { return self->retain(); }

void nodeDealloc(_KSParserSyntaxNode* self, SEL) {
  ks::rootFace(self->arg)->release();
  ks::sendSuper<void>(&_KSParserSyntaxNode::_obrt_class, self, sel<"dealloc">());
}

KSString* joined(id elements, const char* separator) {
  KSArray* array = ks::as<KSArray>(elements);
  KSMutableArray* texts = KSMutableArray::class_()->arrayWithCapacity(4);
  for (uint32_t i = 0; i < array->count(); i++)
    texts->addObject(ks::rootFace(array->objectAtIndex(i))->description());
  return texts->componentsJoinedByString(KSString::class_()->stringWithCString(separator));
}

KSString* nodeDescription(_KSParserSyntaxNode* self, SEL) {
  switch (self->type) {
    case kLiteral: return ks::as<KSString>(self->arg)->quotedStringRepresentation();
    case kSequence:
      if (self->theIndex != kAllElements) return ks::format("[%d] %@", int(self->theIndex), joined(self->arg, " "));
      return joined(self->arg, " ");
    case kAlternatives: return joined(self->arg, " | ");
    case kBacktracking: return joined(self->arg, " || ");
    case kRepetition: return ks::format("< %@ >", self->arg);
    default: return ks::str<"? ? ?">();
  }
}

// ---- The unit stack
//
// The stack borrows its names: each is the argument of a parse: (or of the
// expect: reporting it) that is still running, and that call's caller holds
// it. So the push and pop done for every unit at every token cost no retain
// and release of the name. A mutable name could change while its unit
// runs, so the stack holds an autoreleased copy of it instead. A call left
// by an exception takes its names off as it goes (UnitFrame), so no name
// stays on the stack after its caller may have let it go.

[[gnu::noinline]] void pushUnitSlowly(KSParser* self, KSString* unit, bool knownImmutable) {
  if (self->_parseStackCount >= ks::parser::kMostUnitNesting)
    raiseParseError(self, ks::format("Units nested deeper than %d", int(ks::parser::kMostUnitNesting)));
  if (self->_parseStackCount == self->_parseStackMax) {
    uint32_t max = 2 * self->_parseStackMax + 1;
    self->_parseStack =
        static_cast<KSString**>(KSZoneRealloc(self->_zone, self->_parseStack, size_t(max) * sizeof(KSString*)));
    self->_parseStackMax = max;
  }
  if (!knownImmutable && unit && ks::rootFace(unit)->isKindOfClass(KSMutableString::class_()))
    unit = ks::as<KSString>(unit->copyWithZone(self->_zone))->autorelease();
  self->_parseStack[self->_parseStackCount++] = unit;
}

// The usual push, of a name found in the unit cache onto a stack with
// room, kept inline; the rest goes the long way.
inline void pushUnit(KSParser* self, KSString* unit, bool knownImmutable) {
  uint32_t count = self->_parseStackCount;
  if (knownImmutable && count < self->_parseStackMax && count < ks::parser::kMostUnitNesting) {
    self->_parseStack[count] = unit;
    self->_parseStackCount = count + 1;
    return;
  }
  pushUnitSlowly(self, unit, knownImmutable);
}

void popUnitsTo(KSParser* self, uint32_t depth) {
  if (self->_parseStackCount > depth) self->_parseStackCount = depth;
}

// Takes the units pushed after it was made off the stack when it ends.
class UnitFrame {
 public:
  explicit UnitFrame(KSParser* parser) : parser_(parser), depth_(parser->_parseStackCount) {}
  ~UnitFrame() { popUnitsTo(parser_, depth_); }
  UnitFrame(const UnitFrame&) = delete;
  UnitFrame& operator=(const UnitFrame&) = delete;

 private:
  KSParser* parser_;
  uint32_t depth_;
};

// ---- Evaluation

inline id evaluate(KSParser* self, id element);
inline bool parsesItself(KSParser* self, KSParserCaches* caches);
inline id parseSlot(KSParser* self, KSParserCaches* caches, KSString* unit, KSParserCaches::UnitSlot* slot);
KSParserCaches::UnitSlot* keptSlotOf(KSParserCaches* caches, id element);

// Everything a backtracking alternative may change, token characters included.
struct SavedScan {
  uint32_t tokenCount, inputPos, inputLine, tokenInputPos, depth;
  BOOL tokenBufferReady, tokenIsASCII;
  uint8_t tokenType;
  std::vector<uint8_t> characters;

  explicit SavedScan(KSParser* p)
      : tokenCount(p->_tokenCount), inputPos(p->_inputPos), inputLine(p->_inputLine),
        tokenInputPos(p->_tokenInputPos), depth(p->_parseStackCount), tokenBufferReady(p->_tokenBufferReady),
        tokenIsASCII(p->_tokenIsASCII), tokenType(p->_tokenType) {
    if (tokenBufferReady && tokenInputPos == kTokenInBuffer && tokenCount) {
      auto* bytes = static_cast<const uint8_t*>(p->_tokenBuffer);
      characters.assign(bytes, bytes + size_t(tokenCount) * (tokenIsASCII ? 1 : sizeof(unichar)));
    }
  }

  void restore(KSParser* p) const {
    popUnitsTo(p, depth);
    p->_tokenCount = tokenCount;
    p->_inputPos = inputPos;
    p->_inputLine = inputLine;
    p->_tokenInputPos = tokenInputPos;
    p->_tokenBufferReady = tokenBufferReady;
    p->_tokenType = tokenType;
    if (!characters.empty()) {
      // The buffer may have changed width and size meanwhile: lay it out anew.
      KSZoneFree(p->_zone, p->_tokenBuffer);
      p->_tokenBuffer = KSZoneMalloc(p->_zone, characters.size());
      memcpy(p->_tokenBuffer, characters.data(), characters.size());
      p->_tokenMax = tokenCount;
    } else if (p->_tokenIsASCII != tokenIsASCII) {
      p->_tokenMax = tokenIsASCII ? (p->_tokenMax > 0x7FFFFFFF ? 0xFFFFFFFF : 2 * p->_tokenMax) : p->_tokenMax / 2;
    }
    p->_tokenIsASCII = tokenIsASCII;
  }
};

id tryAlternative(KSParser* self, id element) {
  KS_DURING
    KS_VALUERETURN(evaluate(self, element), id);
  KS_HANDLER
    return nil;
  KS_ENDHANDLER
  return nil;
}

// A node's elements: rules are walked at every token, and asking the
// array would cost a send per element, so the node's own block is read in
// place (the array is the node's immutable copy, in practice a concrete
// array). An index out of range, or another kind of array, goes to the
// array, which raises or answers.
[[gnu::noinline]] uint32_t askedCount(_KSParserSyntaxNode* node) { return ks::as<KSArray>(node->arg)->count(); }
[[gnu::noinline]] id askedElement(_KSParserSyntaxNode* node, uint32_t i) {
  return ks::as<KSArray>(node->arg)->objectAtIndex(i);
}
inline uint32_t elementCount(_KSParserSyntaxNode* node) { return node->items ? node->itemCount : askedCount(node); }
inline id elementAt(_KSParserSyntaxNode* node, uint32_t i) {
  return node->items && i < node->itemCount ? node->items[i] : askedElement(node, i);
}

// Out of line, as evaluateNode is: the state they keep would otherwise
// take stack and registers at every unit evaluated.
[[gnu::noinline]] id evaluateBacktracking(KSParser* self, _KSParserSyntaxNode* node) {
  SavedScan saved(self);
  for (uint32_t i = 0, n = elementCount(node); i < n; i++) {
    if (id value = tryAlternative(self, elementAt(node, i))) return value;
    saved.restore(self);
  }
  return nil;
}

// Alternatives that cannot start at the next token are passed over,
// while this engine's parse: takes the units (KSParser+FirstTokens.cpp).
// Those the next token leaves are asked one by one, and asked again after
// each tried, which may have moved the token on. An alternative tried may
// also have changed the runtime's methods, and the sets derived for the
// parser, these included, have then gone: they are derived anew.
inline id evaluateAlternatives(KSParser* self, _KSParserSyntaxNode* node) {
  KSParserCaches* caches = ks::parser::caches(self);
  KSParserCaches::UnitSlot** kept = nullptr;
  const ks::parser::NodeStarts* sets =
      parsesItself(self, caches) ? ks::parser::firstSetsOf(self, caches, node, &kept) : nullptr;
  uint32_t forgotten = caches->firstTokensForgotten;
  uint32_t n = elementCount(node);
  uint32_t from = 0;
  uint64_t sure;
  if (sets && n <= 64) {
    // Only the alternatives left are visited, in order: a choice among
    // many is mostly told by the first token, and stepping over each
    // passed-over alternative would cost more than the choice. Those the
    // index tells for certain are not asked again. An alternative that
    // names a kept unit goes to its slot, once found, as parse: would.
    uint64_t rest = ks::parser::candidates(self, sets, &sure);
    while (rest) {
      uint32_t i = uint32_t(__builtin_ctzll(rest));
      uint64_t after = ~((uint64_t(2) << i) - 1);  // the bits past i; none past 63
      if (((sure >> i) & 1) || ks::parser::mayStart(self, sets, i)) {
        KSParserCaches::UnitSlot* slot = kept ? kept[i] : nullptr;
        id value;
        if (slot && parsesItself(self, caches)) {
          value = parseSlot(self, caches, slot->unit, slot);
        } else {
          id element = elementAt(node, i);
          value = evaluate(self, element);
          if (kept && !slot && caches->firstTokensForgotten == forgotten) kept[i] = keptSlotOf(caches, element);
        }
        if (value) return value;
        if (__builtin_expect(caches->firstTokensForgotten != forgotten, 0)) {
          from = i + 1;
          break;
        }
        rest = ks::parser::candidates(self, sets, &sure) & after;
      } else {
        rest &= after;
      }
    }
    if (!rest) return nil;
  }
  auto derive = [&] {
    sets = parsesItself(self, caches) ? ks::parser::firstSetsOf(self, caches, node, &kept) : nullptr;
    forgotten = caches->firstTokensForgotten;
  };
  if (from) derive();
  uint64_t left = sets ? ks::parser::candidates(self, sets, &sure) : 0;
  for (uint32_t i = from; i < n; i++) {
    if (sets && ((i < 64 && !((left >> i) & 1)) || !ks::parser::mayStart(self, sets, i))) continue;
    if (id value = evaluate(self, elementAt(node, i))) return value;
    if (caches->firstTokensForgotten != forgotten) derive();
    if (sets) left = ks::parser::candidates(self, sets, &sure);
  }
  return nil;
}

[[gnu::noinline]] id evaluateNode(KSParser* self, _KSParserSyntaxNode* node) {
  switch (node->type) {
    // A literal node's argument is the copy newNode made of a quoted
    // token, a string: its class is not walked again at every try.
    case kLiteral: return self->parseTokenEqualTo_mask(ks::asUnchecked<KSString>(node->arg), kLiteralMask);
    case kSequence: {
      uint32_t n = elementCount(node);
      id first = evaluate(self, elementAt(node, 0));
      if (!first) return nil;
      KSMutableArray* values = nullptr;
      id chosen = node->theIndex == 0 ? first : nil;
      if (node->theIndex == kAllElements) {
        values = KSMutableArray::class_()->allocWithZone(self->_zone)->initWithCapacity(n)->autorelease();
        values->addObject(first);
      }
      for (uint32_t i = 1; i < n; i++) {
        id element = elementAt(node, i);
        id value = evaluate(self, element);
        if (!value) raiseParseError(self, ks::format("In sequence %@, %@ expected", node->arg, element));
        if (values) values->addObject(value);
        if (i == node->theIndex) chosen = value;
      }
      return values ? id(values) : chosen;
    }
    case kAlternatives: return evaluateAlternatives(self, node);
    case kBacktracking: return evaluateBacktracking(self, node);
    case kRepetition: {
      id value = evaluate(self, node->arg);
      if (!value) return nil;
      KSMutableArray* values = KSMutableArray::class_()->allocWithZone(self->_zone)->initWithCapacity(4)->autorelease();
      for (; value; value = evaluate(self, node->arg)) values->addObject(value);
      return values;
    }
    default: return nil;
  }
}

// Whether element is a syntax node. Every element of a rule comes here at
// every token, and newNode makes nodes of the node class itself (or of the
// class posing as it), never of a subclass: comparing the element's class
// is enough, where walking a unit name's superclasses cost a load each.
bool isSyntaxNode(id element) {
  if (!element) return false;
  Class c = element->isa;
  return c == _KSParserSyntaxNode::class_() || c == &_KSParserSyntaxNode::_obrt_class;
}

id parse(KSParser* self, SEL, KSString* unit);

// Whether parse: sent to self runs parse below. A unit name in a rule is
// parsed at every token, mostly by this engine's own parse:, which is then
// called without a send; a subclass or category may put another in its
// place, and the runtime counts up its dispatch generation whenever
// methods change (or classes pose), which also forgets the class of unit
// names that unitName remembers.
[[gnu::noinline]] bool parsesItselfAskedAgain(KSParser* self, KSParserCaches* caches, uint32_t now) {
  Class cls = self->isa;
  caches->parseIsOwn = class_lookupMethod(cls, sel<"parse:">()) == reinterpret_cast<IMP>(&parse);
  caches->parseClass = cls;
  caches->parseGeneration = now;
  caches->unitNameClass = nullptr;
  ks::parser::forgetFirstTokens(caches);
  return caches->parseIsOwn;
}

inline bool parsesItself(KSParser* self, KSParserCaches* caches) {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  if (__builtin_expect(caches->parseClass != self->isa || caches->parseGeneration != now, 0))
    return parsesItselfAskedAgain(self, caches, now);
  return caches->parseIsOwn;
}

// element as a unit name, converted as ks::as converts it. The grammar
// language makes all of a grammar's names of the class its tokens have,
// so the class of the last name found to be a string is remembered, and a
// name of that class is taken without walking its superclasses again.
KSString* unitName(KSParserCaches* caches, id element) {
  if (element && element->isa == caches->unitNameClass) return ks::asUnchecked<KSString>(element);
  if (element && ks::detail::descendsFrom(element->isa, &KSString::_obrt_class)) caches->unitNameClass = element->isa;
  return ks::as<KSString>(element);
}

inline id evaluate(KSParser* self, id element) {
  // Nodes are made of this class alone; anything else is a unit name.
  // Unchecked: the class was compared just now.
  if (isSyntaxNode(element)) return evaluateNode(self, ks::asUnchecked<_KSParserSyntaxNode>(element));
  KSParserCaches* caches = ks::parser::caches(self);
  if (parsesItself(self, caches)) return parse(self, sel<"parse:">(), unitName(caches, element));
  return self->parse(ks::as<KSString>(element));
}

// The slot of the unit cache holding a unit name, or the empty one where
// it would go.
KSParserCaches::UnitSlot* unitSlot(KSParserCaches* caches, KSString* unit) {
  uint64_t bits = ks::pointerBits(unit) * 0x9E3779B97F4A7C15u;  // every address bit reaches the top
  uint32_t index = uint32_t(bits >> 32) % KSParserCaches::kUnitSlots;
  while (caches->units[index].unit && caches->units[index].unit != unit)
    index = (index + 1) % KSParserCaches::kUnitSlots;
  return &caches->units[index];
}

// What parse: finds a kept unit to be. A naming rule is one whose name is a
// string, which the stack may hold as it is.
KSParserCaches::Kind kindOf(id rule) {
  if (!rule) return KSParserCaches::kAction;
  if (isSyntaxNode(rule)) return KSParserCaches::kNodeRule;
  if (ks::detail::descendsFrom(rule->isa, &KSString::_obrt_class)) return KSParserCaches::kNamingRule;
  return KSParserCaches::kOtherRule;
}

// A unit's rule, or the action the parser answers for it: a grammar's units
// and actions are named by the same few strings at every token, so what the
// grammar and the selector table say about each is kept by its address.
// Nothing is kept for a name the parser does not answer, which a later
// category may still add, nor for a mutable name, whose address may come
// to stand for other text. *cached is the slot the name was found kept in,
// so it is not mutable; null where it was not.
bool lookUpUnit(KSParser* self, KSString* unit, id* rule, SEL* action, KSParserCaches::UnitSlot** cached) {
  KSParserCaches* caches = ks::parser::caches(self);
  KSParserCaches::UnitSlot* slot = unit ? unitSlot(caches, unit) : nullptr;
  *cached = slot && slot->unit ? slot : nullptr;
  if (*cached) {
    *rule = slot->rule;
    *action = slot->action;
    return true;
  }
  *rule = self->_grammar ? self->_grammar->objectForKey(unit) : nil;
  *action = nullptr;
  if (!*rule) {
    SEL named = KSSelectorFromString(unit);
    if (!named || !self->respondsToSelector(named)) return false;
    *action = named;
  }
  if (!slot || 2 * (caches->unitCount + 1) > KSParserCaches::kUnitSlots ||
      ks::rootFace(unit)->isKindOfClass(KSMutableString::class_()))
    return true;
  *slot = {KSRetain(unit), *rule, *action, nullptr, nullptr, 0, kindOf(*rule), nullptr, nullptr};
  caches->unitCount++;
  return true;
}

// Runs the action a kept unit names: what a send would run, looked up
// again once the parser's class or the runtime's dispatch has changed
// since (a category or subclass may have put another method in its place).
// The look-up and a forwarded action are out of line, so that a call that
// finds the implementation kept sets up no more than the call itself.
[[gnu::noinline]] IMP keptImplementationAskedAgain(KSParser* self, KSParserCaches::UnitSlot* slot, uint32_t now) {
  Class cls = self->isa;
  slot->implementation = class_lookupMethod(cls, slot->action);
  slot->implementationClass = cls;
  slot->implementationGeneration = now;
  return slot->implementation;
}

[[gnu::noinline]] id forwardedAction(KSParser* self, KSParserCaches::UnitSlot* slot) {
  return ks::callIMP<id>(slot->implementation, self, slot->action);
}

[[gnu::always_inline]] inline id performKeptAction(KSParser* self, KSParserCaches::UnitSlot* slot) {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  IMP imp = slot->implementation;
  if (__builtin_expect(slot->implementationClass != self->isa || slot->implementationGeneration != now, 0))
    imp = keptImplementationAskedAgain(self, slot, now);
  if (__builtin_expect(imp == _obrt_msgForward, 0)) return forwardedAction(self, slot);
  // An action takes no argument but its selector, as callIMP would call it.
  return reinterpret_cast<id (*)(KSParser*, SEL)>(imp)(self, slot->action);
}

// A rule that is only another unit's name (Statement = parseStatement) is
// that unit's parse: while this engine's parse: takes the units, the named
// unit is parsed here, its name pushed after the rule's as the call one
// level deeper would push it, and both are taken off when this call ends.
// A kept rule remembers the kept slot of the unit it names, which the
// next parse of it takes without looking the name up.
[[gnu::noinline]] id parseNamed(KSParser* self, KSString* unit) {
  UnitFrame frame(self);
  KSParserCaches::UnitSlot* naming = nullptr;  // the kept slot whose rule is unit
  for (;;) {
    id rule;
    SEL action;
    KSParserCaches::UnitSlot* cached;
    bool found;
    if (naming && naming->named) {
      cached = naming->named;
      rule = cached->rule;
      action = cached->action;
      found = true;
    } else {
      found = lookUpUnit(self, unit, &rule, &action, &cached);
      if (naming) naming->named = cached;
    }
    pushUnit(self, unit, cached != nullptr);
    if (!found) {
      ks::log("*** Unimplemented Obrt selector '%@'; Could be a misspelled unit name", unit);
      return nil;
    }
    if (rule) {
      // A rule is mostly a node: evaluated here, not through evaluate,
      // which would ask again what the rule is.
      if (isSyntaxNode(rule)) return evaluateNode(self, ks::asUnchecked<_KSParserSyntaxNode>(rule));
      KSParserCaches* caches = ks::parser::caches(self);
      if (parsesItself(self, caches)) {
        unit = unitName(caches, rule);
        naming = cached;
        continue;
      }
      return evaluate(self, rule);
    }
    if (cached) return performKeptAction(self, cached);
    return ks::send<id>(self, action);
  }
}

// What a kept unit whose rule is a node, or that names an action, parses to.
[[gnu::always_inline]] inline id runKept(KSParser* self, KSParserCaches::UnitSlot* slot) {
  if (slot->kind == KSParserCaches::kNodeRule) return evaluateNode(self, ks::asUnchecked<_KSParserSyntaxNode>(slot->rule));
  return performKeptAction(self, slot);
}

// The usual units, each pushed onto a stack with room for two: kept with
// a node for its rule or an action, or naming a kept unit that has one.
// Each keeps only the parser and the depth to go back to across the call:
// nearly every token passes through a few units, and what the other cases
// keep would be set up and torn down each time.
[[gnu::noinline]] id parseKept(KSParser* self, KSString* unit, KSParserCaches::UnitSlot* slot) {
  uint32_t depth = self->_parseStackCount;
  UnitFrame frame(self);
  self->_parseStack[depth] = unit;
  self->_parseStackCount = depth + 1;
  return runKept(self, slot);
}

// A rule that names a kept unit with a node or an action: both names go
// on the stack, the rule's own as it is, a string.
[[gnu::noinline]] id parseKeptNaming(KSParser* self, KSString* unit, KSParserCaches::UnitSlot* slot,
                                     KSParserCaches::UnitSlot* named) {
  uint32_t depth = self->_parseStackCount;
  UnitFrame frame(self);
  self->_parseStack[depth] = unit;
  self->_parseStack[depth + 1] = ks::asUnchecked<KSString>(slot->rule);
  self->_parseStackCount = depth + 2;
  return runKept(self, named);
}

// Goes on from the unit's slot to the case it is, parseNamed being the
// general one; it keeps no frame of its own.
[[gnu::always_inline]] inline id parseSlot(KSParser* self, KSParserCaches* caches, KSString* unit,
                                           KSParserCaches::UnitSlot* slot) {
  uint32_t depth = self->_parseStackCount;
  if (__builtin_expect(depth + 1 >= self->_parseStackMax || depth + 1 >= ks::parser::kMostUnitNesting, 0))
    return parseNamed(self, unit);
  KSParserCaches::Kind kind = slot->kind;
  if (kind == KSParserCaches::kNodeRule || kind == KSParserCaches::kAction) return parseKept(self, unit, slot);
  if (kind != KSParserCaches::kNamingRule) return parseNamed(self, unit);
  // Whether this engine's parse: takes the named unit is read as it was
  // last asked; where that may have changed, parseNamed asks again.
  KSParserCaches::UnitSlot* named = slot->named;
  if (!named || (named->kind != KSParserCaches::kNodeRule && named->kind != KSParserCaches::kAction) ||
      caches->parseClass != self->isa ||
      caches->parseGeneration != __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE) || !caches->parseIsOwn)
    return parseNamed(self, unit);
  return parseKeptNaming(self, unit, slot, named);
}

id parse(KSParser* self, SEL, KSString* unit) {
  KSParserCaches* caches = self->_caches;
  if (__builtin_expect(!caches || !unit, 0)) return parseNamed(self, unit);
  return parseSlot(self, caches, unit, unitSlot(caches, unit));
}

// The kept slot of a unit named by a rule's element, or null where the
// element is a node or its name is not kept.
KSParserCaches::UnitSlot* keptSlotOf(KSParserCaches* caches, id element) {
  if (!element || isSyntaxNode(element)) return nullptr;
  KSParserCaches::UnitSlot* slot = unitSlot(caches, ks::asUnchecked<KSString>(element));  // by its address alone
  return slot->unit == ks::asUnchecked<KSString>(element) ? slot : nullptr;
}

id expect(KSParser* self, SEL, KSString* unit) {
  id value = self->parse(unit);
  if (!value) {
    UnitFrame frame(self);
    pushUnit(self, unit, false);
    raiseParseError(self, ks::format("%@ expected", unit));
  }
  return value;
}

// ---- Structures

KSArray* parseSuite(KSParser* self, SEL, KSString* unit, KSString* separator, BOOL omitLast) {
  std::vector<id> values;
  values.reserve(128);
  while (id value = self->parse(unit)) {
    values.push_back(value);
    if (!separator) continue;
    if (omitLast) {
      if (!self->parseSeparatorEqualTo(separator)) break;
    } else {
      self->expectSeparatorEqualTo(separator);
    }
  }
  return KSArray::class_()
      ->allocWithZone(self->_zone)
      ->initWithObjects_count(values.data(), static_cast<uint32_t>(values.size()))
      ->autorelease();
}

KSDictionary* parseSuiteOfPairs(KSParser* self, SEL, KSString* keyUnit, KSString* separator, KSString* valueUnit,
                                KSString* pairSeparator, BOOL omitLast) {
  KSMutableDictionary* pairs = KSMutableDictionary::class_()->alloc()->initWithCapacity(32);
  KS_DURING
    while (id key = self->parse(keyUnit)) {
      if (separator) self->expectSeparatorEqualTo(separator);
      id value = self->expect(valueUnit);
      pairs->setObject_forKey(value, key);
      if (!pairSeparator) continue;
      if (omitLast) {
        if (!self->parseSeparatorEqualTo(pairSeparator)) break;
      } else {
        self->expectSeparatorEqualTo(pairSeparator);
      }
    }
  KS_HANDLER
    pairs->release();
    localException->raise();
  KS_ENDHANDLER
  KSDictionary* result = pairs->copyWithZone(self->_zone);
  pairs->release();
  return result->autorelease();
}

KSDictionary* parseDictionaryOfKey(KSParser* self, SEL, KSString* keyUnit, KSString* valueUnit) {
  if (!self->parseSeparatorEqualTo(ks::str<"{">())) return nil;
  if (self->parseSeparatorEqualTo(ks::str<"}">())) return KSDictionary::class_()->dictionary();
  KSDictionary* pairs = self->parseSuiteOfPairsKey_separator_value_separator_allowOmitLastSeparator(
      keyUnit, ks::str<"=">(), valueUnit, ks::str<";">(), YES);
  self->expectSeparatorEqualTo(ks::str<"}">());
  return pairs;
}

// ---- The grammar language

id parseMetaSyntaxLeaf(KSParser* self, SEL, BOOL* skipped) {
  *skipped = NO;
  if (KSString* word = self->parseUnquotedString()) return word;
  if (KSString* literal = self->parseQuotedString()) {
    *skipped = YES;
    return newNode(kLiteral, literal, kAllElements)->autorelease();
  }
  if (self->parseSeparatorEqualTo(ks::str<"<">())) {
    id inner = self->expect(ks::str<"MetaSyntaxSequence">());
    self->expectSeparatorEqualTo(ks::str<">">());
    return newNode(kRepetition, inner, kAllElements)->autorelease();
  }
  return nil;
}

id parseMetaSyntaxSequence(KSParser* self, SEL) {
  KSMutableArray* leaves = KSMutableArray::class_()->arrayWithCapacity(4);
  uint32_t unskipped = 0, index = kAllElements;
  BOOL skipped;
  while (id leaf = ks::send<id>(self, sel<"parseMetaSyntaxLeafResultShouldBeSkipped:">(), &skipped)) {
    if (!skipped) {
      unskipped++;
      index = leaves->count();
    }
    leaves->addObject(leaf);
  }
  if (leaves->count() == 0) return nil;
  if (leaves->count() == 1) return leaves->objectAtIndex(0);
  return newNode(kSequence, leaves, unskipped == 1 ? index : kAllElements)->autorelease();
}

id parseMetaRuleBody(KSParser* self, SEL) {
  id first = self->expect(ks::str<"MetaSyntaxSequence">());
  for (KSString* bar : {ks::str<"|">(), ks::str<"||">()}) {
    if (!self->parseSeparatorEqualTo(bar)) continue;
    KSMutableArray* alternatives = KSMutableArray::class_()->arrayWithObject(first);
    do alternatives->addObject(self->expect(ks::str<"MetaSyntaxSequence">()));
    while (self->parseSeparatorEqualTo(bar));
    return newNode(bar->length() == 1 ? kAlternatives : kBacktracking, alternatives, kAllElements)->autorelease();
  }
  return first;
}

KSDictionary* parsedGrammarForString(Class self, SEL, KSString* text) {
  KSDictionary* meta = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      ks::str<"parseUnquotedString">(), ks::str<"Token">(), ks::str<"parseMetaSyntaxSequence">(),
      ks::str<"MetaSyntaxSequence">(), ks::str<"parseMetaRuleBody">(), ks::str<"MetaRuleBody">());
  KSParser* parser = ks::asClass<KSParser>(self)->alloc()->initWithGrammar(meta);
  KSDictionary* grammar = nil;
  KS_DURING
    parser->setMultipleCharacterSeparators(KSArray::class_()->arrayWithObject(ks::str<"||">()));
    parser->setQuotingWithSingleQuote_double(YES, YES);
    parser->setString(text);
    grammar = parser->parseSuiteOfPairsKey_separator_value_separator_allowOmitLastSeparator(
        ks::str<"Token">(), ks::str<"=">(), ks::str<"MetaRuleBody">(), ks::str<";">(), NO);
    parser->expectEndOfInput();
  KS_HANDLER
    parser->release();
    localException->raise();
  KS_ENDHANDLER
  parser->release();
  return grammar;
}

}  // namespace

KS_CLASS_DEFINITION(_KSParserSyntaxNode, KSObject);
KS_REGISTER_CLASS(_KSParserSyntaxNode,
                  {ks::method<nodeCopyWithZone>("copyWithZone:"), ks::method<nodeDealloc>("dealloc"),
                   ks::method<nodeDescription>("description")},
                  {});

KS_REGISTER_CATEGORY(KSParser, Grammar,
                     {
                         ks::method<parse>("parse:"),
                         ks::method<expect>("expect:"),
                         ks::method<parseSuite>("parseSuite:separator:allowOmitLastSeparator:"),
                         ks::method<parseSuiteOfPairs>(
                             "parseSuiteOfPairsKey:separator:value:separator:allowOmitLastSeparator:"),
                         ks::method<parseDictionaryOfKey>("parseDictionaryOfKey:value:"),
                         ks::method<parseMetaSyntaxLeaf>("parseMetaSyntaxLeafResultShouldBeSkipped:"),
                         ks::method<parseMetaSyntaxSequence>("parseMetaSyntaxSequence"),
                         ks::method<parseMetaRuleBody>("parseMetaRuleBody"),
                     },
                     {ks::method<parsedGrammarForString>("parsedGrammarForString:")});
