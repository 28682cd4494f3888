// What the files of VLParser share: token masks, the table of variable
// types a block works on, and short makers of the nodes and texts the
// parse operations build. Private to the parser's files.
#pragma once

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLParser.h"

namespace lx::parser {

constexpr uint32_t kWordMask = KSUnquotedStringToken;
constexpr uint32_t kSeparatorMask = KSSeparatorToken;

// The variable types in force while a block is parsed: what the block
// declares is in force until the block ends (lx::BlockVariableTypes), so
// that what it declares ends with it. A block that fails leaves its table
// in force, as the parser is done.
class BlockTypes {
 public:
  explicit BlockTypes(LXSParser* parser) : parser_(parser) {
    block_.outer = parser->blockTypes_;
    parser->blockTypes_ = &block_;
  }
  ~BlockTypes() {
    if (!restored_) lx::abandonBlock(parser_, &block_);
  }
  BlockTypes(const BlockTypes&) = delete;
  BlockTypes& operator=(const BlockTypes&) = delete;

  void enter(KSString* name, LXSType* type) { lx::enterVariableType(parser_, name, type); }
  void restore() {
    lx::endBlock(parser_, &block_);
    restored_ = true;
  }

 private:
  LXSParser* parser_;
  lx::BlockVariableTypes block_;
  bool restored_ = false;
};

// A reserved word that names a type, with the descriptor its declarations
// share (made once, never freed).
struct TypeWord {
  const char* bytes;
  uint32_t length;
  LXSType* type;
};
// The shared descriptor of a reserved word that names a type, or nil.
LXSType* typeOfTypeWord(KSString* word);
// A reference a parse operation made (+1) for the node it is building:
// handed over to the node, which retains it, and let go as the operation
// ends, raised out of or not, so that it never goes into the pool, whose
// emptying would touch it once more long after. One the operation answers
// goes to the pool after all (autoreleased), as the engine's callers expect.
template <class T>
class Owned {
 public:
  explicit Owned(T* made) : object_(made) {}
  ~Owned() { KSRelease(object_); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T* get() const { return object_; }
  // Takes the next node, made (+1) out of the one held, which it retains.
  void replace(T* made) {
    T* old = object_;
    object_ = made;
    KSRelease(old);
  }
  T* autoreleased() { return KSAutorelease(give()); }
  // The reference itself, for the caller to hand over.
  T* give() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  T* object_;
};

// Objects gathered for a node, in order, each held by the pool or the
// parser's strings: the first Local wait in the list's own room, so that
// the usual few take no block from the heap.
template <uint32_t Local>
class IdList {
 public:
  void push(id object) {
    if (count_ < Local) {
      local_[count_++] = object;
      return;
    }
    if (more_.empty()) more_.assign(local_, local_ + Local);
    more_.push_back(object);
    count_++;
  }
  const id* data() const { return count_ <= Local ? local_ : more_.data(); }
  uint32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  id back() const { return data()[count_ - 1]; }

 private:
  id local_[Local];
  std::vector<id> more_;
  uint32_t count_ = 0;
};

// An answer of a parse operation that asked for a unit, taken (+1) and let
// go as the operation ends (lx::takeAnswer, LXSParser.h).
inline id taken(VLParser* self, id answer) { return lx::takeAnswer(self, answer); }
using HeldAnswer = Owned<obrt_object>;

// Objects gathered for a node, in order, each held (+1) by the list until
// it ends, raised out of or not.
template <uint32_t Local>
class HeldList {
 public:
  HeldList() = default;
  ~HeldList() {
    for (uint32_t i = 0; i < list_.size(); i++) KSRelease(list_.data()[i]);
  }
  HeldList(const HeldList&) = delete;
  HeldList& operator=(const HeldList&) = delete;

  // Takes held (+1) over; nil stands in the list as nil.
  void push(id held) { list_.push(held); }
  const id* data() const { return list_.data(); }
  uint32_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  id back() const { return list_.back(); }

 private:
  IdList<Local> list_;
};

// The 8-bit characters of a string, or false. The literals of the parser
// are constant strings, whose characters are read in place; any other
// string is asked.
inline bool bytesOf(KSString* string, const char** bytes, uint32_t* count) {
  if (string->isa == &KSConstantString::_obrt_class) {
    auto* constant = static_cast<KSSimpleCString*>(string);
    *bytes = constant->bytes;
    *count = constant->numBytes;
    return true;
  }
  return ks::storedBytes(string, bytes, count);
}

inline bool sameBytes(const char* a, uint32_t aCount, const char* b, uint32_t bCount) {
  if (aCount != bCount) return false;
  for (uint32_t k = 0; k < aCount; k++)
    if (a[k] != b[k]) return false;
  return true;
}

// Whether text is literal, which has 8-bit characters: operators are
// tested at every term, and a byte compare is all that takes.
inline bool isText(KSString* text, KSString* literal) {
  if (text == literal) return true;
  const char *bytes, *literalBytes;
  uint32_t count, literalCount;
  if (bytesOf(text, &bytes, &count) && bytesOf(literal, &literalBytes, &literalCount))
    return sameBytes(bytes, count, literalBytes, literalCount);
  return text->isEqualToString(literal);
}

// A name a node is given, joined from pieces (selector words and colons):
// the node copies what it is given, so 8-bit pieces are joined on the
// stack into the one string it keeps, rather than into a mutable string
// that grows and is then copied. The pieces are the parser's strings or
// constants, which outlive the join.
class JoinedName {
 public:
  void append(KSString* piece) { pieces_.push(piece); }
  // The name so far (+1).
  KSString* newName(KSZone* zone) const {
    char buffer[256];
    uint32_t length = 0;
    bool narrow = true;
    for (uint32_t i = 0; i < pieces_.size() && narrow; i++) {
      const char* bytes;
      uint32_t count;
      narrow = bytesOf(ks::asUnchecked<KSString>(pieces_.data()[i]), &bytes, &count) && count <= sizeof buffer - length;
      if (narrow) {
        for (uint32_t k = 0; k < count; k++) buffer[length + k] = bytes[k];
        length += count;
      }
    }
    if (narrow) return _KSNewInlineCString(buffer, length, zone);
    KSMutableString* text = KSMutableString::class_()->allocWithZone(zone)->initWithCapacity(16);
    for (uint32_t i = 0; i < pieces_.size(); i++) text->appendString(ks::asUnchecked<KSString>(pieces_.data()[i]));
    auto* name = ks::as<KSString>(text->copyWithZone(zone));
    text->release();
    return name;
  }
  // The name so far, autoreleased, for a report.
  KSString* name() const { return KSAutorelease(newName(nullptr)); }

 private:
  IdList<8> pieces_;
};

// The items of parseArrayOfStatementsMethodsOK:, into items.
void parseItemsInto(VLParser* self, BOOL methodsOK, HeldList<16>* items);

// Whether a name that is neither a variable in force nor a class is a class.
bool assumesUnknownNamesAreClasses();

inline BOOL isParseError(KSException* exception) {
  return exception->name()->isEqualToString(KSParseErrorException);
}

inline LXSType* objectType() { return LXSType::class_()->objectType(); }

// A new node of class Node, uninitialised, as Node's +alloc makes it: a parse
// makes thousands, so while Node's class side runs KSObject's own +alloc
// and +allocWithZone: (checked again whenever the runtime's methods
// change) the object is allocated as they would, without their two sends.
// The check looks +alloc up as a send would, which runs Node's +initialize
// first.
template <class Node>
inline Node* allocNode() {
  static ks::KeptClassCheck allocIsOwn;
  if (allocIsOwn([] {
        id cls = reinterpret_cast<id>(&Node::_obrt_class);
        return obrt_msgLookup(cls, ks::sel<"alloc">()) == class_lookupMethod(&KSObject::_obrt_meta, ks::sel<"alloc">()) &&
               ks::answersLike(&Node::_obrt_meta, &KSObject::_obrt_meta, {ks::sel<"allocWithZone:">()});
      }))
    return static_cast<Node*>(KSAllocateObject(&Node::_obrt_class, 0, nullptr));
  return Node::class_()->alloc();
}

// A word token of any kind, reserved or not; nil when the next token is none.
inline KSString* parseAnyWord(VLParser* self) { return lx::own::parseTokenWithMask(self, kWordMask); }

}  // namespace lx::parser
