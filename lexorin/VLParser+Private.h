// What the files of VLParser share: token masks, the table of variable
// types a block works on, and short makers of the nodes and texts the
// parse operations build. Private to the parser's files.
#pragma once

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

// The variable types in force while a block is parsed: a copy of the
// enclosing table, and the enclosing one put back when the block ends.
// The copy is made at the block's first declaration
// (lx::writableVariableTypes): until then the block reads the enclosing
// table itself, and most loop bodies declare nothing. A block that fails
// leaves its table in force, as the parser is done.
class BlockTypes {
 public:
  explicit BlockTypes(LXSParser* parser)
      : parser_(parser), saved_(parser->varTypes), savedShared_(parser->varTypesShared_) {
    parser->varTypes = KSRetain(saved_);
    parser->varTypesShared_ = YES;
  }
  ~BlockTypes() {
    if (restored_) return;
    KSRelease(saved_);
  }
  BlockTypes(const BlockTypes&) = delete;
  BlockTypes& operator=(const BlockTypes&) = delete;

  void enter(KSString* name, LXSType* type) { lx::writableVariableTypes(parser_)->setObject_forKey(type, name); }
  void restore() {
    KSRelease(parser_->varTypes);
    parser_->varTypes = saved_;
    parser_->varTypesShared_ = savedShared_;
    restored_ = true;
  }

 private:
  LXSParser* parser_;
  KSMutableDictionary* saved_;
  BOOL savedShared_;
  bool restored_ = false;
};

// The reserved words that name types, each mapped to itself.
KSDictionary* reservedWordTypes();
// Whether a name that is neither a variable in force nor a class is a class.
bool assumesUnknownNamesAreClasses();

inline BOOL isParseError(KSException* exception) {
  return exception->name()->isEqualToString(KSParseErrorException);
}

inline LXSType* objectType() { return LXSType::class_()->objectType(); }

// A word token of any kind, reserved or not; nil when the next token is none.
inline KSString* parseAnyWord(VLParser* self) { return self->parseTokenWithMask(kWordMask); }

}  // namespace lx::parser
