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
// A block being parsed. Its declarations go into the parser's one table of
// variable types, and what each replaced (the type it hid, or none) is
// noted, to be put back when the block ends: no table is copied per block.
// Once the table is handed out to be changed from outside, the block works
// on a copy instead, and the table around is put back whole.
// The name of each entry is not retained: it stays a key of the table
// from its entry until the block puts the entry back (the table it went
// into is the one the block restores, kept as saved should the block go
// over to a copy), and removing the key releases it only after the
// look-up. A block declares a few names, so the entries wait in the
// block's own room before any go to the heap.
class ReplacedTypes {
 public:
  struct Entry {
    KSString* name;  // a key of the table, not retained
    id type;         // retained; nil for none
  };
  void push(KSString* name, id type) {
    if (count_ < kLocal) {
      local_[count_++] = {name, type};
      return;
    }
    if (more_.empty()) more_.assign(local_, local_ + kLocal);
    more_.push_back({name, type});
    count_++;
  }
  Entry* begin() { return count_ <= kLocal ? local_ : more_.data(); }
  Entry* end() { return begin() + count_; }
  void clear() {
    count_ = 0;
    more_.clear();
  }

 private:
  static constexpr uint32_t kLocal = 4;
  Entry local_[kLocal];
  std::vector<Entry> more_;
  uint32_t count_ = 0;
};

struct BlockVariableTypes {
  BlockVariableTypes* outer;
  KSMutableDictionary* saved = nullptr;  // the table around, while the block works on a copy
  bool madeTable = false;                // the table was made inside the block
  ReplacedTypes replaced;                // oldest first
};
// The parser's table of variable types for a change from outside the
// block mechanism: made when there is none, and the innermost block's own
// copy while a block is parsed.
KSMutableDictionary* writableVariableTypes(LXSParser* parser);
// Declares name with type in the innermost block (or for the whole parse).
void enterVariableType(LXSParser* parser, KSString* name, id type);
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
