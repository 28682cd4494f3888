// Tests of the joining of statement pieces: it must write what the format
// engine writes for "%@" of each piece, nil included, whatever the pieces'
// widths and lengths, and the mutable forms must stay appendable.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"

namespace sql_joining_test {

namespace {

KSString* wide(const std::u16string& text) {
  std::vector<unichar> chars(text.begin(), text.end());
  return KSString::class_()->stringWithCharacters_length(chars.data(), static_cast<uint32_t>(chars.size()));
}

// What the format engine writes for the pieces one after the other.
KSString* formatted(std::initializer_list<KSString*> pieces) {
  KSMutableString* text = KSMutableString::class_()->string();
  for (KSString* piece : pieces) text->appendString(KSString::class_()->stringWithFormat(ks::str<"%@">(), piece));
  return text;
}

// Compared as characters: a wide string has no C string to compare.
bool same(KSString* a, KSString* b) { return a->isEqualToString(b); }

TEST(SQLJoining, PiecesAreWrittenAsTheFormatEngineWritesThem) {
  ks::AutoreleasePool pool;
  KSString* longPiece = wide(std::u16string(700, u'x'));
  const struct {
    const char* name;
    KSString* pieces[3];
  } cases[] = {
      {"plain", {ks::str<"INSERT INTO  ">(), ks::str<"ITEM">(), ks::str<" (">()}},
      {"nil pieces", {nullptr, ks::str<" = ">(), nullptr}},
      {"empty pieces", {ks::str<"">(), ks::str<"a">(), ks::str<"">()}},
      {"wide and narrow", {ks::str<"t0.">(), wide(u"\u00C9T\u03A9"), ks::str<"">()}},
      {"longer than the stack room", {longPiece, ks::str<", ">(), longPiece}},
      {"mutable piece", {KSMutableString::class_()->stringWithString(ks::str<"m">()), ks::str<"n">(), nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::initializer_list<KSString*> pieces = {c.pieces[0], c.pieces[1], c.pieces[2]};
    KSString* expected = formatted(pieces);
    EXPECT_TRUE(same(ov::sqlJoined(pieces), expected));

    KSMutableString* text = ov::sqlJoinedMutable(pieces);
    EXPECT_TRUE(same(text, expected));
    text->appendString(ks::str<"!">());
    EXPECT_TRUE(same(text, expected->stringByAppendingString(ks::str<"!">())));

    KSMutableString* appended = KSMutableString::class_()->stringWithString(ks::str<"<">());
    ov::sqlAppend(appended, pieces);
    EXPECT_TRUE(same(appended, ks::str<"<">()->stringByAppendingString(expected)));
  }
}

}  // namespace

}  // namespace sql_joining_test
