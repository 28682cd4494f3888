// The methods of LXSParser. Colour ranges are recorded as words are
// consumed; the operator table is built once per parser. Every parse error,
// the grammar engine's included, goes out through parseError:, which names
// the line and position (both from 1 and 0 as the base parser counts them)
// and the next token.
#include "lexorin/LXSParser.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSStringArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSString.h"
#include "lexorin/ColoredRanges.h"

// Words by their UTF-8 bytes, each with a number: the reserved words
// (numbered 1) and the operators (by priority). A word token's string
// keeps its bytes in place, so testing it is a probe or two of an
// open-addressed table rather than a pass over a list or a hash of the
// string object; every word peeked at and every token after a term is
// tested, so the hash is a short byte loop and the table's size a power of
// two, with no general hash set's hashing and division.
struct LXSByteTable {
  std::vector<std::string> words;
  std::vector<uint32_t> values;
  std::vector<int32_t> slots;  // an index into words, or -1; empty until seal
  // Most words tested are in no table, and the bytes they start and end
  // with and their length tell most of them apart without the hash: a bit
  // per such key of the words. Only while every word is ASCII, as no
  // string with another character can equal one; otherwise all may hold.
  uint64_t keys[32];
  bool keyed = false;
  // The last pending word asked about and where its token starts, with the
  // answer (LXSParser.cpp's pendingWordIsReserved); none after clear.
  const void* askedWord = nullptr;
  uint32_t askedAt = 0;
  bool askedAnswer = false;
  // The answers for the pending words asked about while the parser's class
  // runs the base parser's own token peek, by the word's address: the
  // parser's token strings keep their addresses and bytes until a new text
  // drops them, and a word that comes back in one text comes back as the
  // same string, so it is asked about once. None after forgetAsked. The
  // reserved words' table keeps whether a word is reserved, the operators'
  // an operator's priority.
  struct Asked {
    const void* word;
    uint32_t answer;
  };
  static constexpr uint32_t kAskedSlots = 64;
  Asked asked[kAskedSlots] = {};

  void forgetAsked() {
    askedWord = nullptr;
    for (Asked& a : asked) a.word = nullptr;
  }

  static uint32_t hash(std::string_view text) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
  }
  void clear() {
    words.clear();
    values.clear();
    slots.clear();
    keyed = false;
    forgetAsked();
  }
  static uint32_t key(std::string_view text) {
    return (uint8_t(text.front()) * 131u + uint8_t(text.back()) * 7u + uint32_t(text.size())) & 2047u;
  }
  // Whether text, in its own 8-bit encoding, may be one of the words: false
  // only where it is none.
  bool mayHold(std::string_view text) const {
    if (!keyed || text.empty()) return true;
    uint32_t k = key(text);
    return (keys[k >> 6] >> (k & 63)) & 1u;
  }
  void add(std::string_view word, uint32_t value) {
    words.emplace_back(word);
    values.push_back(value);
  }
  // Lays the table out for the words added, at most half full.
  void seal() {
    size_t size = 8;
    while (size < 2 * words.size()) size *= 2;
    slots.assign(size, -1);
    for (size_t w = 0; w < words.size(); w++) {
      size_t i = hash(words[w]) & (size - 1);
      while (slots[i] >= 0) i = (i + 1) & (size - 1);
      slots[i] = static_cast<int32_t>(w);
    }
    keyed = true;
    for (uint64_t& bits : keys) bits = 0;
    for (const std::string& word : words) {
      bool ascii = !word.empty();
      for (char c : word) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
      if (!ascii) {
        keyed = false;
        break;
      }
      uint32_t k = key(word);
      keys[k >> 6] |= uint64_t(1) << (k & 63);
    }
  }
  // The number of the word, or 0 when it is not in the table.
  uint32_t find(std::string_view text) const { return findFrom(hash(text), text); }
  // The same for a word whose bytes stand for ASCII characters alone; false
  // for another, which the table is not asked about. The bytes are tested
  // in the pass that hashes them: every word peeked at comes here.
  bool findIfASCII(std::string_view text, uint32_t* value) const {
    uint32_t h = 2166136261u;
    uint8_t any = 0;
    for (char c : text) {
      any |= static_cast<uint8_t>(c);
      h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    if (any >= 0x80) return false;
    *value = findFrom(h, text);
    return true;
  }
  uint32_t findFrom(uint32_t h, std::string_view text) const {
    if (slots.empty()) return 0;
    size_t mask = slots.size() - 1;
    for (size_t i = h & mask; slots[i] >= 0; i = (i + 1) & mask)
      if (same(words[size_t(slots[i])], text)) return values[size_t(slots[i])];
    return 0;
  }
  // Words are a few bytes long: compared in place, where a call to memcmp
  // would cost more than the compare.
  static bool same(const std::string& word, std::string_view text) {
    if (word.size() != text.size()) return false;
    for (size_t k = 0; k < text.size(); k++)
      if (word[k] != text[k]) return false;
    return true;
  }
};

// Most parses never ask for their colour ranges, and building the partition
// word by word splits its last range and regrows two arrays that reach
// hundreds of kilobytes for a long script, which cost more than the rest of
// taking a word. So the words wait here, in order, until colorRanges is
// first asked for; from then on they go straight into the partition. The
// colours are the parser's own, retained by it: a colour setter builds the
// partition before it lets go of the old colour.
struct LXSPendingColors {
  struct Word {
    KSRange range;
    id color;
  };
  // Blocks of 4 KB, never one large one: taking a word stores it at next
  // until the block is full, and a text's words take a few dozen blocks.
  static constexpr size_t kBlockWords = 256;
  std::vector<std::unique_ptr<Word[]>> blocks;
  size_t filled = 0;  // the blocks before the one next points into
  Word* next = nullptr;
  Word* end = nullptr;

  bool empty() const { return !next || (filled == 0 && next == blocks.front().get()); }
  // The next word's place, in a new block when the one in use is full.
  [[gnu::noinline]] void grow() {
    if (next) filled++;
    if (filled == blocks.size()) blocks.emplace_back(new Word[kBlockWords]);
    next = blocks[filled].get();
    end = next + kBlockWords;
  }
  template <class Each>
  void each(Each each) const {
    if (!next) return;
    for (size_t b = 0; b <= filled; b++) {
      const Word* first = blocks[b].get();
      const Word* last = b < filled ? first + kBlockWords : next;
      for (const Word* word = first; word != last; ++word) each(*word);
    }
  }
  // Forgets the words; the first block stays for the next text's.
  void clear() {
    if (blocks.size() > 1) blocks.resize(1);
    filled = 0;
    next = blocks.empty() ? nullptr : blocks.front().get();
    end = next ? next + kBlockWords : nullptr;
  }
};

// The bytes of a word or an operator asked about, or of a name declared:
// the parser's token strings keep them inline and the constants (the names
// every method body declares) in place, read here without a call; any
// other string as storedBytes reads it.
namespace {
bool tokenBytes(KSString* text, const char** bytes, uint32_t* count) {
  if (text->isa == &KSInlineCString::_obrt_class) {
    auto* inlined = static_cast<KSInlineCString*>(text);
    *bytes = inlined->inlineBytes();
    *count = inlined->inlineLength();
    return true;
  }
  if (text->isa == &KSConstantString::_obrt_class) {
    auto* constant = static_cast<KSSimpleCString*>(text);
    *bytes = constant->bytes;
    *count = constant->numBytes;
    return true;
  }
  return ks::storedBytes(text, bytes, count);
}
}  // namespace

namespace {

using ks::sel;

constexpr uint32_t kWordMask = KSUnquotedStringToken;
constexpr uint32_t kSeparatorMask = KSSeparatorToken;
constexpr uint32_t kAnyTokenMask = 0xFFFFFFFFu;

// Read by parsers on any thread, set once at start-up.
std::atomic<char> TheLenientFlag{0};
// parseError: nests when the next token it reads cannot be scanned; the
// inner one reports in the base form and the outer one goes on without
// the token.
thread_local uint32_t ReportDepth = 0;

BOOL isLenient(Class, SEL) { return TheLenientFlag.load(std::memory_order_relaxed) ? YES : NO; }
void setLenient(Class, SEL, char lenient) { TheLenientFlag.store(lenient, std::memory_order_relaxed); }

void dealloc(LXSParser* self, SEL) {
  KSAutorelease(self->handedOver_);
  KSRelease(self->source_);
  KSRelease(self->reservedColor_);
  KSRelease(self->nonReservedColor_);
  KSRelease(self->commentColor_);
  KSRelease(self->varTypes);
  KSRelease(self->colorRanges_);
  KSRelease(self->reservedWords_);
  if (self->operators) KSFreeMapTable(self->operators);
  KSRelease(self->principalClassName_);
  KSRelease(self->principalSuperClassName_);
  KSRelease(self->currentClassName_);
  KSRelease(self->currentSuperClassName_);
  KSRelease(self->currentCategoryName_);
  delete self->reservedWordSet_;
  delete self->operatorTable_;
  delete self->pendingColors_;
  ks::sendSuper<void>(&LXSParser::_obrt_class, self, sel<"dealloc">());
}

// ---- Accessors

template <auto Field>
id getter(LXSParser* self, SEL) {
  return self->*Field;
}
template <auto Field>
void copyingSetter(LXSParser* self, SEL, KSString* value) {
  KSAutorelease(self->*Field);
  self->*Field = value ? ks::as<KSString>(value->copyWithZone(lx::own::zone(self))) : nullptr;
}

void setSource(LXSParser* self, SEL, LXSSource* value) {
  KSAutorelease(self->source_);
  self->source_ = KSRetain(value);
}
LXSSource* source(LXSParser* self, SEL) { return self->source_; }
KSStringArray* reservedWords(LXSParser* self, SEL) { return self->reservedWords_; }
// The caller may change what it gets, so it gets the block's own table.
KSMutableDictionary* variableTypes(LXSParser* self, SEL) {
  bool declared = false;
  for (lx::BlockVariableTypes* block = self->blockTypes_; block && !declared; block = block->outer)
    declared = !block->declared.empty();
  return self->varTypes || declared ? lx::writableVariableTypes(self) : nullptr;
}
uint32_t lineInError(LXSParser* self, SEL) { return self->_inputLine; }

ColoredRanges* colorRanges(LXSParser* self, SEL) {
  if (!self->colorRanges_) self->colorRanges_ = ColoredRanges::class_()->allocWithZone(lx::own::zone(self))->init();
  if (LXSPendingColors* pending = self->pendingColors_) {
    pending->each([&](const LXSPendingColors::Word& word) { self->colorRanges_->addRange_color(word.range, word.color); });
    pending->clear();
  }
  return self->colorRanges_;
}

[[gnu::noinline]] void recordColorOtherwise(LXSParser* self, KSRange range, id color) {
  if (self->colorRanges_) {
    self->colorRanges_->addRange_color(range, color);
    return;
  }
  if (!self->pendingColors_) self->pendingColors_ = new LXSPendingColors;
  LXSPendingColors* pending = self->pendingColors_;
  if (pending->next == pending->end) pending->grow();
  *pending->next++ = {range, color};
}

// Every word taken comes here: the usual one waits in the block in use.
inline void recordColor(LXSParser* self, KSRange range, id color) {
  LXSPendingColors* pending = self->pendingColors_;
  if (!self->colorRanges_ && pending && pending->next != pending->end) {
    *pending->next++ = {range, color};
    return;
  }
  recordColorOtherwise(self, range, color);
}

template <auto Field>
void colorSetter(LXSParser* self, SEL, id value) {
  if (self->pendingColors_ && !self->pendingColors_->empty()) self->colorRanges();
  KSAutorelease(self->*Field);
  self->*Field = KSRetain(value);
}

// ---- Text and tokens

void nextToken(LXSParser* self, SEL) {
  self->lastTokenEnd = self->_inputPos;
  ks::sendSuper<void>(&LXSParser::_obrt_class, self, sel<"nextToken">());
}

void setString(LXSParser* self, SEL, KSString* text) {
  ks::sendSuper<void>(&LXSParser::_obrt_class, self, sel<"setString:">(), text);
  self->lastTokenEnd = 0;
  if (self->reservedWordSet_) self->reservedWordSet_->forgetAsked();
  if (self->operatorTable_) self->operatorTable_->forgetAsked();
  KSRelease(self->colorRanges_);
  self->colorRanges_ = nullptr;
  if (self->pendingColors_) self->pendingColors_->clear();
}

void setVariableTypes(LXSParser* self, SEL, KSDictionary* types) {
  KSMutableDictionary* table = lx::writableVariableTypes(self);
  if (types) table->addEntriesFromDictionary(types);
}

void setReservedWords(LXSParser* self, SEL, KSString* text) {
  KSRelease(self->reservedWords_);
  self->reservedWords_ =
      KSStringArray::class_()->allocWithZone(lx::own::zone(self))->initWithComponents_separatedByString(text, ks::str<" ">());
  if (!self->reservedWordSet_) self->reservedWordSet_ = new LXSByteTable;
  self->reservedWordSet_->clear();
  ks::stringarray::eachString(self->reservedWords_, [&](const char* word, uint32_t length, uint32_t) {
    self->reservedWordSet_->add(std::string_view(word, length), 1);
    return true;
  });
  self->reservedWordSet_->seal();
}

bool isASCII(const char* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

bool isReserved(LXSParser* self, KSString* word) {
  if (!word || !self->reservedWords_) return false;
  // ASCII bytes read the same in the strings' own 8-bit encoding and in
  // UTF-8; any other word is looked for in the list itself.
  const char* bytes;
  uint32_t count, value;
  if (tokenBytes(word, &bytes, &count)) {
    std::string_view text(bytes, count);
    if (!self->reservedWordSet_->mayHold(text)) return false;
    if (self->reservedWordSet_->findIfASCII(text, &value)) return value != 0;
  }
  return self->reservedWords_->containsObject(word);
}

// The pending token's place in the input, read before it is consumed.
KSRange pendingTokenRange(LXSParser* self) {
  uint32_t start = self->_tokenInputPos != ks::parser::kTokenInBuffer ? self->_tokenInputPos
                                                                       : self->_inputPos - self->_tokenCount;
  return KSMakeRange(start, self->_tokenCount);
}

// Scans the next token unless it is scanned already, where it is read in
// place as the grammar engine reads it: a unit's source range and a word's
// colour range start at the token.
void scanPendingToken(LXSParser* self) {
  if (!self->_tokenBufferReady) lx::own::peekTokenType(self);
}

KSString* consumeWord(LXSParser* self, KSString* word, id color) {
  scanPendingToken(self);
  KSRange range = pendingTokenRange(self);
  KSString* taken = lx::own::parseTokenEqualTo_mask(self, word, kWordMask);
  if (taken) recordColor(self, range, color);
  return taken;
}

// Whether the pending token's word is reserved. A word token is asked
// about two or three times before it is taken (as a type, a term, a name),
// so the last answer is kept with the word and where its token starts: in
// one text the same place holds the same word, and a word the parser's
// tokens hold keeps its address until a new text drops them. While the
// words are the base parser's own tokens, the answer is kept for the word
// wherever it comes back (LXSByteTable::asked). A new text or a new list of
// words asks again.
[[gnu::noinline]] bool pendingWordIsReservedAsked(LXSParser* self, KSString* word) {
  LXSByteTable* table = self->reservedWordSet_;
  if (!word || !table || !self->_tokenBufferReady) return isReserved(self, word);
  if (lx::peeksBaseTokens(self)) {
    LXSByteTable::Asked& slot = table->asked[(reinterpret_cast<uintptr_t>(word) >> 4) & (LXSByteTable::kAskedSlots - 1)];
    if (slot.word == word) return slot.answer != 0;
    bool reserved = isReserved(self, word);
    slot = {word, reserved ? 1u : 0u};
    return reserved;
  }
  uint32_t at = pendingTokenRange(self).location;
  if (table->askedWord == word && table->askedAt == at) return table->askedAnswer;
  bool reserved = isReserved(self, word);
  table->askedWord = word;
  table->askedAt = at;
  table->askedAnswer = reserved;
  return reserved;
}

// Every word peeked at is asked about, nearly always one whose answer is
// kept: that answer is read here, anything else asked out of line.
inline bool pendingWordIsReserved(LXSParser* self, KSString* word) {
  LXSByteTable* table = self->reservedWordSet_;
  if (word && table && self->_tokenBufferReady && self->ownSends_.baseTokens == 1 && lx::ownSendsCurrent(self)) {
    const LXSByteTable::Asked& slot =
        table->asked[(reinterpret_cast<uintptr_t>(word) >> 4) & (LXSByteTable::kAskedSlots - 1)];
    if (slot.word == word) return slot.answer != 0;
  }
  return pendingWordIsReservedAsked(self, word);
}

KSString* peekReservedWord(LXSParser* self, SEL) {
  KSString* word = lx::own::peekTokenWithMask(self, kWordMask);
  return pendingWordIsReserved(self, word) ? word : nullptr;
}

KSString* parseReservedWordEqualTo(LXSParser* self, SEL, KSString* word) {
  return consumeWord(self, word, self->reservedColor_);
}

KSString* expectReservedWordEqualTo(LXSParser* self, SEL, KSString* word) {
  KSString* taken = lx::own::parseReservedWordEqualTo(self, word);
  if (!taken) self->parseError(ks::str<"Expecting  reserved word %@">(), word);
  return taken;
}

KSString* peekNonReservedWord(LXSParser* self, SEL) {
  KSString* word = lx::own::peekTokenWithMask(self, kWordMask);
  return word && !pendingWordIsReserved(self, word) ? word : nullptr;
}

KSString* parseNonReservedWord(LXSParser* self, SEL) {
  KSString* word = lx::own::peekNonReservedWord(self);
  return word ? consumeWord(self, word, self->nonReservedColor_) : nullptr;
}

KSString* expectNonReservedWord(LXSParser* self, SEL) {
  KSString* taken = lx::own::parseNonReservedWord(self);
  if (taken) return taken;
  if (KSString* reserved = self->peekReservedWord())
    self->parseError(ks::str<"Expecting a non-reserved name ('%@' is a reserved word)">(), reserved);
  self->parseError(ks::str<"Expecting a non-reserved name">());
}

// ---- Operators and precedence climbing

void setPrioritizedOperators(LXSParser* self, SEL, KSArray* levels) {
  uint32_t count = levels ? levels->count() : 0;
  self->highestPriority = count;
  if (self->operators)
    KSResetMapTable(self->operators);
  else
    self->operators = KSCreateMapTableWithZone(KSObjectMapKeyCallBacks, KSIntMapValueCallBacks, count + 1, lx::own::zone(self));
  if (!self->operatorTable_) self->operatorTable_ = new LXSByteTable;
  self->operatorTable_->clear();
  bool allASCII = true;
  for (uint32_t level = 0; level < count; level++) {
    KSArray* texts = ks::as<KSString>(levels->objectAtIndex(level))->componentsSeparatedByString(ks::str<" ">());
    for (uint32_t i = 0, n = texts->count(); i < n; i++) {
      auto* text = ks::as<KSString>(texts->objectAtIndex(i));
      KSMapInsertKnownAbsent(self->operators, text, ks::pointerFromBits(level + 1));
      const char* bytes;
      uint32_t length;
      if (ks::storedBytes(text, &bytes, &length) && isASCII(bytes, length))
        self->operatorTable_->add(std::string_view(bytes, length), level + 1);
      else
        allASCII = false;
    }
  }
  // An operator the bytes cannot stand for is found in the map alone.
  if (allASCII)
    self->operatorTable_->seal();
  else
    self->operatorTable_->clear();
}

uint32_t priorityForOperator(LXSParser* self, SEL, KSString* text) { return lx::operatorPriority(self, text); }

}  // namespace

uint32_t lx::operatorPriority(LXSParser* self, KSString* text) {
  if (!self->operators || !text) return 0;
  const char* bytes;
  uint32_t count, value;
  if (!self->operatorTable_->slots.empty() && tokenBytes(text, &bytes, &count)) {
    std::string_view operatorText(bytes, count);
    if (!self->operatorTable_->mayHold(operatorText)) return 0;
    if (self->operatorTable_->findIfASCII(operatorText, &value)) return value;
  }
  return uint32_t(ks::pointerBits(KSMapGet(self->operators, text)));
}

IMP lx::lookOwnSendUp(LXSParser* parser, uint32_t now, OwnSend which) {
  static const char* const names[kOwnSendCount] = {
      "peekTokenType",          "peekTokenWithMask:",    "parseTokenEqualTo:mask:", "parseSeparatorEqualTo:",
      "expectSeparatorEqualTo:", "parse:",                "expect:",                 "peekNonReservedWord",
      "parseNonReservedWord",   "expectNonReservedWord", "parseReservedWordEqualTo:", "priorityForOperator:",
      "finishExpressionWithTermUnit:reservedWords:term:forPriorityGreaterThanPriority:",
      "parseTokenWithMask:",    "parseUnaryOperator",    "currentClassName",        "zone",
      "parseUnit:sourceRange:", "parseTypeCast",         "peekReservedWord",
      "expressionForBinaryOperation:operand1:operand2:",    "parsePrioritizedExpressionWithTermUnit:reservedWords:",
      "parseTermCanBeLeftSide:"};
  OwnSends& own = parser->ownSends_;
  Class cls = parser->isa;
  if (own.generation != now + 1 || own.cls != cls) {
    for (IMP& imp : own.imps) imp = nullptr;
    own.baseTokens = 0;
    own.textPriorities = 0;
    // The answers kept came from the method this class ran before.
    if (parser->operatorTable_) parser->operatorTable_->forgetAsked();
    own.cls = cls;
    own.generation = now + 1;
  }
  own.imps[which] = class_lookupMethod(cls, sel_registerName(names[which]));
  return own.imps[which];
}

bool lx::findBaseTokens(LXSParser* parser, IMP peek) {
  bool base = peek == class_lookupMethod(LXSParser::_obrt_class.super_class, sel<"peekTokenWithMask:">());
  parser->ownSends_.baseTokens = base ? 1 : 2;
  return base;
}

bool lx::runsOwnOperatorPriority(Class cls) {
  return cls && class_lookupMethod(cls, sel<"priorityForOperator:">()) == reinterpret_cast<IMP>(&priorityForOperator);
}

namespace {

// The priority of the operator the parser peeked at, op (or null). A term
// is followed by a peek and a priority asked two or three times over, so
// while op is one of the base parser's own token strings and the class's
// priority method answers from the text alone, the answer is kept for the
// string as the reserved words' are (LXSByteTable::asked): a new text, new
// levels, or another class or dispatch generation asks again.
[[gnu::noinline]] uint32_t peekedOperatorPriorityAsked(LXSParser* self, KSString* op) {
  LXSByteTable* table = self->operatorTable_;
  if (!op || !table || !self->_tokenBufferReady || !lx::peeksBaseTokens(self))
    return lx::own::priorityForOperator(self, op);
  uint8_t& byText = self->ownSends_.textPriorities;
  if (!byText) byText = lx::answersPriorityByText(self->isa) ? 1 : 2;
  if (byText != 1) return lx::own::priorityForOperator(self, op);
  LXSByteTable::Asked& slot = table->asked[(reinterpret_cast<uintptr_t>(op) >> 4) & (LXSByteTable::kAskedSlots - 1)];
  if (slot.word == op) return slot.answer;
  uint32_t priority = lx::own::priorityForOperator(self, op);
  slot = {op, priority};
  return priority;
}

// Asked two or three times after every term, nearly always for an operator
// whose priority is kept: that answer is read here, anything else asked out
// of line.
inline uint32_t peekedOperatorPriority(LXSParser* self, KSString* op) {
  LXSByteTable* table = self->operatorTable_;
  const lx::OwnSends& own = self->ownSends_;
  if (table && self->_tokenBufferReady && own.baseTokens == 1 && own.textPriorities == 1 && lx::ownSendsCurrent(self)) {
    // No text is no operator for a method that answers from the text.
    if (!op) return 0;
    const LXSByteTable::Asked& slot =
        table->asked[(reinterpret_cast<uintptr_t>(op) >> 4) & (LXSByteTable::kAskedSlots - 1)];
    if (slot.word == op) return slot.answer;
  }
  return peekedOperatorPriorityAsked(self, op);
}

id noBinaryNode(LXSParser*, SEL, KSString*, id, id) { return nullptr; }

// A term or node the precedence climbing holds (+1) while it joins it to
// the next, let go as it ends, raised out of or not.
class HeldTerm {
 public:
  explicit HeldTerm(id held) : held_(held) {}
  ~HeldTerm() { KSRelease(held_); }
  HeldTerm(const HeldTerm&) = delete;
  HeldTerm& operator=(const HeldTerm&) = delete;

  id get() const { return held_; }
  // An answer got from a parse operation in place of the one held, unless
  // it is the one held.
  void takeInstead(LXSParser* parser, id answer) {
    if (answer == held_) return;
    id old = held_;
    held_ = lx::takeAnswer(parser, answer);
    KSRelease(old);
  }
  id give() {
    id held = held_;
    held_ = nullptr;
    return held;
  }

 private:
  id held_;
};

// term is the caller's; the answer is term itself or the node joined last.
id finishExpression(LXSParser* self, SEL, KSString* unit, BOOL reservedWords, id term, uint32_t threshold) {
  HeldTerm joined(nullptr);
  id current = term;
  for (;;) {
    KSString* op = lx::own::peekTokenWithMask(self, reservedWords ? kSeparatorMask | kWordMask : kSeparatorMask);
    if (!op) break;
    uint32_t priority = peekedOperatorPriority(self, op);
    if (priority <= threshold) break;
    if (!lx::own::parseSeparatorEqualTo(self, op)) {
      if (reservedWords)
        self->expectReservedWordEqualTo(op);
      else
        self->parseError(ks::str<"Expecting: '%@'">(), op);
    }
    HeldTerm right(lx::takeAnswer(self, lx::own::expect(self, unit)));
    right.takeInstead(self, lx::own::finishExpressionWithTermUnit_reservedWords_term_forPriorityGreaterThanPriority(self, 
                                unit, reservedWords, right.get(), priority));
    joined.takeInstead(self, lx::own::expressionForBinaryOperation_operand1_operand2(self, op, current, right.get()));
    current = joined.get();
  }
  return current == term ? term : lx::answerMade(self, joined.give());
}

id parsePrioritizedExpression(LXSParser* self, SEL, KSString* unit, BOOL reservedWords) {
  HeldTerm term(lx::takeAnswer(self, lx::own::parse(self, unit)));
  if (!term.get()) return nullptr;
  // A step whose threshold is not below the next operator's priority
  // changes nothing, so the thresholds go straight to the one below it.
  uint32_t mask = reservedWords ? kSeparatorMask | kWordMask : kSeparatorMask;
  for (uint32_t threshold = self->highestPriority; threshold-- > 1;) {
    uint32_t next = peekedOperatorPriority(self, lx::own::peekTokenWithMask(self, mask));
    if (next <= 1) break;
    if (next - 1 < threshold) threshold = next - 1;
    term.takeInstead(self, lx::own::finishExpressionWithTermUnit_reservedWords_term_forPriorityGreaterThanPriority(self, 
                               unit, reservedWords, term.get(), threshold));
  }
  return lx::answerMade(self, term.give());
}

id parseUnit(LXSParser* self, SEL, KSString* unit, KSRange* range) {
  scanPendingToken(self);
  range->location = self->lastTokenEnd;
  id value = lx::own::parse(self, unit);
  if (!value) return nullptr;
  scanPendingToken(self);
  range->length = self->lastTokenEnd - range->location;
  return value;
}

// ---- Errors

KSString* nextTokenText(LXSParser* self) {
  KSString* text = ks::str<"">();
  KS_DURING
    if (lx::own::peekTokenType(self) != KSEndOfInputToken) text = lx::own::peekTokenWithMask(self, kAnyTokenMask);
  KS_HANDLER
    text = ks::str<"">();
  KS_ENDHANDLER
  return text ? text : ks::str<"">();
}

void parseError(LXSParser* self, SEL cmd, KSString* format, KSArgList arguments) {
  if (ReportDepth > 0) ks::sendSuper<void>(&LXSParser::_obrt_class, self, cmd, format, arguments);
  KSString* message = KSString::class_()->alloc()->initWithFormat_arguments(format, arguments)->autorelease();
  ReportDepth++;
  KSString* next = nextTokenText(self);
  ReportDepth--;
  int line = int(self->_inputLine), position = int(self->_inputPos);
  KSDictionary* where = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSNumber::class_()->numberWithInt(line), ks::str<"line">(), KSNumber::class_()->numberWithInt(position),
      ks::str<"pos">());
  KSString* reason =
      ks::format("%@.\nParse error at line %d (position %d).\nNext token is '%@'", message, line, position, next);
  KSException::class_()->exceptionWithName_reason_userInfo(KSParseErrorException, reason, where)->raise();
  __builtin_unreachable();
}

}  // namespace

namespace {

// Whether a block reads its own entries rather than a copy of the table:
// none of the blocks from it out has gone over to a copy.
bool declaresInPlace(lx::BlockVariableTypes* block) {
  for (; block; block = block->outer)
    if (block->copied) return false;
  return true;
}

bool sameName(const lx::DeclaredType& entry, KSString* name, const char* bytes, uint32_t length) {
  if (entry.name == name) return true;
  if (entry.bytes && bytes) {
    if (entry.length != length) return false;
    for (uint32_t k = 0; k < length; k++)
      if (entry.bytes[k] != bytes[k]) return false;
    return true;
  }
  return entry.name->isEqualToString(name);
}

// The parser's token strings and the constants are immutable by their
// class, and nearly every name declared is one: only another string is
// asked whether it is mutable.
bool mayBeMutable(KSString* name) {
  Class cls = name->isa;
  if (cls == &KSInlineCString::_obrt_class || cls == &KSConstantString::_obrt_class) return false;
  return ks::rootFace(name)->isKindOfClass(KSMutableString::class_());
}

void forgetEntries(lx::BlockVariableTypes* block) {
  for (lx::DeclaredType& entry : block->declared) KSRelease(entry.type);
  block->declared.clear();
  for (lx::ReplacedType& entry : block->replaced) KSRelease(entry.type);
  block->replaced.clear();
}

}  // namespace

void lx::autoreleaseAnswer(id answer) { KSAutorelease(answer); }

id lx::retainAnswer(id answer) { return KSRetain(answer); }

KSMutableDictionary* lx::writableVariableTypes(LXSParser* parser) {
  lx::BlockVariableTypes* block = parser->blockTypes_;
  if (!block || block->copied) {
    if (!parser->varTypes) parser->varTypes = KSMutableDictionary::class_()->allocWithZone(parser->zone())->init();
    return parser->varTypes;
  }
  // The copy holds what the blocks declared, outermost first, over the
  // table around; blocks inside a copy declared nothing in place.
  KSMutableDictionary* around = parser->varTypes;
  KSMutableDictionary* copy =
      around ? ks::as<KSMutableDictionary>(around->mutableCopyWithZone(parser->zone()))
             : KSMutableDictionary::class_()->allocWithZone(parser->zone())->init();
  std::vector<lx::BlockVariableTypes*> chain;
  for (lx::BlockVariableTypes* b = block; b && !b->copied; b = b->outer) chain.push_back(b);
  for (auto b = chain.rbegin(); b != chain.rend(); ++b)
    for (const lx::DeclaredType& entry : (*b)->declared) copy->setObject_forKey(entry.type, entry.name);
  block->saved = around;
  block->copied = true;
  parser->varTypes = copy;
  return copy;
}

void lx::enterVariableType(LXSParser* parser, KSString* name, id type) {
  lx::BlockVariableTypes* block = parser->blockTypes_;
  if (block && declaresInPlace(block)) {
    if (mayBeMutable(name)) name = ks::as<KSString>(name->copyWithZone(parser->zone()))->autorelease();
    lx::DeclaredType entry{name, nullptr, 0, KSRetain(type)};
    if (!tokenBytes(name, &entry.bytes, &entry.length)) entry.bytes = nullptr;
    block->declared.push(entry);
    return;
  }
  if (!parser->varTypes) parser->varTypes = KSMutableDictionary::class_()->allocWithZone(parser->zone())->init();
  if (block && !block->copied) block->replaced.push({name, KSRetain(parser->varTypes->objectForKey(name))});
  parser->varTypes->setObject_forKey(type, name);
}

id lx::variableType(LXSParser* parser, KSString* name) {
  if (!name) return nullptr;
  // Nearly every name looked up is the very token string declared, often
  // the first entry met: its bytes are read once an entry needs them.
  const char* bytes = nullptr;
  uint32_t length = 0;
  bool asked = false;
  for (lx::BlockVariableTypes* block = parser->blockTypes_; block && !block->copied; block = block->outer) {
    lx::DeclaredType* first = block->declared.begin();
    for (lx::DeclaredType* entry = block->declared.end(); entry != first;) {
      --entry;
      if (entry->name == name) return entry->type;
      if (!asked && !tokenBytes(name, &bytes, &length)) bytes = nullptr;
      asked = true;
      if (sameName(*entry, name, bytes, length)) return entry->type;
    }
  }
  return parser->varTypes ? parser->varTypes->objectForKey(name) : nullptr;
}

void lx::endBlock(LXSParser* parser, lx::BlockVariableTypes* block) {
  if (block->copied) {
    KSRelease(parser->varTypes);
    parser->varTypes = block->saved;
    block->saved = nullptr;
    block->copied = false;
  }
  for (auto* entry = block->replaced.end(); entry != block->replaced.begin();) {
    --entry;
    if (entry->type)
      parser->varTypes->setObject_forKey(entry->type, entry->name);
    else
      parser->varTypes->removeObjectForKey(entry->name);
  }
  forgetEntries(block);
  parser->blockTypes_ = block->outer;
}

void lx::abandonBlock(LXSParser* parser, lx::BlockVariableTypes* block) {
  KSRelease(block->saved);
  block->saved = nullptr;
  forgetEntries(block);
  parser->blockTypes_ = block->outer;
}

KS_CLASS_DEFINITION(LXSParser, KSParser);
KS_REGISTER_CLASS(
    LXSParser,
    {ks::method<dealloc>("dealloc"), ks::method<source>("source"), ks::method<setSource>("setSource:"),
     ks::method<getter<&LXSParser::reservedColor_>>("reservedColor"),
     ks::method<colorSetter<&LXSParser::reservedColor_>>("setReservedColor:"),
     ks::method<getter<&LXSParser::nonReservedColor_>>("nonReservedColor"),
     ks::method<colorSetter<&LXSParser::nonReservedColor_>>("setNonReservedColor:"),
     ks::method<getter<&LXSParser::commentColor_>>("commentColor"),
     ks::method<colorSetter<&LXSParser::commentColor_>>("setCommentColor:"),
     ks::method<getter<&LXSParser::principalClassName_>>("principalClassName"),
     ks::method<copyingSetter<&LXSParser::principalClassName_>>("setPrincipalClassName:"),
     ks::method<getter<&LXSParser::principalSuperClassName_>>("principalSuperClassName"),
     ks::method<copyingSetter<&LXSParser::principalSuperClassName_>>("setPrincipalSuperClassName:"),
     ks::method<getter<&LXSParser::currentClassName_>>("currentClassName"),
     ks::method<copyingSetter<&LXSParser::currentClassName_>>("setCurrentClassName:"),
     ks::method<getter<&LXSParser::currentSuperClassName_>>("currentSuperClassName"),
     ks::method<copyingSetter<&LXSParser::currentSuperClassName_>>("setCurrentSuperClassName:"),
     ks::method<getter<&LXSParser::currentCategoryName_>>("currentCategoryName"),
     ks::method<copyingSetter<&LXSParser::currentCategoryName_>>("setCurrentCategoryName:"),
     ks::method<reservedWords>("reservedWords"), ks::method<variableTypes>("variableTypes"),
     ks::method<colorRanges>("colorRanges"), ks::method<lineInError>("lineInError"),
     ks::method<nextToken>("nextToken"), ks::method<setString>("setString:"),
     ks::method<setVariableTypes>("setVariableTypes:"), ks::method<setReservedWords>("setReservedWords:"),
     ks::method<peekReservedWord>("peekReservedWord"),
     ks::method<parseReservedWordEqualTo>("parseReservedWordEqualTo:"),
     ks::method<expectReservedWordEqualTo>("expectReservedWordEqualTo:"),
     ks::method<peekNonReservedWord>("peekNonReservedWord"),
     ks::method<parseNonReservedWord>("parseNonReservedWord"),
     ks::method<expectNonReservedWord>("expectNonReservedWord"),
     ks::method<setPrioritizedOperators>("setPrioritizedOperators:"),
     ks::method<priorityForOperator>("priorityForOperator:"),
     ks::method<noBinaryNode>("expressionForBinaryOperation:operand1:operand2:"),
     ks::method<parsePrioritizedExpression>("parsePrioritizedExpressionWithTermUnit:reservedWords:"),
     ks::method<finishExpression>("finishExpressionWithTermUnit:reservedWords:term:forPriorityGreaterThanPriority:"),
     ks::method<parseUnit>("parseUnit:sourceRange:"), ks::method<parseError>("parseError:")},
    {ks::method<isLenient>("isLenient"), ks::method<setLenient>("setLenient:")});

namespace {
using ks::parser::implementation;
// The word methods the script parsers' declared starts rely on (the
// engine passes over alternatives by them: KSParser.h).
const bool DeclaredStarts =
    ks::parser::declareActionStarts({{implementation<parseNonReservedWord>(), "@word"}}) &&
    ks::parser::declareTokenMethods({
        {"nextToken", implementation<nextToken>()},
        {"parseReservedWordEqualTo:", implementation<parseReservedWordEqualTo>()},
        {"peekReservedWord", implementation<peekReservedWord>()},
        {"peekNonReservedWord", implementation<peekNonReservedWord>()},
        {"parseNonReservedWord", implementation<parseNonReservedWord>()},
        {"parseUnit:sourceRange:", implementation<parseUnit>()},
        {"parsePrioritizedExpressionWithTermUnit:reservedWords:", implementation<parsePrioritizedExpression>()},
    });
}  // namespace
