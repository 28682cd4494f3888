// Tests of the character-set cluster: which class each creation gives,
// membership of the standard sets up to U+00FF and at U+FFFF, counts and
// inversion, the mutable flag (a set made immutable refuses mutation, so an
// inverted set's realset cannot change under it), bitmaps of any length,
// algebra against each form, archives (a standard set's offset is checked)
// and KSParseIntegerFromString.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSCharacterSetClasses.h"

namespace {

class CharacterSet : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  static KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }
  static KSString* chars(std::initializer_list<unichar> cs) {
    std::vector<unichar> v(cs);
    return KSString::class_()->stringWithCharacters_length(v.data(), uint32_t(v.size()));
  }
  static KSCharacterSet* inString(KSString* s) {
    return KSCharacterSet::class_()->characterSetWithCharactersInString(s);
  }
  static KSCharacterSet* range(uint32_t location, uint32_t length) {
    return KSCharacterSet::class_()->characterSetWithRange(KSRange{location, length});
  }
  static KSMutableCharacterSet* mutableRange(uint32_t location, uint32_t length) {
    return KSMutableCharacterSet::class_()->characterSetWithRange(KSRange{location, length});
  }
  static bool raises(const std::function<void()>& f) {
    bool raised = false;
    KS_DURING
      f();
    KS_HANDLER
      raised = true;
    KS_ENDHANDLER
    return raised;
  }
  static KSData* archive(id root) { return KSArchiver::class_()->archivedDataWithRootObject(root); }
  static id unarchive(KSData* data) { return KSUnarchiver::class_()->unarchiveObjectWithData(data); }
};

std::string repeat(char c, int n) { return std::string(size_t(n), c); }

TEST_F(CharacterSet, CreationPicksTheFormAndCounts) {
  std::string s64, s65;
  for (int i = 0; i < 64; i++) s64 += char(' ' + i);
  s65 = s64 + '~';
  struct Case {
    const char* what;
    KSCharacterSet* set;
    Class cls;
    uint32_t count;
  } cases[] = {
      {"64 characters", inString(string(s64.c_str())), KSImmutableStringCharacterSet::class_(), 64},
      {"65 characters", inString(string(s65.c_str())), KSConcreteMutableCharacterSet::class_(), 65},
      {"repeat counts twice", inString(string("aab")), KSImmutableStringCharacterSet::class_(), 3},
      {"A-Z", range(65, 26), KSImmutableRangeCharacterSet::class_(), 26},
      {"not found", range(0x7FFFFFFF, 5), KSImmutableRangeCharacterSet::class_(), 0},
      {"length 0", range(70, 0), KSImmutableRangeCharacterSet::class_(), 0},
      {"reaching U+FFFF", range(0xFFF0, 16), KSConcreteMutableCharacterSet::class_(), 16},
      {"mutable range", mutableRange(0xFF00, 0x100), KSConcreteMutableCharacterSet::class_(), 0x100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set->isa, c.cls) << c.what;
    EXPECT_EQ(c.set->count(), c.count) << c.what;
    EXPECT_EQ(c.set->isEmpty(), c.count == 0) << c.what;
  }
  EXPECT_TRUE(range(0xFFF0, 16)->characterIsMember(0xFFFF));
  EXPECT_TRUE(mutableRange(0xFF00, 0x100)->characterIsMember(0xFFFF));
  KSCharacterSet* az = range(65, 26);
  EXPECT_TRUE(az->characterIsMember('A') && az->characterIsMember('Z'));
  EXPECT_FALSE(az->characterIsMember('@') || az->characterIsMember('['));
  EXPECT_FALSE(inString(string("aab"))->isEqual(inString(string("ab"))));
  EXPECT_TRUE(inString(string("ba"))->isEqual(inString(string("ab"))));
  // Across forms, equality is by members.
  EXPECT_TRUE(range(97, 2)->isEqual(inString(string("ab"))));
}

TEST_F(CharacterSet, StandardSetsUpToFFAndAtFFFF) {
  auto* cls = KSCharacterSet::class_();
  struct Case {
    const char* what;
    KSCharacterSet* set;
    std::vector<unichar> in, out;
  } cases[] = {
      {"control", cls->controlCharacterSet(), {0x00, 0x1F, 0x7F, 0x9F}, {0x20, 0x7E, 0xA0}},
      {"whitespace", cls->whitespaceCharacterSet(), {0x09, 0x20, 0xA0}, {0x0A, 0x0D}},
      {"white and newline", cls->whitespaceAndNewlineCharacterSet(), {0x09, 0x0A, 0x20, 0xA0}, {0x0D, 0x0B}},
      {"digits", cls->decimalDigitCharacterSet(), {'0', '9'}, {'/', ':', 0xB2}},
      {"letters", cls->letterCharacterSet(), {'A', 'z', 0x5E, 0xB5, 0xFF}, {'0', 0xD7, 0xF7}},
      {"lowercase", cls->lowercaseLetterCharacterSet(), {'a', 0xDF, 0xFF}, {'A', 0xF7}},
      {"uppercase", cls->uppercaseLetterCharacterSet(), {'A', 0xC0, 0xDE}, {'a', 0xD7, 0xDF}},
      {"alphanumeric", cls->alphanumericCharacterSet(), {'0', 'Z', 0xB2, 0xBE}, {0xB6, 0xBB}},
      {"nonbase", cls->nonBaseCharacterSet(), {}, {'a', 0x00}},
      {"decomposable", cls->decomposableCharacterSet(), {0xC0, 0xFF}, {0xC6, 0xD0, 0xFE}},
      {"illegal", cls->illegalCharacterSet(), {0xFFFF}, {0x00, 'a'}},
      {"punctuation", cls->punctuationCharacterSet(), {'!', ',', '}', 0xBF}, {'#', '|', 'a'}},
  };
  for (const Case& c : cases) {
    for (unichar ch : c.in) EXPECT_TRUE(c.set->characterIsMember(ch)) << c.what << " " << ch;
    for (unichar ch : c.out) EXPECT_FALSE(c.set->characterIsMember(ch)) << c.what << " " << ch;
    if (c.set != cls->illegalCharacterSet()) {
      EXPECT_FALSE(c.set->characterIsMember(0xFFFF)) << c.what;
    }
    EXPECT_FALSE(c.set->isEmpty()) << c.what;
    EXPECT_EQ(c.set->retainCount(), 0xFFFFFFFFu) << c.what;
  }
  EXPECT_EQ(cls->decimalDigitCharacterSet(), cls->decimalDigitCharacterSet());
  // No bitmap built by asking has U+FFFF, whatever the set says.
  auto* bits = static_cast<const uint8_t*>(cls->illegalCharacterSet()->bitmapRepresentation()->bytes());
  EXPECT_FALSE(ks::charset::bitOf(bits, 0xFFFF));
}

TEST_F(CharacterSet, Inversion) {
  KSCharacterSet* empty = range(0, 0);
  KSCharacterSet* inverse = empty->invertedSet();
  EXPECT_EQ(inverse->count(), 65536u);
  EXPECT_FALSE(inverse->isEmpty());
  EXPECT_EQ(inverse->invertedSet(), empty);
  KSCharacterSet* notLetters = KSCharacterSet::class_()->letterCharacterSet()->invertedSet();
  EXPECT_FALSE(notLetters->isEmpty());
  EXPECT_TRUE(notLetters->characterIsMember('1'));
  EXPECT_FALSE(notLetters->characterIsMember('q'));
  KSMutableCharacterSet* copy = notLetters->mutableCopy();
  EXPECT_TRUE(copy->characterIsMember('1') && !copy->characterIsMember('q'));
  KSRelease(copy);
}

TEST_F(CharacterSet, MutableFlagGuardsSharedSets) {
  KSMutableCharacterSet* set = mutableRange('a', 3);
  EXPECT_TRUE(set->isMutable());
  // The inverse of a mutable set copies it: later changes do not reach it.
  KSCharacterSet* inverse = set->invertedSet();
  KSCharacterSet* wrapper = KSCharacterSet::class_()->whitespaceCharacterSet()->invertedSet();
  auto invertedWith = [](id of) {
    id fresh = KSAllocateObject(KSInvertedCharacterSet::class_(), 0, nullptr);
    return KSAutorelease(ks::send<KSCharacterSet*>(fresh, ks::sel<"initWithCharacterSet:">(), of));
  };
  KSCharacterSet* initialized = invertedWith(set);
  EXPECT_EQ(invertedWith(nil), nullptr);
  set->addCharactersInString(string("z"));
  EXPECT_TRUE(initialized->characterIsMember('z'));
  EXPECT_TRUE(inverse->characterIsMember('z'));
  EXPECT_FALSE(inverse->characterIsMember('a'));
  EXPECT_FALSE(wrapper->characterIsMember(' '));
  set->makeImmutable();
  EXPECT_FALSE(set->isMutable());
  EXPECT_TRUE(raises([&] { set->addCharactersInString(string("q")); }));
  EXPECT_TRUE(raises([&] { set->invert(); }));
  EXPECT_FALSE(set->characterIsMember('q'));
  // Sets made through the immutable face are immutable too.
  auto* big = static_cast<KSMutableCharacterSet*>(inString(string(repeat('x', 70).c_str())));
  EXPECT_FALSE(big->isMutable());
  EXPECT_TRUE(raises([&] { big->removeCharactersInString(string("x")); }));
}

TEST_F(CharacterSet, MutationAndAlgebraWithEachForm) {
  KSMutableCharacterSet* set = mutableRange('a', 26);
  set->removeCharactersInRange(KSRange{'d', 23});
  set->addCharactersInRange(KSRange{0xFFFE, 10});  // ends at U+FFFF
  EXPECT_EQ(set->count(), 5u);
  set->formIntersectionWithCharacterSet(KSCharacterSet::class_()->letterCharacterSet());
  EXPECT_EQ(set->count(), 3u);
  set->formUnionWithCharacterSet(inString(string("XYZ")));
  set->formUnionWithCharacterSet(KSCharacterSet::class_()->decimalDigitCharacterSet());
  set->formUnionWithCharacterSet(mutableRange(0x400, 2));
  uint32_t digits = KSCharacterSet::class_()->decimalDigitCharacterSet()->count();
  EXPECT_EQ(set->count(), 3u + 3 + digits + 2);
  set->invert();
  EXPECT_EQ(set->count(), 65536u - (3 + 3 + digits + 2));
  EXPECT_TRUE(set->characterIsMember(0xFFFF));
}

TEST_F(CharacterSet, BitmapsOfAnyLengthAndArchives) {
  uint8_t byte = 0x02;  // U+0001
  KSCharacterSet* shortOne =
      KSCharacterSet::class_()->characterSetWithBitmapRepresentation(KSData::class_()->dataWithBytes_length(&byte, 1));
  EXPECT_EQ(shortOne->count(), 1u);
  EXPECT_TRUE(shortOne->characterIsMember(1));
  EXPECT_EQ(shortOne->bitmapRepresentation()->length(), KSCharacterSetBitmapSize);

  KSCharacterSet* sets[] = {range(65, 26), inString(string("hello")), mutableRange(0x3000, 40),
                            KSCharacterSet::class_()->punctuationCharacterSet(), range(1, 3)->invertedSet()};
  for (KSCharacterSet* set : sets) {
    id back = unarchive(archive(set));
    ASSERT_NE(back, nil) << set->isa->name;
    EXPECT_TRUE(set->isEqual(back)) << set->isa->name;
  }
  EXPECT_EQ(unarchive(archive(KSCharacterSet::class_()->punctuationCharacterSet())),
            KSCharacterSet::class_()->punctuationCharacterSet());
}

TEST_F(CharacterSet, ArchivedStandardSetOffsetIsChecked) {
  KSData* good = archive(KSCharacterSet::class_()->whitespaceCharacterSet());
  std::string bytes(static_cast<const char*>(good->bytes()), good->length());
  // The offset 1 is the archive's last integer; make it 12.
  size_t at = bytes.rfind('\x01');
  ASSERT_NE(at, std::string::npos);
  auto edited = [&](char offset) {
    bytes[at] = offset;
    return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
  };
  EXPECT_EQ(unarchive(edited('\x0B')), KSCharacterSet::class_()->punctuationCharacterSet());
  EXPECT_TRUE(raises([&] { unarchive(edited('\x0C')); }));
  EXPECT_TRUE(raises([&] { unarchive(edited('\xFF')); }));
}

TEST_F(CharacterSet, FilesAreBoundedByTheBitmap) {
  char dir[] = "/tmp/charset_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  auto write = [&](const char* name, const std::string& bytes) {
    std::string path = std::string(dir) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return string(path.c_str());
  };
  struct Case {
    const char* name;
    std::string contents;
    std::vector<unichar> in, out;
    uint32_t count;
  } cases[] = {
      {"short.bitmap", std::string("\x02", 1), {1}, {0, 8, 0xFFFF}, 1},
      {"good.dict",
       "{nsingles = 2; nranges = 1; singmin = 0x41; singmax = 0x5A; singles = (0x41, 0x5A); ranges = (0x3000, "
       "0x3009);}",
       {'A', 'Z', 0x3000, 0x3009}, {'B', 0x300A}, 12},
      // Counts beyond the arrays, codes beyond U+FFFF and a reversed range.
      {"bad.dict",
       "{nsingles = 99; nranges = 9; singles = (0x41, 0x1FFFF); ranges = (0x50, 0x40, 0xFFFE, 0x10005, 0x60, 0x61);}",
       {'A', 0x60, 0x61}, {0x50, 0x45, 0xFFFE}, 3},
      {"other.txt", "A", {}, {'A'}, 0},
  };
  for (const Case& c : cases) {
    KSCharacterSet* set = KSCharacterSet::class_()->characterSetWithContentsOfFile(write(c.name, c.contents));
    ASSERT_NE(set, nullptr) << c.name;
    EXPECT_FALSE(set->isMutable()) << c.name;
    EXPECT_EQ(set->count(), c.count) << c.name;
    for (unichar ch : c.in) EXPECT_TRUE(set->characterIsMember(ch)) << c.name << " " << ch;
    for (unichar ch : c.out) EXPECT_FALSE(set->characterIsMember(ch)) << c.name << " " << ch;
    unlink((std::string(dir) + "/" + c.name).c_str());
  }
  EXPECT_EQ(KSCharacterSet::class_()->characterSetWithContentsOfFile(string("/nonexistent/x.bitmap"))->count(), 0u);
  rmdir(dir);
}

TEST_F(CharacterSet, ParseIntegerFromString) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {{"0x1F", 31}, {"31", 31}, {"1A", 20}, {"  42z", 42}, {"0xff", 255}, {"", 0}, {"x1", 0}};
  for (const Case& c : cases) EXPECT_EQ(KSParseIntegerFromString(string(c.text)), c.value) << c.text;
  EXPECT_EQ(KSParseIntegerFromString(nullptr), 0u);
}

}  // namespace
