// LXSParser, the base of the script parsers: the grammar-driven parser with
// reserved and non-reserved words, the variable types in force, binary
// operators by priority joined by precedence climbing, the source that
// nodes take sub-sources of, colour ranges for an editor, the names of the
// class being parsed, and a parse error that names the line, the position
// and the next token. A fresh parser is made for every parse and is not
// reused after a parse error.
//
//   parser->setPrioritizedOperators(levels);   // lowest level first
//   id tree = parser->parsePrioritizedExpressionWithTermUnit_reservedWords(ks::str<"Term">(), NO);
#pragma once

#include <utility>
#include <vector>

#include "keelson/objects/KSParser.h"
#include "keelson/objects/KSRange.h"
#include "runtime/ks_arglist.h"

struct ColoredRanges;
struct KSMapTable;
struct KSMutableDictionary;
struct KSStringArray;
struct LXSSource;

struct LXSParser;

namespace lx {
// A block being parsed. What it declares waits in the block itself
// (declared), newest last, and the parser's table of variable types is
// left as it is: a look-up (variableType) reads the blocks from the
// innermost out before the table, so a block's names hide those around
// and end with it, and no table is written, copied or put back per block.
// Once the table is handed out to be changed from outside, the innermost
// block goes over to a copy of it holding every name the blocks around
// declared (copied), and the blocks inside it note in the copy what each
// replaced (replaced) and put it back when they end, until the copy is
// let go for the table around.
// The names are borrowed: they are the parser's token strings, which it
// holds until its text is dropped and then hands to the pool, constants,
// or names the block's caller holds while it runs (a method's
// parameters); a mutable name is held as an autoreleased copy. Each
// replaced entry's name is a key of the table it was replaced in, which
// the block restores. A block declares a few names, so the entries wait
// in the block's own room before any go to the heap.
template <class Entry, uint32_t Local>
class BlockEntries {
 public:
  void push(const Entry& entry) {
    if (count_ < Local) {
      local_[count_++] = entry;
      return;
    }
    if (more_.empty()) more_.assign(local_, local_ + Local);
    more_.push_back(entry);
    count_++;
  }
  Entry* begin() { return count_ <= Local ? local_ : more_.data(); }
  Entry* end() { return begin() + count_; }
  bool empty() const { return count_ == 0; }
  void clear() {
    count_ = 0;
    more_.clear();
  }

 private:
  Entry local_[Local];
  std::vector<Entry> more_;
  uint32_t count_ = 0;
};

struct ReplacedType {
  KSString* name;  // a key of the table, not retained
  id type;         // retained; nil for none
};
struct DeclaredType {
  KSString* name;  // borrowed (above)
  const char* bytes;  // the name's 8-bit characters, or null
  uint32_t length;
  id type;  // retained
};

struct BlockVariableTypes {
  BlockVariableTypes* outer;
  // While copied: the table around, retained (or null when there was none);
  // the copy is the parser's table until the block ends.
  KSMutableDictionary* saved = nullptr;
  bool copied = false;
  BlockEntries<DeclaredType, 6> declared;  // before any copy, oldest first
  BlockEntries<ReplacedType, 4> replaced;  // in a copy around, oldest first
};
// The parser's table of variable types for a change from outside the
// block mechanism: made when there is none, and the innermost block's own
// copy while a block is parsed.
KSMutableDictionary* writableVariableTypes(LXSParser* parser);
// Declares name with type in the innermost block (or for the whole parse).
void enterVariableType(LXSParser* parser, KSString* name, id type);
// The type name is declared with where the parser stands, or nil.
id variableType(LXSParser* parser, KSString* name);
// Puts back what the block declared and replaced and makes the block
// around the innermost; a block that fails leaves the table in force,
// and abandon only lets go of what it held.
void endBlock(LXSParser* parser, BlockVariableTypes* block);
void abandonBlock(LXSParser* parser, BlockVariableTypes* block);
}  // namespace lx

namespace lx {
// A parse operation's answer that it made (+1) waits in the parser rather
// than in the pool, until the operation that asked for the unit takes the
// reference back (takeAnswer) or another answer is handed over, which puts
// the waiting one in the pool as every answer used to go: so an answer
// lives at least as long as the pool would have kept it, and the usual
// one, taken by the operation that asked for it before the next is made,
// never goes into the pool, whose emptying would touch it once more long
// after. What the parser still holds when it goes goes to the pool.
// Both are asked at nearly every unit, and inline (below the parser's
// face); what they rarely do, putting a waiting answer in the pool or
// retaining one that was not handed over, is done out of line.
inline id answerMade(LXSParser* parser, id made);
// answer, as a parse operation got it from parse: or expect:, as a
// reference of the caller's own (+1): the one handed over, or retained.
inline id takeAnswer(LXSParser* parser, id answer);
[[gnu::noinline]] void autoreleaseAnswer(id answer);
[[gnu::noinline]] id retainAnswer(id answer);
// The priority LXSParser's own priorityForOperator: gives text, and
// whether cls answers that selector with it (for a subclass's override,
// which would otherwise reach it by a super send at every term).
uint32_t operatorPriority(LXSParser* parser, KSString* text);
bool runsOwnOperatorPriority(Class cls);
// Whether cls's priorityForOperator: answers from the text and the levels
// alone: LXSParser's own, or the Tindle parser's while the one it reaches
// above is LXSParser's own (VLParser+Expressions.cpp).
bool answersPriorityByText(Class cls);

// The parser's sends to itself that a parse makes tens of thousands of
// times go to the implementations its class ran when last asked, kept in
// the parser with the class and the dispatch generation they were found
// at: a category, a method added or removed, or posing counts the
// generation up and the next such send looks them up again, so a method
// given at run time is used at once.
enum OwnSend : uint32_t {
  kPeekTokenType,
  kPeekTokenWithMask,
  kParseTokenEqualToMask,
  kParseSeparatorEqualTo,
  kExpectSeparatorEqualTo,
  kParse,
  kExpect,
  kPeekNonReservedWord,
  kParseNonReservedWord,
  kExpectNonReservedWord,
  kParseReservedWordEqualTo,
  kPriorityForOperator,
  kFinishExpression,
  kParseTokenWithMask,
  kParseUnaryOperator,
  kCurrentClassName,
  kZone,
  kParseUnit,
  kParseTypeCast,
  kPeekReservedWord,
  kExpressionForBinaryOperation,
  kParsePrioritizedExpression,
  kParseTermCanBeLeftSide,
  kOwnSendCount
};
struct OwnSends {
  Class cls;
  uint32_t generation;  // plus one; 0 before the first look-up
  // Whether the class peeks at tokens as the class above LXSParser does, so
  // that the words peeked at are that parser's own token strings: 0 not
  // asked yet, 1 yes, 2 no.
  uint8_t baseTokens;
  // Whether the class's priorityForOperator: is known to answer from the
  // operator's text and the levels alone, so that an answer may be kept
  // for a token string: 0 not asked yet, 1 yes, 2 no.
  uint8_t textPriorities;
  // Each looked up when first sent (null before), so that the class's
  // cache holds only what the parser sends, as sends would leave it.
  IMP imps[kOwnSendCount];
};
// Looks the implementation asked for up for the parser's class at
// generation now, first forgetting those of another class or generation.
[[gnu::noinline, gnu::cold]] IMP lookOwnSendUp(LXSParser* parser, uint32_t now, OwnSend which);
// Finds whether the parser's class, whose peek is peek, peeks as the class
// above LXSParser does (OwnSends::baseTokens).
[[gnu::noinline, gnu::cold]] bool findBaseTokens(LXSParser* parser, IMP peek);
}  // namespace lx

struct LXSParser : KSParser {
  template <class Self>
  struct Meta : KSParser::Meta<Self> {
    // When set, a parser takes a name it does not know for a variable.
    BOOL isLenient() { return ks::send<BOOL>(this, ks::sel<"isLenient">()); }
    void setLenient(char lenient) { ks::send<void>(this, ks::sel<"setLenient:">(), lenient); }
  };
  KS_CLASS_FACE(LXSParser)

  // The fields; where a getter takes a field's name, the field has a
  // trailing underscore.
  uint32_t lastTokenEnd;  // the input position when the pending token was scanned
  LXSSource* source_;
  id reservedColor_;
  id nonReservedColor_;
  id commentColor_;
  KSMutableDictionary* varTypes;  // variable name to LXSType
  ColoredRanges* colorRanges_;    // made when first asked for
  KSStringArray* reservedWords_;
  uint32_t highestPriority;
  KSMapTable* operators;  // operator text to priority, 1 to highestPriority
  KSString* principalClassName_;
  KSString* principalSuperClassName_;
  KSString* currentClassName_;
  KSString* currentSuperClassName_;
  KSString* currentCategoryName_;
  // The reserved words and the operators' priorities again, hashed by
  // their bytes: every word token is tested against the former, every
  // token after a term against the latter (LXSParser.cpp).
  struct LXSByteTable* reservedWordSet_;
  struct LXSByteTable* operatorTable_;
  // The coloured words taken before colorRanges_ was made, in order
  // (LXSParser.cpp says why they wait).
  struct LXSPendingColors* pendingColors_;
  // The innermost block being parsed, or null (lx::BlockVariableTypes).
  lx::BlockVariableTypes* blockTypes_;
  // The answer a parse operation made and handed over (+1), until it is
  // taken back or another comes (lx::answerMade).
  id handedOver_;
  // The implementations of the parser's hottest sends to itself.
  lx::OwnSends ownSends_;

  // Accessors: the objects are retained, the names copied.
  LXSSource* source() { return ks::send<LXSSource*>(this, ks::sel<"source">()); }
  void setSource(LXSSource* value) { ks::send<void>(this, ks::sel<"setSource:">(), value); }
  id reservedColor() { return ks::send<id>(this, ks::sel<"reservedColor">()); }
  void setReservedColor(id value) { ks::send<void>(this, ks::sel<"setReservedColor:">(), value); }
  id nonReservedColor() { return ks::send<id>(this, ks::sel<"nonReservedColor">()); }
  void setNonReservedColor(id value) { ks::send<void>(this, ks::sel<"setNonReservedColor:">(), value); }
  id commentColor() { return ks::send<id>(this, ks::sel<"commentColor">()); }
  void setCommentColor(id value) { ks::send<void>(this, ks::sel<"setCommentColor:">(), value); }
  KSString* principalClassName() { return ks::send<KSString*>(this, ks::sel<"principalClassName">()); }
  void setPrincipalClassName(KSString* value) { ks::send<void>(this, ks::sel<"setPrincipalClassName:">(), value); }
  KSString* principalSuperClassName() { return ks::send<KSString*>(this, ks::sel<"principalSuperClassName">()); }
  void setPrincipalSuperClassName(KSString* value) {
    ks::send<void>(this, ks::sel<"setPrincipalSuperClassName:">(), value);
  }
  KSString* currentClassName() { return ks::send<KSString*>(this, ks::sel<"currentClassName">()); }
  void setCurrentClassName(KSString* value) { ks::send<void>(this, ks::sel<"setCurrentClassName:">(), value); }
  KSString* currentSuperClassName() { return ks::send<KSString*>(this, ks::sel<"currentSuperClassName">()); }
  void setCurrentSuperClassName(KSString* value) {
    ks::send<void>(this, ks::sel<"setCurrentSuperClassName:">(), value);
  }
  KSString* currentCategoryName() { return ks::send<KSString*>(this, ks::sel<"currentCategoryName">()); }
  void setCurrentCategoryName(KSString* value) { ks::send<void>(this, ks::sel<"setCurrentCategoryName:">(), value); }
  KSStringArray* reservedWords() { return ks::send<KSStringArray*>(this, ks::sel<"reservedWords">()); }
  KSMutableDictionary* variableTypes() { return ks::send<KSMutableDictionary*>(this, ks::sel<"variableTypes">()); }
  ColoredRanges* colorRanges() { return ks::send<ColoredRanges*>(this, ks::sel<"colorRanges">()); }
  // The line of the input position, counted from 1.
  uint32_t lineInError() { return ks::send<uint32_t>(this, ks::sel<"lineInError">()); }

  // Adds the entries to the types in force.
  void setVariableTypes(KSDictionary* types) { ks::send<void>(this, ks::sel<"setVariableTypes:">(), types); }
  // The words of text, separated by single blanks.
  void setReservedWords(KSString* text) { ks::send<void>(this, ks::sel<"setReservedWords:">(), text); }
  KSString* peekReservedWord() { return ks::send<KSString*>(this, ks::sel<"peekReservedWord">()); }
  KSString* parseReservedWordEqualTo(KSString* word) {
    return ks::send<KSString*>(this, ks::sel<"parseReservedWordEqualTo:">(), word);
  }
  KSString* expectReservedWordEqualTo(KSString* word) {
    return ks::send<KSString*>(this, ks::sel<"expectReservedWordEqualTo:">(), word);
  }
  KSString* peekNonReservedWord() { return ks::send<KSString*>(this, ks::sel<"peekNonReservedWord">()); }
  KSString* parseNonReservedWord() { return ks::send<KSString*>(this, ks::sel<"parseNonReservedWord">()); }
  KSString* expectNonReservedWord() { return ks::send<KSString*>(this, ks::sel<"expectNonReservedWord">()); }

  // levels lists the priority levels from the lowest, each a string of
  // operators separated by single blanks; an operator listed twice raises.
  void setPrioritizedOperators(KSArray* levels) {
    ks::send<void>(this, ks::sel<"setPrioritizedOperators:">(), levels);
  }
  // 0 for a text that is no operator.
  uint32_t priorityForOperator(KSString* text) {
    return ks::send<uint32_t>(this, ks::sel<"priorityForOperator:">(), text);
  }
  // The node of a binary operation; subclasses build it, the base answers nil.
  id expressionForBinaryOperation_operand1_operand2(KSString* op, id operand1, id operand2) {
    return ks::send<id>(this, ks::sel<"expressionForBinaryOperation:operand1:operand2:">(), op, operand1, operand2);
  }
  // Terms of the unit joined by binary operators; operators that are
  // reserved words count only when reservedWords is set. The lowest level
  // never joins: an expression ends before it.
  id parsePrioritizedExpressionWithTermUnit_reservedWords(KSString* unit, BOOL reservedWords) {
    return ks::send<id>(this, ks::sel<"parsePrioritizedExpressionWithTermUnit:reservedWords:">(), unit,
                        reservedWords);
  }
  id finishExpressionWithTermUnit_reservedWords_term_forPriorityGreaterThanPriority(KSString* unit,
                                                                                    BOOL reservedWords, id term,
                                                                                    uint32_t priority) {
    return ks::send<id>(this, ks::sel<"finishExpressionWithTermUnit:reservedWords:term:forPriorityGreaterThanPriority:">(),
                        unit, reservedWords, term, priority);
  }
  // The unit's value; range gets the characters it covered, from right
  // after the previous token to the end of its last token.
  id parseUnit_sourceRange(KSString* unit, KSRange* range) {
    return ks::send<id>(this, ks::sel<"parseUnit:sourceRange:">(), unit, range);
  }
};

namespace lx {
inline id answerMade(LXSParser* parser, id made) {
  id waiting = parser->handedOver_;
  parser->handedOver_ = made;
  if (__builtin_expect(waiting != nullptr, 0)) autoreleaseAnswer(waiting);
  return made;
}

inline id takeAnswer(LXSParser* parser, id answer) {
  if (answer && answer == parser->handedOver_) {
    parser->handedOver_ = nullptr;
    return answer;
  }
  return retainAnswer(answer);
}

inline IMP ownSend(LXSParser* self, OwnSend which) {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  const OwnSends& own = self->ownSends_;
  if (__builtin_expect(own.generation == now + 1 && own.cls == self->isa, 1))
    if (IMP imp = own.imps[which]) return imp;
  return lookOwnSendUp(self, now, which);
}

// Whether the kept sends are those of the parser's class at the dispatch
// generation now, so that what was found with them still holds.
inline bool ownSendsCurrent(LXSParser* self) {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  return self->ownSends_.generation == now + 1 && self->ownSends_.cls == self->isa;
}

// Whether the parser's class peeks at tokens as the class above LXSParser
// does (OwnSends::baseTokens), as of now.
inline bool peeksBaseTokens(LXSParser* self) {
  IMP peek = ownSend(self, kPeekTokenWithMask);
  uint8_t known = self->ownSends_.baseTokens;
  return known ? known == 1 : findBaseTokens(self, peek);
}

template <class R, OwnSend Which, ks::FixedString Name, class... A>
inline R sendOwn(LXSParser* self, A... args) {
  return reinterpret_cast<R (*)(id, SEL, A...)>(ownSend(self, Which))(self, ks::sel<Name>(), args...);
}

// The parse operations' sends to the parser itself, as the faces' sends of
// the same names answer.
namespace own {
inline uint32_t peekTokenType(LXSParser* p) { return sendOwn<uint32_t, kPeekTokenType, "peekTokenType">(p); }
inline KSString* peekTokenWithMask(LXSParser* p, uint32_t mask) {
  return sendOwn<KSString*, kPeekTokenWithMask, "peekTokenWithMask:">(p, mask);
}
inline KSString* parseTokenEqualTo_mask(LXSParser* p, KSString* text, uint32_t mask) {
  return sendOwn<KSString*, kParseTokenEqualToMask, "parseTokenEqualTo:mask:">(p, text, mask);
}
inline KSString* parseSeparatorEqualTo(LXSParser* p, KSString* separator) {
  return sendOwn<KSString*, kParseSeparatorEqualTo, "parseSeparatorEqualTo:">(p, separator);
}
inline KSString* expectSeparatorEqualTo(LXSParser* p, KSString* separator) {
  return sendOwn<KSString*, kExpectSeparatorEqualTo, "expectSeparatorEqualTo:">(p, separator);
}
inline id parse(LXSParser* p, KSString* unit) { return sendOwn<id, kParse, "parse:">(p, unit); }
inline id expect(LXSParser* p, KSString* unit) { return sendOwn<id, kExpect, "expect:">(p, unit); }
inline KSString* peekNonReservedWord(LXSParser* p) {
  return sendOwn<KSString*, kPeekNonReservedWord, "peekNonReservedWord">(p);
}
inline KSString* parseNonReservedWord(LXSParser* p) {
  return sendOwn<KSString*, kParseNonReservedWord, "parseNonReservedWord">(p);
}
inline KSString* expectNonReservedWord(LXSParser* p) {
  return sendOwn<KSString*, kExpectNonReservedWord, "expectNonReservedWord">(p);
}
inline KSString* parseReservedWordEqualTo(LXSParser* p, KSString* word) {
  return sendOwn<KSString*, kParseReservedWordEqualTo, "parseReservedWordEqualTo:">(p, word);
}
inline uint32_t priorityForOperator(LXSParser* p, KSString* text) {
  return sendOwn<uint32_t, kPriorityForOperator, "priorityForOperator:">(p, text);
}
inline id finishExpressionWithTermUnit_reservedWords_term_forPriorityGreaterThanPriority(LXSParser* p, KSString* unit,
                                                                                       BOOL reservedWords, id term,
                                                                                       uint32_t priority) {
  return sendOwn<id, kFinishExpression, "finishExpressionWithTermUnit:reservedWords:term:forPriorityGreaterThanPriority:">(
      p, unit, reservedWords, term, priority);
}
inline KSString* parseTokenWithMask(LXSParser* p, uint32_t mask) {
  return sendOwn<KSString*, kParseTokenWithMask, "parseTokenWithMask:">(p, mask);
}
// VLParser's.
inline KSString* parseUnaryOperator(LXSParser* p) {
  return sendOwn<KSString*, kParseUnaryOperator, "parseUnaryOperator">(p);
}
inline KSString* currentClassName(LXSParser* p) {
  return sendOwn<KSString*, kCurrentClassName, "currentClassName">(p);
}
inline KSZone* zone(LXSParser* p) { return sendOwn<KSZone*, kZone, "zone">(p); }
inline id parseUnit_sourceRange(LXSParser* p, KSString* unit, KSRange* range) {
  return sendOwn<id, kParseUnit, "parseUnit:sourceRange:">(p, unit, range);
}
// VLParser's.
inline id parseTypeCast(LXSParser* p) { return sendOwn<id, kParseTypeCast, "parseTypeCast">(p); }
inline KSString* peekReservedWord(LXSParser* p) {
  return sendOwn<KSString*, kPeekReservedWord, "peekReservedWord">(p);
}
inline id expressionForBinaryOperation_operand1_operand2(LXSParser* p, KSString* op, id operand1, id operand2) {
  return sendOwn<id, kExpressionForBinaryOperation, "expressionForBinaryOperation:operand1:operand2:">(p, op, operand1,
                                                                                                      operand2);
}
inline id parsePrioritizedExpressionWithTermUnit_reservedWords(LXSParser* p, KSString* unit, BOOL reservedWords) {
  return sendOwn<id, kParsePrioritizedExpression, "parsePrioritizedExpressionWithTermUnit:reservedWords:">(
      p, unit, reservedWords);
}
// VLParser's.
inline id parseTermCanBeLeftSide(LXSParser* p, BOOL* canBeLeftSide) {
  return sendOwn<id, kParseTermCanBeLeftSide, "parseTermCanBeLeftSide:">(p, canBeLeftSide);
}
}  // namespace own
}  // namespace lx
