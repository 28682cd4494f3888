// Mutable strings and their gap buffers: how the buffer grows and shrinks,
// edits at and away from the gap (checked against a plain model), a string
// inserted into itself, copy-on-write, the move from 8-bit to 16-bit
// contents, the capacity field, formatting into a mutable string, and the
// cheap read-only view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSCheapMutableString.h"
#include "keelson/text/KSConcreteMutableString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/text/KSStringWithGap.h"
#include "keelson/text/tests/text_test_support.h"

namespace {

KSConcreteMutableString* newMutable() {
  return KSAutorelease(ks::as<KSConcreteMutableString>(KSMutableString::class_()->alloc()->init()));
}

KSConcreteMutableString* mutableWith(KSString* text) {
  return ks::as<KSConcreteMutableString>(KSMutableString::class_()->stringWithString(text));
}

bool mine(KSConcreteMutableString* m) { return m->_flags & ks::mutableflags::contentsIsMine; }
bool eightBit(KSConcreteMutableString* m) { return m->_flags & ks::mutableflags::contentsIsCString; }

// A string that claims 8-bit contents it cannot give as bytes of the
// internal encoding: what a buggy or foreign string class may do.
struct ClaimsBytes : KSString {
  KS_CLASS_FACE(ClaimsBytes)
};

uint32_t claimsLength(ClaimsBytes*, SEL) { return 2; }
unichar claimsCharacterAt(ClaimsBytes*, SEL, uint32_t index) { return index == 0 ? u'x' : 0x263A; }
const char* claimsBytes(ClaimsBytes*, SEL) { return "x?"; }

}  // namespace

KS_CLASS_DEFINITION(ClaimsBytes, KSString);
KS_REGISTER_CLASS(ClaimsBytes, {
                                   ks::method<claimsLength>("length"),
                                   ks::method<claimsCharacterAt>("characterAtIndex:"),
                                   ks::method<claimsBytes>("_fastCStringContents"),
                               });

namespace {

TEST(MutableString, AllocatingTheAbstractClassGivesTheConcreteOne) {
  KSConcreteMutableString* m = newMutable();
  EXPECT_EQ(className(m), "KSConcreteMutableString");
  EXPECT_EQ(m->length(), 0u);
  EXPECT_EQ(m->contents, __KSEmptyString);
  EXPECT_FALSE(mine(m));
  EXPECT_EQ(ks::decodeCapacity(m->_flags >> ks::mutableflags::capacityShift), 32u);
}

// Appending one character at a time to a string made with init: a new
// buffer only when the text outgrows the old one, half again the length or
// the capacity, whichever is larger.
TEST(MutableString, BufferGrowsByHalfAgain) {
  struct Growth {
    uint32_t length;
    uint32_t size;
    bool operator==(const Growth&) const = default;
  };
  auto growthOf = [](auto append) {
    KSConcreteMutableString* m = newMutable();
    std::vector<Growth> growth;
    uint32_t size = 0;
    for (uint32_t n = 1; n <= 120; n++) {
      append(m);
      EXPECT_EQ(m->length(), n);
      uint32_t now = ks::gapBufferSize(m->contents);
      if (now != size) growth.push_back({n, now});
      size = now;
    }
    EXPECT_EQ(charactersOf(m), std::u16string(120, u'q'));
    return growth;
  };

  std::vector<Growth> expected{{1, 32}, {33, 49}, {50, 75}, {76, 114}, {115, 172}};
  EXPECT_EQ(growthOf([](KSConcreteMutableString* m) {
              m->replaceCharactersInRange_withCString_length(KSMakeRange(m->length(), 0), "q", 1);
            }),
            expected);
  // Through appendString: the first string is kept as the whole text, so
  // the first buffer comes with the second character.
  expected.front().length = 2;
  EXPECT_EQ(growthOf([](KSConcreteMutableString* m) { m->appendString(ks::str<"q">()); }), expected);
}

TEST(MutableString, BufferShrinksWhenFarLargerThanTheText) {
  KSConcreteMutableString* m = newMutable();
  std::string text(1000, 'a');
  m->replaceCharactersInRange_withCString_length(KSMakeRange(0, 0), text.data(), 1000);
  m->replaceCharactersInRange_withCString_length(KSMakeRange(0, 0), "b", 1);
  EXPECT_EQ(ks::gapBufferSize(m->contents), 1500u);
  m->deleteCharactersInRange(KSMakeRange(10, 900));
  EXPECT_EQ(m->length(), 101u);
  EXPECT_EQ(ks::gapBufferSize(m->contents), 151u);  // more than twice the text: cut to half again
  EXPECT_EQ(std::string(m->cString()), "b" + std::string(100, 'a'));
  m->deleteCharactersInRange(KSMakeRange(0, 101));
  EXPECT_EQ(ks::gapBufferSize(m->contents), 32u);  // never below the capacity
}

// Random edits at random places, each checked against std::u16string: the
// gap moves both ways, across deleted runs, and the buffer grows and shrinks.
TEST(MutableString, RandomEditsMatchAPlainString) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "16-bit" : "8-bit");
    KSConcreteMutableString* m = newMutable();
    std::u16string model;
    uint64_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return bound ? static_cast<uint32_t>((seed >> 33) % bound) : 0u;
    };
    KSString* copy = nullptr;
    std::u16string copied;
    for (int step = 0; step < 3000; step++) {
      uint32_t length = static_cast<uint32_t>(model.size());
      uint32_t at = next(length + 1);
      uint32_t cut = next(length - at + 1);
      if (next(4) == 0) cut = 0;
      std::u16string piece;
      for (uint32_t i = next(length > 400 ? 3 : 40); i > 0; i--)
        piece += static_cast<char16_t>(wide && next(5) == 0 ? 0x263A : u'a' + next(26));
      std::string bytes(piece.begin(), piece.end());  // the 8-bit variant's pieces are ASCII
      auto count = static_cast<uint32_t>(piece.size());
      switch (next(3)) {
        case 0:
          m->replaceCharactersInRange_withString(
              KSMakeRange(at, cut), wide ? u16(piece) : KSString::class_()->stringWithCString_length(bytes.data(), count));
          break;
        case 1:
          if (wide)
            m->replaceCharactersInRange_withCharacters_length(KSMakeRange(at, cut),
                                                              reinterpret_cast<const unichar*>(piece.data()), count);
          else
            m->replaceCharactersInRange_withCString_length(KSMakeRange(at, cut), bytes.data(), count);
          break;
        default:
          m->deleteCharactersInRange(KSMakeRange(at, cut));
          piece.clear();
      }
      model.replace(at, cut, piece);
      ASSERT_EQ(charactersOf(m), model) << "step " << step;
      if (step % 500 == 250) {
        KSRelease(copy);
        copy = m->copy();
        copied = model;
      }
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(charactersOf(copy), copied);
    KSRelease(copy);
    EXPECT_EQ(eightBit(m), !wide);
  }
}

TEST(MutableString, InsertingAStringIntoItself) {
  struct Case {
    std::u16string start;
    KSRange range;
    std::u16string result;
  };
  const Case cases[] = {
      {u"abc", {1, 0}, u"aabcbc"},  {u"abc", {1, 1}, u"aabcc"},     {u"abc", {0, 3}, u"abc"},
      {u"abc", {3, 0}, u"abcabc"},  {u"a\u263Ac", {1, 0}, u"aa\u263Ac\u263Ac"},
  };
  for (const Case& c : cases) {
    for (bool edited : {false, true}) {
      KSConcreteMutableString* m = mutableWith(u16(c.start));
      if (edited) {  // contents already a gap buffer of its own
        m->appendString(ks::str<"z">());
        m->deleteCharactersInRange(KSMakeRange(m->length() - 1, 1));
        ASSERT_TRUE(mine(m));
      }
      m->replaceCharactersInRange_withString(c.range, m);
      EXPECT_EQ(charactersOf(m), c.result) << std::string(c.start.begin(), c.start.end()) << " edited " << edited;
    }
  }

  // A shared buffer is copied before the insertion writes anything.
  KSConcreteMutableString* m = mutableWith(ks::str<"abc">());
  m->appendString(ks::str<"d">());
  auto* copy = KSAutorelease(m->copy());
  m->insertString_atIndex(m, 1);
  EXPECT_EQ(charactersOf(m), u"aabcdbcd");
  EXPECT_EQ(charactersOf(copy), u"abcd");
}

TEST(MutableString, CopiesShareTheBufferUntilTheNextEdit) {
  KSConcreteMutableString* m = mutableWith(ks::str<"hello">());
  m->appendString(ks::str<" world">());
  KSString* buffer = m->contents;
  auto* copy = KSAutorelease(m->copy());
  EXPECT_EQ(copy, buffer);  // no text copied
  EXPECT_EQ(copy->retainCount(), 2u);
  m->replaceCharactersInRange_withString(KSMakeRange(0, 5), ks::str<"HELLO">());
  EXPECT_NE(m->contents, buffer);
  EXPECT_EQ(copy->retainCount(), 1u);
  EXPECT_EQ(std::string(copy->cString()), "hello world");
  EXPECT_EQ(std::string(m->cString()), "HELLO world");

  // A mutable copy shares the buffer too, and each side copies on its edit.
  auto* second = ks::as<KSConcreteMutableString>(KSAutorelease(m->mutableCopy()));
  EXPECT_EQ(second->contents, m->contents);
  second->appendString(ks::str<"!">());
  m->deleteCharactersInRange(KSMakeRange(0, 6));
  EXPECT_EQ(std::string(second->cString()), "HELLO world!");
  EXPECT_EQ(std::string(m->cString()), "world");
}

// Appends that fit the gap go straight in, but never into a buffer a copy
// still shares, and units taken from the string's own text arrive intact.
TEST(MutableString, AppendsAtTheGapRespectSharingAndOwnText) {
  struct Case {
    KSString* text;
    bool bytes;  // append through the C-string method, else 16-bit characters
  };
  for (const Case& c : {Case{ks::str<"abc">(), true}, Case{u16(u"\u263Abc"), false}}) {
    KSConcreteMutableString* m = mutableWith(c.text);
    auto append = [&](const void* units, uint32_t count) {
      KSRange end = KSMakeRange(m->length(), 0);
      if (c.bytes)
        m->replaceCharactersInRange_withCString_length(end, static_cast<const char*>(units), count);
      else
        m->replaceCharactersInRange_withCharacters_length(end, static_cast<const unichar*>(units), count);
    };
    const char d = 'd';
    const unichar e = u'e';
    append(c.bytes ? static_cast<const void*>(&d) : &e, 1);  // the buffer now has room at its end
    std::u16string before = charactersOf(m);
    auto* copy = KSAutorelease(m->copy());
    KSString* shared = m->contents;
    append(c.bytes ? static_cast<const void*>(&d) : &e, 1);
    SCOPED_TRACE(c.bytes ? "8-bit" : "16-bit");
    EXPECT_NE(m->contents, shared);
    EXPECT_EQ(charactersOf(copy), before);
    EXPECT_EQ(charactersOf(m), before + (c.bytes ? u"d" : u"e"));

    // The first two units of the string's own storage, appended while the gap has room for them.
    do m->appendString(ks::str<"x">());
    while (ks::gapBufferSize(m->contents) < m->length() + 2);
    ASSERT_TRUE(mine(m));
    std::u16string now = charactersOf(m);
    const void* own = c.bytes ? static_cast<const void*>(ks::as<KSCStringWithGap>(m->contents)->bytes)
                              : ks::as<KSUnicodeStringWithGap>(m->contents)->characters;
    append(own, 2);
    EXPECT_EQ(charactersOf(m), now + now.substr(0, 2));
  }
}

// A string whose units are read where they lie goes into the gap directly;
// the same text through a mutable copy of it takes the general edit. Both
// must leave the same characters, contents class and buffer size, whether
// the gap has room, must grow, is elsewhere or the buffer is shared.
TEST(MutableString, StoredStringsEditLikeAnyOther) {
  const char internalE = '\x8E';  // U+00E9 in the internal encoding
  const unichar sigma[] = {0x03A3, u'x'};
  const unichar wideId[] = {u'i', u'd'};
  struct Source {
    const char* name;
    KSString* string;
  };
  const Source sources[] = {
      {"constant", ks::str<", ">()},
      {"8-bit inline", KSAutorelease(_KSNewInlineCString("NAME", 4, nullptr))},
      {"8-bit beyond ASCII", KSAutorelease(_KSNewInlineCString(&internalE, 1, nullptr))},
      {"8-bit empty", KSAutorelease(_KSNewInlineCString("", 0, nullptr))},
      {"16-bit ASCII", KSAutorelease(_KSNewInlineUnicodeString(wideId, 2, nullptr))},
      {"16-bit beyond Latin", KSAutorelease(_KSNewInlineUnicodeString(sigma, 2, nullptr))},
      {"16-bit empty", KSAutorelease(_KSNewInlineUnicodeString(nullptr, 0, nullptr))},
  };
  enum Where { kEndWithRoom, kEndWhenFull, kMiddle, kShared };
  const char* const whereNames[] = {"end with room", "end when full", "middle", "shared"};
  for (KSString* base : {ks::str<"abc">(), u16(u"\u263Abc")}) {
    for (const Source& source : sources) {
      for (Where where : {kEndWithRoom, kEndWhenFull, kMiddle, kShared}) {
        SCOPED_TRACE(std::string(className(base)) + ", " + source.name + ", " + whereNames[where]);
        auto edited = [&](KSString* inserted) {
          KSConcreteMutableString* m = mutableWith(base);
          m->appendString(ks::str<"d">());  // the contents are now its own buffer, room at the end
          if (where == kEndWhenFull)
            while (ks::gapBufferSize(m->contents) > m->length()) m->appendString(ks::str<"e">());
          KSString* copy = where == kShared ? KSAutorelease(m->copy()) : nullptr;
          std::u16string before = charactersOf(m);
          uint32_t at = where == kMiddle ? 1 : m->length();
          m->insertString_atIndex(inserted, at);
          if (copy) {
            EXPECT_EQ(charactersOf(copy), before);
          }
          EXPECT_EQ(charactersOf(m), before.substr(0, at) + charactersOf(source.string) + before.substr(at));
          return m;
        };
        KSConcreteMutableString* direct = edited(source.string);
        KSConcreteMutableString* general = edited(KSMutableString::class_()->stringWithString(source.string));
        EXPECT_EQ(charactersOf(direct), charactersOf(general));
        EXPECT_EQ(className(direct->contents), className(general->contents));
        EXPECT_EQ(eightBit(direct), eightBit(general));
        EXPECT_EQ(ks::gapBufferSize(direct->contents), ks::gapBufferSize(general->contents));
      }
    }
  }
}

TEST(MutableString, WholeTextOfAFreshStringIsKeptAsGiven) {
  KSString* given = u16(u"r\u00e9sum\u00e9");
  KSConcreteMutableString* m = newMutable();
  m->setString(given);
  EXPECT_EQ(m->contents, given);
  EXPECT_FALSE(mine(m));
  m->appendString(ks::str<"!">());
  EXPECT_TRUE(mine(m));
  EXPECT_EQ(charactersOf(given), u"r\u00e9sum\u00e9");
  EXPECT_EQ(charactersOf(m), u"r\u00e9sum\u00e9!");
}

TEST(MutableString, NonASCIITextTurnsEightBitContentsSixteenBit) {
  KSConcreteMutableString* m = mutableWith(ks::str<"abc">());
  m->appendString(ks::str<"def">());
  ASSERT_TRUE(eightBit(m));
  EXPECT_EQ(className(m->contents), "KSCStringWithGap");
  m->insertString_atIndex(u16(u"\u263A"), 3);
  EXPECT_FALSE(eightBit(m));
  EXPECT_EQ(className(m->contents), "KSUnicodeStringWithGap");
  EXPECT_EQ(charactersOf(m), u"abc\u263Adef");
  EXPECT_EQ(m->_fastCStringContents(), nullptr);
}

// A string that answers 8-bit contents but cannot give its characters as
// bytes of the internal encoding: the gap buffer turns 16-bit with the right
// text rather than keep bytes that were never written.
TEST(MutableString, EightBitBufferWidensWhenASourceCannotGiveBytes) {
  auto* claims = KSAutorelease(ClaimsBytes::class_()->alloc());
  ASSERT_NE(claims->_fastCStringContents(), nullptr);

  KSConcreteMutableString* inPlace = mutableWith(ks::str<"ab">());
  inPlace->appendString(ks::str<"cd">());
  ASSERT_TRUE(mine(inPlace) && eightBit(inPlace));
  inPlace->insertString_atIndex(claims, 2);

  KSConcreteMutableString* rebuilt = mutableWith(ks::str<"abcd">());  // contents not its own yet
  ASSERT_FALSE(mine(rebuilt));
  rebuilt->insertString_atIndex(claims, 2);

  for (KSConcreteMutableString* m : {inPlace, rebuilt}) {
    EXPECT_EQ(charactersOf(m), u"abx\u263Acd");
    EXPECT_EQ(className(m->contents), "KSUnicodeStringWithGap");
    EXPECT_FALSE(eightBit(m));
    m->appendString(ks::str<"e">());  // and it goes on editing normally
    EXPECT_EQ(charactersOf(m), u"abx\u263Acde");
  }
}

TEST(MutableString, BadRangesRaiseAndChangeNothing) {
  KSConcreteMutableString* m = mutableWith(ks::str<"abc">());
  m->appendString(ks::str<"d">());
  const unichar x[] = {u'x'};
  const KSRange bad[] = {{5, 0}, {2, 3}, {4, 1}, {1, 0xFFFFFFFFu}, {0xFFFFFFFFu, 2}};
  for (KSRange range : bad) {
    Raised raised = raisedBy([&] { m->deleteCharactersInRange(range); });
    EXPECT_EQ(raised.name, "KSRangeException") << range.location << "," << range.length;
    EXPECT_EQ(raised.reason, "[KSConcreteMutableString replaceCharactersInRange:withString:]: Out of bounds");
    raised = raisedBy([&] { m->replaceCharactersInRange_withCString_length(range, "x", 1); });
    EXPECT_EQ(raised.reason, "[KSConcreteMutableString replaceCharactersInRange:withCString:length:]: Out of bounds");
    raised = raisedBy([&] { m->replaceCharactersInRange_withCharacters_length(range, x, 1); });
    EXPECT_EQ(raised.name, "KSRangeException");
    EXPECT_EQ(std::string(m->cString()), "abcd");
  }
  EXPECT_EQ(raisedBy([&] { m->characterAtIndex(4); }).name, "KSRangeException");
}

// The count shares the flag word with the contents flags and the capacity:
// counting past the inline field and back changes neither, and an edit made
// while the count has spilled keeps the count.
TEST(MutableString, CountingLeavesTheOwnersBitsOfTheWordAlone) {
  using namespace ks::mutableflags;
  constexpr uint32_t countBits = refsMask | hasExternalRefCount;
  auto* m = ks::as<KSConcreteMutableString>(KSMutableString::class_()->stringWithCapacity(40000));
  m->appendString(ks::str<"hel">());
  m->appendString(ks::str<"lo">());  // the second edit writes its own buffer
  const uint32_t owners = m->_flags & ~countBits;
  ASSERT_TRUE(owners & contentsIsMine);
  ASSERT_NE(owners >> capacityShift, 0u);
  for (int i = 0; i < 300; i++) m->retain();
  EXPECT_EQ(m->retainCount(), 301u);
  EXPECT_TRUE(m->_flags & hasExternalRefCount);
  EXPECT_EQ(m->_flags & ~countBits, owners);
  m->appendString(ks::str<" world">());
  EXPECT_EQ(m->retainCount(), 301u);
  for (int i = 0; i < 300; i++) m->release();
  EXPECT_EQ(m->retainCount(), 1u);
  EXPECT_EQ(m->_flags & countBits, 0u);
  EXPECT_EQ(m->_flags & ~countBits, owners);
  EXPECT_EQ(std::string(m->cString()), "hello world");
}

TEST(MutableString, CapacityIsStoredInStepsAbove32767) {
  struct Case {
    uint32_t requested, field, stored;
  };
  const Case cases[] = {
      {0, 0, 0},           {32, 32, 32},       {32767, 32767, 32767},           {32768, 32768, 32768},
      {32769, 32769, 33024}, {40000, 32797, 40192}, {10000000, 65535, 8421120},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ks::encodeCapacity(c.requested), c.field) << c.requested;
    EXPECT_EQ(ks::decodeCapacity(c.field), c.stored) << c.requested;
  }
  // The first buffer of a string made with a large capacity has the rounded size.
  auto* m = ks::as<KSConcreteMutableString>(KSMutableString::class_()->stringWithCapacity(40000));
  m->replaceCharactersInRange_withCString_length(KSMakeRange(0, 0), "x", 1);
  EXPECT_EQ(ks::gapBufferSize(m->contents), 40192u);
}

TEST(MutableString, CopyAndReleaseHandsOverATrimmedBuffer) {
  auto* m = ks::as<KSConcreteMutableString>(KSMutableString::class_()->alloc());
  m->initWithCapacity(100);
  m->replaceCharactersInRange_withCString_length(KSMakeRange(0, 0), "world", 5);
  m->insertString_atIndex(ks::str<"hello ">(), 0);  // gap left in the middle
  KSString* buffer = m->contents;
  KSString* result = m->_copyAndRelease();
  EXPECT_EQ(result, buffer);
  EXPECT_EQ(result->retainCount(), 1u);
  EXPECT_EQ(ks::gapBufferSize(result), 11u);
  EXPECT_EQ(std::string(result->cString()), "hello world");
  KSRelease(result);

  m = ks::as<KSConcreteMutableString>(KSMutableString::class_()->alloc());
  m->initWithCapacity(100);
  m->appendString(ks::str<"gone">());
  m->appendString(ks::str<"!">());
  m->deleteCharactersInRange(KSMakeRange(0, 5));
  EXPECT_EQ(m->_copyAndRelease(), __KSEmptyString);
}

// Bytes or characters taken from the string's own storage stay valid while
// the edit moves that storage.
TEST(MutableString, SourceInsideTheEditedBuffer) {
  KSConcreteMutableString* m = mutableWith(ks::str<"abcdefghijklmnopqrstuvwxyz0123456">());
  m->appendString(ks::str<"7">());
  const char* own = m->_fastCStringContents();
  m->replaceCharactersInRange_withCString_length(KSMakeRange(0, 0), own, m->length());
  EXPECT_EQ(std::string(m->cString()), "abcdefghijklmnopqrstuvwxyz01234567abcdefghijklmnopqrstuvwxyz01234567");

  KSConcreteMutableString* w = mutableWith(u16(u"\u263A123456789012345678901234567890"));
  w->appendString(ks::str<"!">());
  auto* buffer = ks::as<KSUnicodeStringWithGap>(w->contents);
  ks::gapPack(w->contents);
  std::u16string before = charactersOf(w);
  w->replaceCharactersInRange_withCharacters_length(KSMakeRange(w->length(), 0), buffer->characters, w->length());
  EXPECT_EQ(charactersOf(w), before + before);
}

TEST(MutableString, CStringsOutsideTheInternalEncodingAreDecoded) {
  struct CodePage {
    explicit CodePage(uint32_t page) { set(page); }
    ~CodePage() { set(0); }
    void set(uint32_t page) {
      ks::setAnsiCodePage(page);
      ks::forgetDefaultCStringEncoding();
    }
  } codePage(1252);
  KSConcreteMutableString* m = mutableWith(ks::str<"caf">());
  m->replaceCharactersInRange_withCString_length(KSMakeRange(3, 0), "\xE9!", 2);
  EXPECT_EQ(charactersOf(m), u"caf\u00e9!");
  // Shift JIS is not decoded yet: its bytes from 0x80 on cannot be read.
  codePage.set(932);
  Raised raised = raisedBy([&] { m->replaceCharactersInRange_withCString_length(KSMakeRange(0, 0), "\x82", 1); });
  EXPECT_EQ(raised.name, "KSCharacterConversionException");
  EXPECT_EQ(raised.reason, "*** -[KSConcreteMutableString replaceCharactersInRange:withCString:length:]: Bad cString");
  EXPECT_EQ(charactersOf(m), u"caf\u00e9!");
}

TEST(MutableString, FormatsIntoItself) {
  KSConcreteMutableString* m = mutableWith(ks::str<"old">());
  m->setStringWithFormat_locale_arguments(ks::str<"%@-%d">(), nil, ks::FormatArgs<KSString*, int>(m, 7).list());
  EXPECT_EQ(std::string(m->cString()), "old-7");
  m->appendFormat(ks::str<" [%@]">(), m);
  EXPECT_EQ(std::string(m->cString()), "old-7 [old-7]");
  m->appendFormat(m);  // the text itself as the format
  EXPECT_EQ(std::string(m->cString()), "old-7 [old-7]old-7 [old-7]");

  KSString* made = KSString::class_()->stringWithFormat(ks::str<"Total: %d%%">(), 5);
  EXPECT_EQ(std::string(made->cString()), "Total: 5%");
  EXPECT_EQ(className(made), "KSCStringWithGap");
  EXPECT_EQ(ks::gapBufferSize(made), 9u);
  KSMutableString* mutableMade = KSMutableString::class_()->stringWithFormat(ks::str<"%s/%c">(), "dir", 'x');
  EXPECT_EQ(std::string(mutableMade->cString()), "dir/x");
  EXPECT_EQ(className(mutableMade), "KSConcreteMutableString");
}

// A formatted immutable string is built without the mutable string it
// stands for: it must be the very gap buffer that route hands over.
TEST(MutableString, FormattedStringsMatchTheMutableRoute) {
  KSString* wide = u16(u"\u263A and more");
  std::string longText(300, 'z');
  struct Case {
    const char* name;
    KSString* format;
    KSString* argument;
  };
  for (const Case& c : {Case{"8-bit", ks::str<"%d %@ %f">(), ks::str<"items">()},
                        Case{"16-bit", ks::str<"%d %@ %f">(), wide},
                        Case{"past the capacity", ks::str<"%d %@ %f">(), KSString::class_()->stringWithCString(longText.c_str())},
                        Case{"empty", ks::str<"%@">(), ks::str<"">()}}) {
    SCOPED_TRACE(c.name);
    KSString* made = KSString::class_()->stringWithFormat(c.format, 42, c.argument, 3.25);
    auto* m = ks::as<KSConcreteMutableString>(KSConcreteMutableString::class_()->alloc());
    m->initWithCapacity(100);
    m->setStringWithFormat_locale_arguments(c.format, nil,
                                            ks::FormatArgs<int, KSString*, double>(42, c.argument, 3.25).list());
    KSString* routed = KSAutorelease(m->_copyAndRelease());
    EXPECT_EQ(charactersOf(made), charactersOf(routed));
    ASSERT_EQ(className(made), className(routed));
    if (!ks::isGapBuffer(routed)) {
      EXPECT_EQ(made, routed);  // the shared empty string
      continue;
    }
    EXPECT_EQ(ks::gapBufferSize(made), ks::gapBufferSize(routed));
    EXPECT_EQ(made->retainCount(), routed->retainCount());
    // The flag words agree: ownership of the storage, the capacity field, no extra references.
    uint32_t madeFlags = made->isa == KSCStringWithGap::class_() ? ks::as<KSCStringWithGap>(made)->_flags
                                                                  : ks::as<KSUnicodeStringWithGap>(made)->_flags;
    uint32_t routedFlags = routed->isa == KSCStringWithGap::class_() ? ks::as<KSCStringWithGap>(routed)->_flags
                                                                      : ks::as<KSUnicodeStringWithGap>(routed)->_flags;
    EXPECT_EQ(madeFlags, routedFlags);
  }
}

TEST(CheapMutableString, ViewsACallersBuffer) {
  auto* cheap = KSAutorelease(KSCheapMutableString::class_()->alloc());
  char bytes[] = "a\xE9z";
  cheap->setContentsNoCopy_length_freeWhenDone_isUnicode(bytes, 3, NO, NO);
  EXPECT_EQ(cheap->length(), 3u);
  EXPECT_EQ(cheap->characterAtIndex(1), 0xE9);  // zero-extended, not widened
  EXPECT_EQ(cheap->cString(), bytes);
  EXPECT_EQ(cheap->fastestEncoding(), _KSDefaultCStringEncoding());
  EXPECT_EQ(raisedBy([&] { cheap->characterAtIndex(3); }).reason,
            "[KSCheapMutableString characterAtIndex:]: Out of bounds");

  auto* characters = static_cast<unichar*>(KSZoneMalloc(nullptr, 4));
  characters[0] = 0x263A;
  characters[1] = u'!';
  cheap->setContentsNoCopy_length_freeWhenDone_isUnicode(characters, 2, YES, YES);
  EXPECT_EQ(charactersOf(cheap), u"\u263A!");
  EXPECT_EQ(cheap->fastestEncoding(), KSUnicodeStringEncoding);
  // Pointing it elsewhere frees the buffer that went with it (ASan reports a leak otherwise).
  cheap->setContentsNoCopy_length_freeWhenDone_isUnicode(bytes, 1, NO, NO);
  EXPECT_EQ(charactersOf(cheap), u"a");

  Raised raised = raisedBy([&] { cheap->appendString(ks::str<"x">()); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason,
            "*** -replaceCharactersInRange:withString: only defined for abstract class.  "
            "Define -[KSCheapMutableString replaceCharactersInRange:withString:]!");
}

}  // namespace
