// Tests of the concrete set's two forms and of named sets: the compact
// struct made from bitmaps of every shape answers exactly as the bitmap
// (linear and bisecting searches, the summary), counts follow the form in
// use, a bitmap handed out never changes under a later mutation, the
// debugging texts, and named sets read from a resource root of the test's
// own (files, the auxiliary dictionary, the cache, the warning, names that
// would leave the directory) including a standard set expanded from the
// auxiliary dictionary alone. Each test runs in its own process, so the
// first use of the resources happens under the test's root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSCharacterSetClasses.h"
#include "keelson/text/KSSetStruct.h"

namespace character_set_forms_test {

namespace {

using Set = KSConcreteMutableCharacterSet;
using Bitmap = std::vector<uint8_t>;

Bitmap bitmapOf(std::initializer_list<std::pair<uint32_t, uint32_t>> runs) {
  Bitmap bits(KSCharacterSetBitmapSize);
  for (auto [first, last] : runs)
    for (uint32_t c = first; c <= last; c++) ks::charset::setBit(bits.data(), c);
  return bits;
}

KSString* string(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

class CharacterSetForms : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static Set* compactSet(const Bitmap& bits) {
    return ks::charset::newConcreteSetWithStruct(KSMakeSetStructFromBitmap(bits.data()), true);
  }
  static void expectMembers(KSCharacterSet* set, const Bitmap& bits, const char* what) {
    uint32_t wrong = 0;
    for (uint32_t c = 0; c < 0x10000; c++)
      wrong += bool(set->characterIsMember(unichar(c))) != ks::charset::bitOf(bits.data(), c);
    EXPECT_EQ(wrong, 0u) << what;
  }
};

TEST_F(CharacterSetForms, CompactFormAnswersAsTheBitmap) {
  Bitmap sparse(KSCharacterSetBitmapSize), ranges(KSCharacterSetBitmapSize);
  for (uint32_t c = 0x100; c < 0xF000; c += 997) ks::charset::setBit(sparse.data(), c);  // 62 singles
  for (uint32_t c = 0x2000; c < 0x2000 + 30 * 10; c += 10)                             // 30 ranges of 3
    for (uint32_t k = 0; k < 3; k++) ks::charset::setBit(ranges.data(), c + k);
  struct Case {
    const char* what;
    Bitmap bits;
    uint32_t singles, ranges, count;
  } cases[] = {
      {"empty", bitmapOf({}), 0, 0, 0},
      {"U+0000 and U+FFFF", bitmapOf({{0, 0}, {0xFFFF, 0xFFFF}}), 2, 0, 2},
      {"few singles and ranges", bitmapOf({{'a', 'a'}, {'c', 'e'}, {0x400, 0x7FF}, {0x9000, 0x9000}}), 2, 2, 1029},
      {"many singles", sparse, 62, 0, 62},
      {"many ranges", ranges, 0, 30, 90},
      {"everything", bitmapOf({{0, 0xFFFF}}), 0, 1, 65536},
  };
  for (const Case& c : cases) {
    KSSetStruct* compact = KSMakeSetStructFromBitmap(c.bits.data());
    const uint32_t* w = KSSetStructWords(compact);
    EXPECT_EQ(w[KSSetSinglesCountWord], c.singles) << c.what;
    EXPECT_EQ(w[KSSetRangesCountWord], c.ranges) << c.what;
    EXPECT_EQ(_countMembersOfSetStruct(compact), c.count) << c.what;
    uint8_t* back = KSMakeSetBitmapFromSet(compact);
    EXPECT_EQ(memcmp(back, c.bits.data(), KSCharacterSetBitmapSize), 0) << c.what;
    KSZoneFree(nullptr, back);
    KSFreeSetStruct(compact);

    Set* set = compactSet(c.bits);
    EXPECT_FALSE(set->isCompact()) << c.what;  // no bitmap yet
    EXPECT_EQ(set->count(), c.count) << c.what;
    EXPECT_EQ(set->isEmpty(), c.count == 0) << c.what;
    expectMembers(set, c.bits, c.what);
    set->makeCharacterSetFast();
    EXPECT_TRUE(set->isCompact()) << c.what;
    expectMembers(set, c.bits, c.what);
    set->makeCharacterSetCompact();
    EXPECT_EQ(set->count(), c.count) << c.what;
    expectMembers(set, c.bits, c.what);
    KSRelease(set);
  }
  // The summary rejects a whole block; smallest and largest single bound
  // the single search.
  KSSetStruct* compact = KSMakeSetStructFromBitmap(bitmapOf({{0x41, 0x41}, {0x8400, 0x8400}}).data());
  const uint32_t* w = KSSetStructWords(compact);
  EXPECT_EQ(w[KSSetSummaryWord], 1u);
  EXPECT_EQ(w[KSSetSummaryWord + 1], 1u << 1);
  EXPECT_EQ(w[KSSetSingleMinWord], 0x41u);
  EXPECT_EQ(w[KSSetSingleMaxWord], 0x8400u);
  KSFreeSetStruct(compact);
}

TEST_F(CharacterSetForms, HandedOutBitmapsNeverChange) {
  Set* set = compactSet(bitmapOf({{'a', 'z'}}));
  KSData* before = set->bitmapRepresentation();
  EXPECT_FALSE(set->isMutable() == NO);
  KSMutableCharacterSet* copy = set->mutableCopy();
  set->addCharactersInString(string("0"));
  copy->removeCharactersInString(string("a"));
  EXPECT_EQ(set->count(), 27u);
  EXPECT_EQ(copy->count(), 25u);
  EXPECT_EQ(_countMembersOfBitmap(static_cast<const uint8_t*>(before->bytes()), before->length()), 26u);
  EXPECT_TRUE(set->bitmapRepresentation()->isEqualToData(ks::charset::bitmapByAsking(set)));
  KSRelease(copy);
  // The bitmap outlives the set it came from.
  Set* other = compactSet(bitmapOf({{'x', 'x'}}));
  KSData* kept = other->bitmapRepresentation();
  KSRelease(other);
  EXPECT_EQ(_countMembersOfBitmap(static_cast<const uint8_t*>(kept->bytes()), kept->length()), 1u);
  KSRelease(set);
}

TEST_F(CharacterSetForms, CreatedMutableOnlyThroughTheMutableSide) {
  auto* viaMutable = static_cast<Set*>(KSMutableCharacterSet::class_()->alloc());
  ks::send<id>(viaMutable, ks::sel<"init">());
  EXPECT_TRUE(viaMutable->isMutable());
  viaMutable->addCharactersInRange(KSRange{'0', 10});
  EXPECT_EQ(viaMutable->count(), 10u);
  auto* viaImmutable = static_cast<Set*>(KSCharacterSet::class_()->alloc());
  viaImmutable->initWithRange(KSRange{'0', 10});
  EXPECT_FALSE(viaImmutable->isMutable());
  EXPECT_EQ(viaImmutable->count(), 10u);
  KSRelease(viaMutable);
  KSRelease(viaImmutable);
}

TEST_F(CharacterSetForms, DebuggingTexts) {
  Set* set = compactSet(bitmapOf({{0, 0}, {10, 12}, {300, 300}}));
  auto text = [](KSString* s) { return std::string(s->UTF8String()); };
  EXPECT_EQ(text(set->dump()),
            "{\n\tnsingles = 2;\n\tnranges = 1;\n\tsingmin = 0;\n\tsingmax = 300;\n\tsingles = ( 0, 300 );\n"
            "\tranges = ( 10, 12 );\n}\n");
  set->makeCharacterSetFast();
  std::string image = text(set->dump());
  std::string head = "10 10 translate\n256 256 scale\n256 256 1 [256 0 0 -256 0 256]\n{<";
  ASSERT_EQ(image.compare(0, head.size(), head), 0);
  // U+0000 is bit 0 of byte 0: reversed 0x80, complemented 0x7F; U+000A-C
  // are bits 2-4 of byte 1: reversed 0x38, complemented 0xC7.
  EXPECT_EQ(image.substr(head.size(), 4), "7FC7");
  EXPECT_EQ(image.size(), head.size() + 2 * 8192 + 256 + std::string(">} image\nshowpage\n").size());
  auto* cls = KSCharacterSet::class_();
  EXPECT_EQ(text(cls->_dumpSetRepresentation(nullptr)), "<NIL>");
  EXPECT_EQ(text(cls->_dumpBitmapRepresentation(nullptr)), "<NIL>");
  EXPECT_EQ(text(cls->_dumpSetRepresentation(set->set)), "<NIL>");  // fast now: no struct
  KSRelease(set);
}

}  // namespace

// A coder that asks for objects by reference.
struct CharacterSetByrefCoder : KSObject {
  KS_CLASS_FACE(CharacterSetByrefCoder)
};

namespace {

BOOL byrefIsByref(CharacterSetByrefCoder*, SEL) { return YES; }
id byrefConnection(CharacterSetByrefCoder*, SEL) { return nil; }

}  // namespace

KS_CLASS_DEFINITION(CharacterSetByrefCoder, KSObject);
KS_REGISTER_CLASS(CharacterSetByrefCoder,
                  {ks::method<byrefIsByref>("isByref"), ks::method<byrefConnection>("connection")});

namespace {

TEST_F(CharacterSetForms, OnlyMutableSetsTravelByReference) {
  id coder = KSAllocateObject(CharacterSetByrefCoder::class_(), 0, nullptr);
  KSMutableCharacterSet* mutableSet = KSMutableCharacterSet::class_()->characterSetWithRange(KSRange{'a', 3});
  KSCharacterSet* immutableSet = mutableSet->copy();
  auto replacement = [&](KSCharacterSet* set) {
    return ks::send<id>(set, ks::sel<"replacementObjectForPortCoder:">(), coder);
  };
  EXPECT_EQ(replacement(immutableSet), immutableSet);
  EXPECT_NE(replacement(mutableSet), mutableSet);
  KSRelease(immutableSet);
  KSDeallocateObject(coder);
}

// Named sets under a resource root of the test's own.
class NamedCharacterSets : public CharacterSetForms {
 protected:
  std::string savedRoot, dir;
  char root[64] = "/tmp/named_sets_XXXXXX";
  std::vector<std::string> files;
  static inline std::vector<std::string> logged;

  void SetUp() override {
    const char* r = getenv("TARVO_ROOT");
    savedRoot = r ? r : "";
    ASSERT_NE(mkdtemp(root), nullptr);
    std::string path = root;
    for (const char* part : {"/Frameworks", "/Keelson.framework", "/Resources", "/CharacterSets"}) {
      path += part;
      mkdir(path.c_str(), 0700);
    }
    dir = path;
    setenv("TARVO_ROOT", root, 1);
    logged.clear();
    _KSSetLogCStringFunction([](const char* text, uint32_t length, BOOL) { logged.emplace_back(text, length); });
  }
  void TearDown() override {
    _KSSetLogCStringFunction(nullptr);
    setenv("TARVO_ROOT", savedRoot.c_str(), 1);
    for (const std::string& f : files) unlink(f.c_str());
    std::string path = dir;
    for (int i = 0; i < 4; i++) {
      rmdir(path.c_str());
      path = path.substr(0, path.rfind('/'));
    }
    rmdir(root);
  }
  std::string write(const char* name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    files.push_back(path);
    return path;
  }
  static size_t warnings() {
    size_t n = 0;
    for (const std::string& line : logged)
      n += line.find("Unable to load extended character set(s)") != std::string::npos;
    return n;
  }
  static KSCharacterSet* named(const char* name) {
    return KSConcreteMutableCharacterSet::class_()->characterSetWithName(string(name));
  }
};

TEST_F(NamedCharacterSets, WithoutTheAuxiliaryFile) {
  if (ostest::ranInOwnProcess()) return;
  write("fromBitmap.bitmap", std::string("\x06", 1));  // U+0001, U+0002
  KSCharacterSet* set = named("fromBitmap");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count(), 2u);
  EXPECT_FALSE(set->isMutable());
  EXPECT_EQ(named("fromBitmap"), set);
  EXPECT_EQ(named("missing"), nullptr);
  EXPECT_EQ(named("missing"), nullptr);
  EXPECT_EQ(warnings(), 1u);
  // Without any resources a standard set answers from its table alone.
  EXPECT_FALSE(KSCharacterSet::class_()->decimalDigitCharacterSet()->characterIsMember(0x0664));
  EXPECT_TRUE(KSCharacterSet::class_()->decimalDigitCharacterSet()->characterIsMember('7'));
  EXPECT_EQ(warnings(), 1u);
}

TEST_F(NamedCharacterSets, FromFilesAndTheAuxiliaryDictionary) {
  if (ostest::ranInOwnProcess()) return;
  write("fromDict.dict",
        "{nsingles = \"1\"; nranges = \"1\"; singles = (\"0x41\"); ranges = (\"0x3000\", \"0x3009\");}");
  write("SystemCharacterSetAux.dict",
        "{ listed = {characters = (\"0x61\", \"0x62\", \"99\");};"
        "  ranged = {nsingles = \"0\"; nranges = \"1\"; ranges = (\"0x100\", \"0x1FF\");};"
        "  decimalDigitCharacterSet = {nsingles = \"1\"; nranges = \"1\"; singles = (\"0x0664\");"
        "                              ranges = (\"0x30\", \"0x39\");}; }");
  std::string outside = std::string(root) + "/Frameworks/Keelson.framework/Resources/secret.bitmap";
  FILE* f = fopen(outside.c_str(), "wb");
  fputs("\xff", f);
  fclose(f);
  files.push_back(outside);
  struct Case {
    const char* name;
    uint32_t count;
    std::vector<unichar> in;
  } cases[] = {
      {"fromDict", 11, {'A', 0x3000, 0x3009}},
      {"listed", 3, {'a', 'b', 'c'}},
      {"ranged", 256, {0x100, 0x1FF}},
      {"notListed", 0, {}},
  };
  for (const Case& c : cases) {
    KSCharacterSet* set = named(c.name);
    ASSERT_NE(set, nullptr) << c.name;
    EXPECT_EQ(set->isa, KSConcreteMutableCharacterSet::class_()) << c.name;
    EXPECT_EQ(set->count(), c.count) << c.name;
    for (unichar ch : c.in) EXPECT_TRUE(set->characterIsMember(ch)) << c.name << " " << ch;
  }
  EXPECT_EQ(warnings(), 1u);  // for notListed only
  // A name cannot reach outside the directory.
  EXPECT_EQ(named("../secret"), nullptr);

  // ".builtin" paths name entries of the auxiliary dictionary.
  auto* cls = KSCharacterSet::class_();
  KSCharacterSet* listed = cls->characterSetWithContentsOfFile(string("listed.builtin"));
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->isa, KSImmutableStringCharacterSet::class_());
  EXPECT_EQ(listed->count(), 3u);
  EXPECT_EQ(cls->characterSetWithContentsOfFile(string("ranged.builtin"))->count(), 256u);
  EXPECT_EQ(cls->characterSetWithContentsOfFile(string("absent.builtin")), nullptr);

  // With no ".bitmap" file, a standard set expands from the dictionary and
  // is kept compact.
  EXPECT_TRUE(cls->decimalDigitCharacterSet()->characterIsMember(0x0664));
  EXPECT_FALSE(cls->decimalDigitCharacterSet()->characterIsMember(0x0665));
  auto* expansion = static_cast<Set*>(named("decimalDigitCharacterSet"));
  EXPECT_FALSE(expansion->isCompact());
  EXPECT_EQ(cls->decimalDigitCharacterSet()->count(), 11u);
}

TEST_F(NamedCharacterSets, CompactDictSetKeepsItsCount) {
  std::string path = write("letters.dict",
                           "{nsingles = \"2\"; nranges = \"1\"; singles = (\"0x24\", \"0x100\"); ranges = (\"0x61\", "
                           "\"0x7A\");}");
  auto* set = static_cast<Set*>(KSMutableCharacterSet::class_()->alloc());
  set->initWithContentsOfFile(string(path.c_str()));
  EXPECT_FALSE(set->isCompact());
  EXPECT_FALSE(set->isEmpty());
  EXPECT_EQ(set->count(), 28u);
  KSData* bitmap = set->bitmapRepresentation();
  EXPECT_EQ(_countMembersOfBitmap(static_cast<const uint8_t*>(bitmap->bytes()), bitmap->length()), 28u);
  EXPECT_EQ(set->count(), 28u);
  set->addCharactersInString(string("0123"));
  EXPECT_EQ(set->count(), 32u);
  EXPECT_EQ(_countMembersOfBitmap(static_cast<const uint8_t*>(bitmap->bytes()), bitmap->length()), 28u);
  // Read through the immutable side, the same file gives an immutable set.
  KSCharacterSet* immutable = KSCharacterSet::class_()->characterSetWithContentsOfFile(string(path.c_str()));
  EXPECT_FALSE(immutable->isMutable());
  EXPECT_EQ(immutable->count(), 28u);
  KSRelease(set);
}

}  // namespace

}  // namespace character_set_forms_test
