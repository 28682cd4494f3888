// What a KSParser remembers so that the questions a grammar asks at every
// token are answered without deriving the answer again: the token strings it
// handed out, found by their characters, and the rule or action of each
// grammar unit, found by the unit name's address. Private to KSParser.cpp
// and KSParser+Grammar.cpp; made on first use in the parser's zone.
#pragma once

#include <cstdint>

#include "keelson/objects/KSParser.h"

struct KSParserCaches {
  // A uniqued token string of _allStrings, which keeps its 8-bit
  // characters. A slot is only a shortcut: a miss goes to _allStrings, and
  // the slots are emptied whenever the strings are dropped.
  // A token of at most 8 bytes is told by those bytes as one word (head,
  // zero past the length, and tail zero), one of at most 16 by its first
  // and last 8 bytes (head and tail), a longer one by those and by
  // comparing the string's bytes.
  struct TokenSlot {
    KSString* string;  // not retained: _allStrings holds it
    uint64_t head;
    uint64_t tail;
    uint32_t length;
  };
  // A unit name (retained, so that its address names it alone while the
  // slot holds it) and what parse: does for it: its rule, or else the
  // action the parser was found to answer. The slots are probed in turn
  // from the one the address maps to; a grammar names a few dozen units,
  // and names past half the slots are looked up each time instead.
  // The action's implementation is kept beside it, for the class and the
  // runtime's dispatch generation it was looked up at: an action runs at
  // nearly every token, and a send would probe the class's cache for it.
  // For a rule that only names another unit, named is that unit's slot
  // once it was found kept, so that parse: goes on to it without a probe;
  // slots are filled once and never rewritten while the parser lives.
  // What the unit is, told once when the slot is filled, since neither the
  // rule nor its class changes: parse: goes by it without asking again.
  enum Kind : uint8_t {
    kEmpty = 0,
    kNodeRule,    // the rule is a syntax node
    kAction,      // the unit names an action
    kNamingRule,  // the rule is another unit's name (a string)
    kOtherRule,   // anything else, left to the general case
  };
  struct UnitSlot {
    KSString* unit;
    id rule;
    SEL action;
    IMP implementation;
    Class implementationClass;
    uint32_t implementationGeneration;
    Kind kind;
    UnitSlot* named;
    void* padding;  // a slot of 64 bytes is found by a shift
  };
  static_assert(sizeof(UnitSlot) == 64);
  // The string tokenString last answered for a token read in place from
  // the input, by the token's place: a grammar peeks at one token several
  // times before it takes it. Null when none; emptied with the slots.
  KSString* placedString;  // not retained: _allStrings holds it
  uint32_t placedPos;
  uint32_t placedCount;
  static constexpr uint32_t kTokenSlots = 256;
  static constexpr uint32_t kUnitSlots = 128;
  TokenSlot tokens[kTokenSlots];
  UnitSlot units[kUnitSlots];
  uint32_t unitCount;
  // Whether parse: sent to a parser of parseClass ran the grammar engine's
  // own, as the runtime's dispatch stood at parseGeneration.
  Class parseClass;
  uint32_t parseGeneration;
  bool parseIsOwn;
  // The class of the unit names met, all strings, at parseGeneration.
  Class unitNameClass;
  // Whether peekTokenWithMask: sent to a parser of peekClass ran this
  // engine's own, as the runtime's dispatch stood at peekGeneration
  // (pendingToken in KSParser.h).
  Class peekClass;
  uint32_t peekGeneration;
  bool peekIsOwn;
  // What the alternatives met may start with (KSParser+FirstTokens.cpp),
  // as parseClass ran at parseGeneration; made on first use, from the sets
  // an earlier parser alike handed on.
  struct KSFirstTokens* firstTokens;
  // Counted up each time firstTokens is forgotten: the sets a choice
  // holds go with it, and an alternative tried may forget them.
  uint32_t firstTokensForgotten;
};

namespace ks::parser {
// Makes the parser's caches, empty.
KSParserCaches* makeCaches(KSParser* self);
// The parser's caches, made empty on first use.
inline KSParserCaches* caches(KSParser* self) { return self->_caches ? self->_caches : makeCaches(self); }

// Whether scanning the next token cannot raise: there is a text, and no
// quote, which might never close, starts it.
bool scanningCannotRaise(KSParser* self);

// What may start each alternative of node, one entry per element, or null
// when nothing is known about any of them. Kept until forgotten, and with
// them, where the node has at most 64 alternatives, *kept: room for the
// kept unit slot of each alternative that names a unit, null until the
// engine puts it there (else *kept is null).
struct NodeStarts;
const NodeStarts* firstSetsOf(KSParser* self, KSParserCaches* caches, _KSParserSyntaxNode* node,
                              KSParserCaches::UnitSlot*** kept);
// The alternatives of the node (bit i for alternative i) that the next
// token's type and first character leave to be asked of mayStart: a
// choice among many words is told by one look-up, not one test each, and
// no bit past the last alternative is set. All of the alternatives (every
// bit, where there are more than 64) where that cannot be told so; the
// token is scanned first where
// that cannot raise, as mayStart would. *sure holds those of them that
// mayStart would answer true for, which need not be asked.
uint64_t candidates(KSParser* self, const NodeStarts* sets, uint64_t* sure);
// Whether alternative i of sets may start at the next token, which
// is scanned first where that cannot raise.
bool mayStart(KSParser* self, const NodeStarts* sets, uint32_t i);
// Forgets what was derived, when the parser's class or its methods change,
// counting up caches->firstTokensForgotten.
void forgetFirstTokens(KSParserCaches* caches);
}  // namespace ks::parser
