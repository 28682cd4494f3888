// What the files of VLParser share: token masks, the table of variable
// types a block works on, and short makers of the nodes and texts the
// parse operations build. Private to the parser's files.
#pragma once

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLParser.h"

namespace lx::parser {

constexpr uint32_t kWordMask = KSUnquotedStringToken;
constexpr uint32_t kSeparatorMask = KSSeparatorToken;

// The variable types in force while a block is parsed: what the block
// declares is entered into the parser's table and taken out again when
// the block ends (lx::BlockVariableTypes), so that what it declares ends
// with it. A block that fails leaves its table in force, as the parser is
// done.
class BlockTypes {
 public:
  explicit BlockTypes(LXSParser* parser) : parser_(parser) {
    block_.outer = parser->blockTypes_;
    parser->blockTypes_ = &block_;
  }
  ~BlockTypes() {
    if (restored_) return;
    KSRelease(block_.saved);
    forgetReplaced();
    parser_->blockTypes_ = block_.outer;
  }
  BlockTypes(const BlockTypes&) = delete;
  BlockTypes& operator=(const BlockTypes&) = delete;

  void enter(KSString* name, LXSType* type) { lx::enterVariableType(parser_, name, type); }
  void restore() {
    if (block_.saved) {
      KSRelease(parser_->varTypes);
      parser_->varTypes = block_.saved;
    }
    for (auto* entry = block_.replaced.end(); entry != block_.replaced.begin();) {
      --entry;
      if (entry->type)
        parser_->varTypes->setObject_forKey(entry->type, entry->name);
      else
        parser_->varTypes->removeObjectForKey(entry->name);
    }
    forgetReplaced();
    if (block_.madeTable) {
      KSRelease(parser_->varTypes);
      parser_->varTypes = nullptr;
    }
    parser_->blockTypes_ = block_.outer;
    restored_ = true;
  }

 private:
  void forgetReplaced() {
    for (auto& entry : block_.replaced) KSRelease(entry.type);
    block_.replaced.clear();
  }

  LXSParser* parser_;
  lx::BlockVariableTypes block_;
  bool restored_ = false;
};

// The reserved words that name types, each mapped to itself.
KSDictionary* reservedWordTypes();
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
  T* autoreleased() {
    T* object = object_;
    object_ = nullptr;
    return KSAutorelease(object);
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

// Whether a name that is neither a variable in force nor a class is a class.
bool assumesUnknownNamesAreClasses();

inline BOOL isParseError(KSException* exception) {
  return exception->name()->isEqualToString(KSParseErrorException);
}

inline LXSType* objectType() { return LXSType::class_()->objectType(); }

// A word token of any kind, reserved or not; nil when the next token is none.
inline KSString* parseAnyWord(VLParser* self) { return self->parseTokenWithMask(kWordMask); }

}  // namespace lx::parser
