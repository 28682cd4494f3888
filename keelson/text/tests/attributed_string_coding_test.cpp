// Archived attributed strings: what the writer sends (each distinct
// dictionary once, then only its number), round trips through a real
// archive with more dictionaries than the reader's first table holds, and
// damaged run records, which the reader refuses before touching anything
// they name.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypedStream.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/tests/attributed_string_fixtures.h"

namespace {

// One value of a script: a number ("i" or "I") or an object ("@").
using Value = std::variant<int64_t, id>;

// Records what is encoded, and decodes from a script.
struct ScriptCoder : KSCoder {
  KS_CLASS_FACE(ScriptCoder)
  static inline std::vector<std::pair<std::string, Value>> sent;
  static inline std::vector<Value> script;
  static inline size_t next = 0;
};

void scriptEncode(ScriptCoder*, SEL, const char* type, const void* address) {
  std::string t(type);
  if (t == "@")
    ScriptCoder::sent.push_back({t, *static_cast<const id*>(address)});
  else if (t == "i")
    ScriptCoder::sent.push_back({t, int64_t(*static_cast<const int32_t*>(address))});
  else
    ScriptCoder::sent.push_back({t, int64_t(*static_cast<const uint32_t*>(address))});
}

void scriptDecode(ScriptCoder*, SEL, const char* type, void* address) {
  if (ScriptCoder::next >= ScriptCoder::script.size()) ks::raise(KSInconsistentArchiveException, "script ended");
  Value v = ScriptCoder::script[ScriptCoder::next++];
  std::string t(type);
  if (t == "@")
    *static_cast<id*>(address) = KSRetain(std::get<id>(v));
  else
    *static_cast<uint32_t*>(address) = uint32_t(std::get<int64_t>(v));
}

}  // namespace

KS_CLASS_DEFINITION(ScriptCoder, KSCoder);
KS_REGISTER_CLASS(ScriptCoder, {
                                   ks::method<scriptEncode>("encodeValueOfObrtType:at:"),
                                   ks::method<scriptDecode>("decodeValueOfObrtType:at:"),
                               });

namespace {

class AttributedStringCoding : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptCoder::sent.clear();
    ScriptCoder::script.clear();
    ScriptCoder::next = 0;
  }
  ScriptCoder* coder = ScriptCoder::class_()->alloc()->init()->autorelease();
};

std::string sentText() {
  std::string text;
  for (auto& [type, value] : ScriptCoder::sent) {
    if (type == "@") {
      id o = std::get<id>(value);
      bool isString = ks::rootFace(o)->isKindOfClass(KSString::class_());
      text += isString ? "string " : nameOfAttributes(ks::as<KSDictionary>(o)) + " ";
    } else {
      text += type + std::to_string(std::get<int64_t>(value)) + " ";
    }
  }
  return text;
}

TEST_F(AttributedStringCoding, EachDistinctDictionaryIsWrittenOnceThenOnlyItsNumber) {
  struct Case {
    const char* runs;
    const char* sent;
  };
  const Case cases[] = {
      {"[A:2][B:3][A:1]", "string i1 I2 A i2 I3 B i1 I1 "},
      {"[A:2][A2:2][B:1]", "string i1 I4 A i2 I1 B "},
      {"", "string "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs);
    ScriptCoder::sent.clear();
    for (KSAttributedString* s : {static_cast<KSAttributedString*>(attributed(c.runs)),
                                  attributed(c.runs)->copy()->autorelease()}) {
      ScriptCoder::sent.clear();
      s->encodeWithCoder(coder);
      EXPECT_EQ(sentText(), c.sent);
    }
  }
}

TEST_F(AttributedStringCoding, ArchivesReadBackEqualWithManyDictionaries) {
  // 25 distinct dictionaries, more than the reader's first table of 20,
  // each used twice, the second time after all the others.
  KSMutableAttributedString* s = attributed("");
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < 25; i++) {
      KSAttributedString* piece =
          KSAttributedString::class_()->alloc()
              ->initWithString_attributes(ks::str<"xy">(), KSDictionary::class_()->dictionaryWithObject_forKey(
                                                               KSString::class_()->stringWithFormat(ks::str<"%d">(), i),
                                                               ks::str<"n">()))
              ->autorelease();
      s->appendAttributedString(piece);
    }
  for (KSAttributedString* original : {static_cast<KSAttributedString*>(s), s->copy()->autorelease()}) {
    SCOPED_TRACE(original->isa->name);
    KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(original);
    id back = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
    EXPECT_EQ(ks::rootFace(back)->isKindOfClass(KSMutableAttributedString::class_()),
              original->isKindOfClass(KSMutableAttributedString::class_()));
    auto* read = ks::as<KSAttributedString>(back);
    ASSERT_EQ(read->length(), 100u);
    EXPECT_TRUE(read->isEqualToAttributedString(original));
    for (uint32_t p = 0; p < 100; p += 2) {
      id n = read->attribute_atIndex_effectiveRange(ks::str<"n">(), p, nullptr);
      EXPECT_TRUE(ks::rootFace(n)->isEqual(KSString::class_()->stringWithFormat(ks::str<"%d">(), (p / 2) % 25))) << p;
    }
  }
}

// Attributed strings without attributes share the empty dictionary, whose
// initializer answers the shared one in place of its receiver: the second
// reference to it reads back that answer.
TEST_F(AttributedStringCoding, StringsSharingTheEmptyDictionaryReadBackInOneArchive) {
  KSAttributedString* a = KSAttributedString::class_()->alloc()->initWithString(ks::str<"a">())->autorelease();
  KSAttributedString* b = KSAttributedString::class_()->alloc()->initWithString(ks::str<"b">())->autorelease();
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(KSArray::class_()->arrayWithObjects(a, b));
  auto* back = ks::as<KSArray>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_EQ(back->count(), 2u);
  EXPECT_TRUE(ks::as<KSAttributedString>(back->objectAtIndex(1))->isEqualToAttributedString(b));
}

TEST_F(AttributedStringCoding, DamagedRunRecordsAreRefused) {
  KSString* six = ks::str<"abcdef">();
  id a = attributesNamed("A"), b = attributesNamed("B");
  struct Case {
    const char* what;
    std::vector<Value> script;
    const char* refused;  // null: reads
  };
  const Case cases[] = {
      {"a good archive", {six, int64_t(1), int64_t(3), a, int64_t(2), int64_t(2), b, int64_t(1), int64_t(1)}, nullptr},
      {"the text is not a string", {a}, "the text is not a string"},
      {"no text at all", {id(nil)}, "the text is not a string"},
      {"number 0", {six, int64_t(0), int64_t(3), a}, "dictionary number out of order"},
      {"a negative number", {six, int64_t(-1), int64_t(3), a}, "dictionary number out of order"},
      {"a number skipped", {six, int64_t(2), int64_t(3), a}, "dictionary number out of order"},
      {"a number far ahead", {six, int64_t(1), int64_t(3), a, int64_t(1000000), int64_t(1)},
       "dictionary number out of order"},
      {"a run of length 0", {six, int64_t(1), int64_t(0), a}, "run outside the string"},
      {"a run past the end", {six, int64_t(1), int64_t(3), a, int64_t(1), int64_t(4)}, "run outside the string"},
      {"a run length that wraps", {six, int64_t(1), int64_t(3), a, int64_t(1), int64_t(0xFFFFFFFF)},
       "run outside the string"},
      {"attributes that are a string", {six, int64_t(1), int64_t(3), six}, "attributes that are not a dictionary"},
  };
  for (bool isMutable : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (isMutable ? " (mutable)" : " (immutable)"));
      ScriptCoder::script = c.script;
      ScriptCoder::next = 0;
      id read = nil;
      Raised raised = raisedBy([&] {
        KSAttributedString* fresh = isMutable ? KSMutableAttributedString::class_()->alloc()
                                              : KSAttributedString::class_()->alloc();
        read = fresh->initWithCoder(coder);
      });
      if (!c.refused) {
        EXPECT_EQ(raised.name, "");
        EXPECT_EQ(runsOf(ks::as<KSAttributedString>(read)), "[A:3][B:2][A:1]");
        KSRelease(read);
        continue;
      }
      EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
      EXPECT_NE(raised.reason.find(c.refused), std::string::npos) << raised.reason;
    }
  }
}

}  // namespace
