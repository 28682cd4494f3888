// The string cluster: the per-zone placeholder, the class each initializer
// picks, the inline/external boundary, inline reference counts, substrings
// that copy or share (and when a shared one lets its parent go), appending.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleString.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/text/tests/text_test_support.h"
#include "runtime/obrt_thread.h"

namespace {

const unichar* units(const std::u16string& text) { return reinterpret_cast<const unichar*>(text.data()); }
uint32_t size(const std::u16string& text) { return static_cast<uint32_t>(text.size()); }
uint32_t size(const std::string& text) { return static_cast<uint32_t>(text.size()); }

KSPlaceholderString* placeholder(KSZone* zone = nullptr) {
  return ks::as<KSPlaceholderString>(KSString::class_()->allocWithZone(zone));
}

// Strings the test owns, released when it ends.
class StringCluster : public ::testing::Test {
 protected:
  void TearDown() override {
    for (id object : owned) ks::send<void>(object, ks::sel<"release">());
    ks::setAnsiCodePage(0);
    ks::forgetDefaultCStringEncoding();
  }
  template <class T>
  T* own(T* object) {
    owned.push_back(object);
    return object;
  }
  KSString* ownString(id object) { return own(ks::as<KSString>(object)); }
  KSString* inlineC(const std::string& bytes) { return own(_KSNewInlineCString(bytes.data(), size(bytes), nullptr)); }
  KSString* inlineUnicode(const std::u16string& text) {
    return own(_KSNewInlineUnicodeString(units(text), size(text), nullptr));
  }
  std::vector<id> owned;
};

std::vector<std::string>& logLines() {
  static std::vector<std::string> lines;
  return lines;
}
void captureLine(const char* text, uint32_t length, BOOL) { logLines().emplace_back(text, length); }

TEST_F(StringCluster, OnePlaceholderPerZone) {
  KSPlaceholderString* p = placeholder();
  EXPECT_EQ(className(p), "KSPlaceholderString");
  EXPECT_EQ(placeholder(), p);
  EXPECT_EQ(placeholder(KSDefaultMallocZone()), p);
  EXPECT_EQ(ks::as<KSPlaceholderString>(KSString::class_()->alloc()), p);
  EXPECT_EQ(p->zoneForString, KSDefaultMallocZone());

  KSZone* zone = KSCreateZone(0, 0, YES);
  KSPlaceholderString* inZone = placeholder(zone);
  EXPECT_NE(inZone, p);
  EXPECT_EQ(inZone->zoneForString, zone);
  EXPECT_EQ(placeholder(), p);  // past the one-entry cache, found in the list
  EXPECT_EQ(placeholder(zone), inZone);

  // Never counted and never freed.
  EXPECT_EQ(p->retainCount(), 0xFFFFFFFFu);
  p->retain();
  p->release();
  p->release();
  p->autorelease();
  EXPECT_EQ(p->retainCount(), 0xFFFFFFFFu);
  EXPECT_EQ(placeholder(), p);

  // A subclass is not redirected.
  id plain = KSUnicodeString::class_()->allocWithZone(nullptr);
  EXPECT_EQ(className(plain), "KSUnicodeString");
  KSDeallocateObject(plain);
  KSRecycleZone(zone);
}

TEST_F(StringCluster, PlaceholderIsNoString) {
  EXPECT_EQ(placeholder()->init(), __KSEmptyString);
  EXPECT_EQ(__KSEmptyString->length(), 0u);
  logLines().clear();
  _KSSetLogCStringFunction(captureLine);
  Raised raised = raisedBy([] { placeholder()->length(); });
  _KSSetLogCStringFunction(nullptr);
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  ASSERT_EQ(logLines().size(), 1u);
  EXPECT_EQ(logLines()[0], "Did you forget to nest [KSString allocWithZone:NULL] and init?");

  raised = raisedBy([] { placeholder()->initWithCString(nullptr); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "[KSPlaceholderString initWithCString:]: NULL cString");
}

TEST_F(StringCluster, InitializersPickTheClass) {
  ks::setAnsiCodePage(1252);
  ks::forgetDefaultCStringEncoding();
  ASSERT_EQ(_KSDefaultCStringEncoding(), 12u);

  KSString* ascii = ownString(placeholder()->initWithCString("abc"));
  EXPECT_EQ(className(ascii), "KSInlineCString");
  EXPECT_STREQ(ascii->cString(), "abc");

  // A byte from 0x80 on is decoded in the default C-string encoding (code
  // page 1252: 0x80 is the euro sign) into 16-bit characters.
  KSString* decoded = ownString(placeholder()->initWithCString("a\x80"));
  EXPECT_EQ(className(decoded), "KSUnicodeString");
  EXPECT_EQ(charactersOf(decoded), u"a\u20AC");

  auto* noCopy = static_cast<char*>(KSZoneMalloc(nullptr, 3));
  memcpy(noCopy, "xyz", 3);
  KSString* taken = ownString(placeholder()->initWithCStringNoCopy_length_freeWhenDone(noCopy, 3, YES));
  EXPECT_EQ(className(taken), "KSCString");
  EXPECT_EQ(ks::as<KSCString>(taken)->bytes, noCopy);

  auto* latin = static_cast<char*>(KSZoneMalloc(nullptr, 1));
  latin[0] = '\xE9';  // freed by the initializer once decoded
  KSString* fromLatin = ownString(placeholder()->initWithCStringNoCopy_length_freeWhenDone(latin, 1, YES));
  EXPECT_EQ(className(fromLatin), "KSUnicodeString");
  EXPECT_EQ(charactersOf(fromLatin), u"\u00E9");

  const unichar chars[] = {'h', 'i'};
  KSString* copied = ownString(placeholder()->initWithCharacters_length(chars, 2));
  EXPECT_EQ(className(copied), "KSUnicodeString");
  EXPECT_NE(ks::as<KSSimpleString>(copied)->characters, chars);
  EXPECT_EQ(charactersOf(copied), u"hi");
}

TEST_F(StringCluster, DecodingBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    KSStringEncoding encoding;
    const char* expectedClass;
    std::u16string expected;
  } cases[] = {
      {"ascii", "plain", KSUTF8StringEncoding, "KSInlineCString", u"plain"},
      {"ascii past the inline buffer", std::string(1500, 'a'), KSUTF8StringEncoding, "KSCString",
       std::u16string(1500, u'a')},
      {"utf-8", "caf\xC3\xA9", KSUTF8StringEncoding, "KSInlineUnicodeString", u"caf\u00E9"},
      {"utf-8 past the inline buffer", std::string(600, 'a') + "\xC3\xA9", KSUTF8StringEncoding, "KSUnicodeString",
       std::u16string(600, u'a') + u"\u00E9"},
      {"16-bit units", std::string("\xFF\xFE\x41\x00", 4), KSUnicodeStringEncoding, "KSInlineUnicodeString", u"A"},
      {"a mark alone", std::string("\xFF\xFE", 2), KSUnicodeStringEncoding, "KSConstantString", u""},
  };
  for (const Case& c : cases) {
    KSString* s = ownString(placeholder()->initWithBytes_length_encoding(c.bytes.data(), size(c.bytes), c.encoding));
    EXPECT_EQ(className(s), c.expectedClass) << c.what;
    if (s) {
      EXPECT_EQ(charactersOf(s), c.expected) << c.what;
    }
  }
  EXPECT_EQ(placeholder()->initWithBytes_length_encoding("", 0, KSUTF8StringEncoding),
            __KSEmptyString);
  EXPECT_EQ(placeholder()->initWithBytes_length_encoding("\xC0\xAF", 2, KSUTF8StringEncoding), nil);
  EXPECT_EQ(placeholder()->initWithBytes_length_encoding("x", 1, 99), nil);
  // A concrete 16-bit string that cannot decode is released and answers nil.
  id plain = KSUnicodeString::class_()->allocWithZone(nullptr);
  EXPECT_EQ(ks::send<id>(plain, ks::sel<"initWithBytes:length:encoding:">(), static_cast<const void*>("\xC0\xAF"),
                         2u, KSStringEncoding(KSUTF8StringEncoding)),
            nil);
}

TEST_F(StringCluster, InlineUpTo65535) {
  std::string bytes(65536, 'b');
  KSString* atLimit = own(_KSNewInlineCString(bytes.data(), 65535, nullptr));
  EXPECT_EQ(className(atLimit), "KSInlineCString");
  EXPECT_EQ(atLimit->length(), 65535u);
  EXPECT_EQ(atLimit->cString()[65535], '\0');
  KSString* past = own(_KSNewInlineCString(bytes.data(), 65536, nullptr));
  EXPECT_EQ(className(past), "KSCString");
  EXPECT_EQ(past->length(), 65536u);
  EXPECT_TRUE(past->isEqualToString(own(_KSNewInlineCStringFromString(past, nullptr))));
  EXPECT_EQ(className(own(_KSNewInlineCStringFromString(atLimit, nullptr))), "KSInlineCString");
  EXPECT_EQ(className(own(_KSNewInlineCStringFromString(past, nullptr))), "KSCString");

  std::u16string text(65536, u'\u00E9');
  KSString* unicodeAtLimit = own(_KSNewInlineUnicodeString(units(text), 65535, nullptr));
  EXPECT_EQ(className(unicodeAtLimit), "KSInlineUnicodeString");
  EXPECT_EQ(unicodeAtLimit->characterAtIndex(65534), u'\u00E9');
  KSString* unicodePast = own(_KSNewInlineUnicodeString(units(text), 65536, nullptr));
  EXPECT_EQ(className(unicodePast), "KSUnicodeString");
  EXPECT_EQ(className(own(_KSNewInlineUnicodeStringFromString(unicodeAtLimit, nullptr))), "KSInlineUnicodeString");
  EXPECT_EQ(className(own(_KSNewInlineUnicodeStringFromString(unicodePast, nullptr))), "KSUnicodeString");
}

TEST_F(StringCluster, InitWithStringSharesOrCopies) {
  KSString* inlineString = inlineC(std::string(40, 'a'));
  EXPECT_EQ(placeholder()->initWithString(inlineString), inlineString);
  EXPECT_EQ(inlineString->retainCount(), 2u);
  inlineString->release();

  KSString* unicode = inlineUnicode(u"\u00E9t\u00E9");
  EXPECT_EQ(placeholder()->initWithString(unicode), unicode);
  unicode->release();

  // Substrings and constants are copied into new inline strings.
  KSString* substring = own(inlineString->_newSubstringWithRange_zone(KSMakeRange(1, 30), nullptr));
  ASSERT_EQ(className(substring), "KSCSubstring");
  KSString* copy = ownString(placeholder()->initWithString(substring));
  EXPECT_NE(copy, substring);
  EXPECT_EQ(className(copy), "KSInlineCString");
  EXPECT_TRUE(copy->isEqualToString(substring));
  KSString* constantCopy = ownString(placeholder()->initWithString(ks::str<"abc">()));
  EXPECT_EQ(className(constantCopy), "KSInlineCString");

  // Not retained into another zone: copied there.
  KSZone* zone = KSCreateZone(0, 0, YES);
  KSString* moved = ownString(placeholder(zone)->initWithString(inlineString));
  EXPECT_NE(moved, inlineString);
  EXPECT_EQ(KSZoneFromPointer(moved), zone);
  KSString* copyInZone = ownString(inlineString->copyWithZone(zone));
  EXPECT_NE(copyInZone, inlineString);
  EXPECT_EQ(KSZoneFromPointer(copyInZone), zone);
  KSRecycleZone(zone);
}

TEST_F(StringCluster, InlineCountsSpillInUnitsOf256) {
  std::function<KSString*()> makers[] = {
      [] { return ks::newCString("abc", 3, nullptr); },
      [] { return _KSNewInlineCString("abc", 3, nullptr); },
      [] {
        const unichar c[] = {0x263A};
        return _KSNewInlineUnicodeString(c, 1, nullptr);
      },
      [] {
        const unichar c[] = {0x263A};
        return placeholder()->initWithCharacters_length(c, 1);
      },
  };
  for (auto& make : makers) {
    KSString* s = make();
    SCOPED_TRACE(className(s));
    EXPECT_EQ(s->retainCount(), 1u);
    for (int i = 0; i < 300; i++) s->retain();
    EXPECT_EQ(s->retainCount(), 301u);
    EXPECT_EQ(KSExtraRefCount(s), 0u);  // the first unit of 256 is the flag itself
    for (int i = 0; i < 300; i++) s->retain();
    EXPECT_EQ(s->retainCount(), 601u);
    EXPECT_EQ(KSExtraRefCount(s), 1u);
    for (int i = 0; i < 600; i++) s->release();
    EXPECT_EQ(s->retainCount(), 1u);
    EXPECT_EQ(KSExtraRefCount(s), 0u);
    s->release();
  }
}

TEST_F(StringCluster, LastReleaseDeallocates) {
  // A 16-bit substring that stays attached when retained holds its parent
  // until it is deallocated, which shows when that happens.
  std::u16string text(100, u'x');
  KSString* parent = ownString(placeholder()->initWithCharacters_length(units(text), 100));
  KSString* sub = parent->_newSubstringWithRange_zone(KSMakeRange(0, 95), nullptr);
  ASSERT_EQ(className(sub), "KSUnicodeSubstring");
  EXPECT_EQ(parent->retainCount(), 2u);
  for (int i = 0; i < 300; i++) sub->retain();
  EXPECT_EQ(sub->retainCount(), 301u);
  EXPECT_EQ(ks::as<KSUnicodeSubstring>(sub)->_referenceString, parent);
  for (int i = 0; i < 300; i++) sub->release();
  EXPECT_EQ(sub->retainCount(), 1u);
  EXPECT_EQ(parent->retainCount(), 2u);
  sub->release();
  EXPECT_EQ(parent->retainCount(), 1u);
}

TEST_F(StringCluster, SubstringsCopyUpTo24Characters) {
  std::string bytes;
  for (int i = 0; i < 100; i++) bytes += static_cast<char>('a' + i % 26);
  KSString* parent8 = inlineC(bytes);
  std::u16string text(bytes.begin(), bytes.end());
  KSString* parent16 = ownString(placeholder()->initWithCharacters_length(units(text), 100));
  struct Case {
    KSString* parent;
    uint32_t length;
    const char* expectedClass;
  } cases[] = {
      {parent8, 24, "KSInlineCString"},     {parent8, 25, "KSCSubstring"},
      {parent16, 24, "KSUnicodeString"},    {parent16, 25, "KSUnicodeSubstring"},
  };
  for (const Case& c : cases) {
    uint32_t before = c.parent->retainCount();
    KSString* sub = own(c.parent->_newSubstringWithRange_zone(KSMakeRange(3, c.length), nullptr));
    EXPECT_EQ(className(sub), c.expectedClass);
    EXPECT_EQ(charactersOf(sub), text.substr(3, c.length)) << c.expectedClass;
    bool shares = c.length > 24;
    EXPECT_EQ(c.parent->retainCount(), before + (shares ? 1 : 0)) << c.expectedClass;
  }
  // The shared ones point into the parent's storage.
  auto* sub8 = ks::as<KSCSubstring>(own(parent8->_newSubstringWithRange_zone(KSMakeRange(5, 40), nullptr)));
  EXPECT_EQ(sub8->bytes, ks::as<KSInlineCString>(parent8)->inlineBytes() + 5);
  EXPECT_EQ(sub8->_referenceString, parent8);
  // Empty and whole ranges.
  EXPECT_EQ(parent8->_newSubstringWithRange_zone(KSMakeRange(100, 0), nullptr), __KSEmptyString);
  EXPECT_EQ(own(parent16->_newSubstringWithRange_zone(KSMakeRange(0, 100), nullptr)), parent16);
  EXPECT_EQ(parent8->substringWithRange(KSMakeRange(0, 100)), parent8);
}

TEST_F(StringCluster, RetainedSubstringsLetTheParentGo) {
  std::string bytes(100, 'q');
  KSString* parent8 = inlineC(bytes);
  auto* sub8 = ks::as<KSCSubstring>(own(parent8->_newSubstringWithRange_zone(KSMakeRange(0, 95), nullptr)));
  EXPECT_EQ(parent8->retainCount(), 2u);
  sub8->retain();  // an 8-bit substring always detaches
  EXPECT_EQ(sub8->_referenceString, nullptr);
  EXPECT_EQ(parent8->retainCount(), 1u);
  EXPECT_NE(sub8->bytes, ks::as<KSInlineCString>(parent8)->inlineBytes());
  EXPECT_EQ(sub8->length(), 95u);
  sub8->release();

  std::u16string text(100, u'\u00E9');
  KSString* parent16 = ownString(placeholder()->initWithCharacters_length(units(text), 100));
  struct Case {
    uint32_t length;
    bool detaches;
  } cases[] = {{95, false}, {90, false}, {89, true}, {50, true}};
  for (const Case& c : cases) {
    auto* sub =
        ks::as<KSUnicodeSubstring>(own(parent16->_newSubstringWithRange_zone(KSMakeRange(0, c.length), nullptr)));
    sub->retain();
    EXPECT_EQ(sub->_referenceString == nullptr, c.detaches) << c.length;
    EXPECT_EQ(sub->characters != ks::as<KSSimpleString>(parent16)->characters, c.detaches) << c.length;
    EXPECT_EQ(charactersOf(sub), text.substr(0, c.length));
    sub->release();
  }
}

TEST_F(StringCluster, SubstringOfAttachedSubstringKeepsTheStorageOwner) {
  // The new substring must hold what owns the bytes it points into, not the
  // substring in between, which lets that owner go when it is retained.
  std::string bytes;
  for (int i = 0; i < 100; i++) bytes += static_cast<char>('A' + i % 26);
  KSString* parent = _KSNewInlineCString(bytes.data(), 100, nullptr);
  KSString* middle = parent->_newSubstringWithRange_zone(KSMakeRange(10, 60), nullptr);
  KSString* inner = own(middle->_newSubstringWithRange_zone(KSMakeRange(5, 40), nullptr));
  EXPECT_EQ(ks::as<KSCSubstring>(inner)->_referenceString, parent);
  EXPECT_EQ(ks::as<KSCSubstring>(middle)->_referenceString, parent);
  middle->release();
  parent->release();
  EXPECT_EQ(std::string(ks::as<KSCSubstring>(inner)->bytes, 40), bytes.substr(15, 40));

  std::u16string text(100, u'\u263A');
  text[20] = u'x';
  KSString* parent16 = placeholder()->initWithCharacters_length(units(text), 100);
  KSString* middle16 = parent16->_newSubstringWithRange_zone(KSMakeRange(10, 60), nullptr);
  KSString* inner16 = own(middle16->_newSubstringWithRange_zone(KSMakeRange(5, 40), nullptr));
  KSString* viaSubstring = middle16->substringWithRange(KSMakeRange(5, 40));
  EXPECT_EQ(ks::as<KSUnicodeSubstring>(inner16)->_referenceString, parent16);
  EXPECT_EQ(ks::as<KSUnicodeSubstring>(viaSubstring)->_referenceString, parent16);
  middle16->release();
  parent16->release();
  EXPECT_EQ(charactersOf(inner16), text.substr(15, 40));
  EXPECT_EQ(charactersOf(viaSubstring), text.substr(15, 40));
}

TEST_F(StringCluster, SubstringClassesRefuseThePlainInitializers) {
  id c = KSCSubstring::class_()->allocWithZone(nullptr);
  Raised raised = raisedBy([&] { ks::as<KSSimpleCString>(c)->initWithCStringNoCopy_length(nullptr, 0); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "Can't call initWithCStringNoCopy:length: in KSCSubstring");
  KSDeallocateObject(c);
  id u = KSUnicodeSubstring::class_()->allocWithZone(nullptr);
  raised = raisedBy([&] { ks::as<KSString>(u)->initWithCharactersNoCopy_length_freeWhenDone(nullptr, 0, NO); });
  EXPECT_EQ(raised.reason, "Can't call initWithCharactersNoCopy:length:freeWhenDone: in KSUnicodeSubstring");
  KSDeallocateObject(u);
}

TEST_F(StringCluster, Appending) {
  ks::setAnsiCodePage(1252);
  ks::forgetDefaultCStringEncoding();
  KSString* abc = inlineC("abc");
  KSString* accented = inlineC("\x8E");  // é in the internal encoding
  KSString* smiley = inlineUnicode(u"\u263A");
  struct Case {
    KSString* receiver;
    KSString* argument;
    const char* expectedClass;
    std::u16string expected;
  } cases[] = {
      {abc, ks::str<"de">(), "KSCString", u"abcde"},
      // Bytes of the internal encoding stay what they are, whatever the
      // default C-string encoding would make of them.
      {accented, abc, "KSCString", u"\u00E9abc"},
      {abc, smiley, "KSUnicodeString", u"abc\u263A"},
      {smiley, abc, "KSUnicodeString", u"\u263Aabc"},
      {smiley, smiley, "KSUnicodeString", u"\u263A\u263A"},
  };
  for (const Case& c : cases) {
    KSString* joined = c.receiver->stringByAppendingString(c.argument);
    EXPECT_EQ(className(joined), c.expectedClass) << className(c.receiver);
    EXPECT_EQ(charactersOf(joined), c.expected) << className(c.receiver);
  }
  for (KSString* s : {abc, smiley, ks::str<"abc">()}) {
    EXPECT_EQ(s->stringByAppendingString(nullptr), s);
    EXPECT_EQ(s->stringByAppendingString(__KSEmptyString), s);
    EXPECT_EQ(__KSEmptyString->stringByAppendingString(s), s);
  }
  EXPECT_EQ(__KSEmptyString->stringByAppendingString(nullptr), __KSEmptyString);
  EXPECT_EQ(inlineC("")->stringByAppendingString(inlineUnicode(u"")), __KSEmptyString);
}

// Strings of the largest lengths over reserved zero pages, which reading
// never makes real memory: a joined length that passes 32 bits raises
// before any byte is copied.
TEST_F(StringCluster, AppendingPastTheLargestLengthRaises) {
  const size_t reserved = size_t(1) << 32;
  void* zeros = mmap(nullptr, reserved, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(zeros, MAP_FAILED);
  auto* longestAlloc = reinterpret_cast<KSString*>(KSCString::class_()->alloc());
  auto* longest = ownString(
      longestAlloc->initWithCStringNoCopy_length_freeWhenDone(static_cast<char*>(zeros), 0xFFFFFFFF, NO));
  auto* halfAlloc = reinterpret_cast<KSString*>(KSUnicodeString::class_()->alloc());
  auto* half = ownString(
      halfAlloc->initWithCharactersNoCopy_length_freeWhenDone(static_cast<unichar*>(zeros), 0x80000000, NO));
  struct Case {
    KSString* receiver;
    KSString* argument;
    const char* reason;
  } cases[] = {
      {longest, ks::str<"x">(), "*** -[KSCString stringByAppendingString:]: absurd length: 4294967296"},
      {half, half, "*** -[KSUnicodeString stringByAppendingString:]: absurd length: 4294967296"},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy([&] { c.receiver->stringByAppendingString(c.argument); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, c.reason);
  }
  for (id s : owned) ks::send<void>(s, ks::sel<"release">());
  owned.clear();
  munmap(zeros, reserved);
}

TEST_F(StringCluster, EightBitBytesInEveryOperation) {
  KSString* s = inlineC("ab\x8E");
  EXPECT_EQ(s->characterAtIndex(2), u'\u00E9');
  EXPECT_EQ(s->fastestEncoding(), 30u);
  EXPECT_EQ(s->smallestEncoding(), 30u);
  EXPECT_TRUE(s->canBeConvertedToEncoding(30));
  EXPECT_STREQ(s->_fastCStringContents(), "ab\x8E");
  EXPECT_EQ(s->cStringLength(), 3u);
  char buffer[4] = {};
  uint32_t filled = 0;
  KSRange remaining{};
  EXPECT_TRUE(s->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
      buffer, 2, &filled, 30, NO, KSMakeRange(1, 2), &remaining));
  EXPECT_EQ(filled, 2u);
  EXPECT_EQ(std::string(buffer, 2), "b\x8E");
  EXPECT_EQ(remaining.location, 3u);
  EXPECT_EQ(remaining.length, 0u);
  // Another encoding goes to the general encoder.
  EXPECT_TRUE(s->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
      buffer, 4, &filled, KSISOLatin1StringEncoding, NO, KSMakeRange(0, 3), nullptr));
  EXPECT_EQ(std::string(buffer, filled), "ab\xE9");
  KSString* wide = inlineUnicode(u"x");
  EXPECT_TRUE(wide->canBeConvertedToEncoding(KSUnicodeStringEncoding));
}

TEST_F(StringCluster, RangeChecksDoNotWrap) {
  std::u16string text(30, u'z');
  KSString* strings[] = {inlineC(std::string(30, 'z')),
                         own(ks::newCString("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 30, nullptr)), inlineUnicode(text),
                         ownString(placeholder()->initWithCharacters_length(units(text), 30))};
  const KSRange outside[] = {{31, 0}, {1, 0xFFFFFFFF}, {5, 0xFFFFFFFC}, {0xFFFFFFF0, 0x20}};
  struct Operation {
    const char* selector;
    std::function<void(KSString*, KSRange)> run;
  } operations[] = {
      {"_newSubstringWithRange:zone:", [](KSString* s, KSRange r) { s->_newSubstringWithRange_zone(r, nullptr); }},
      {"substringWithRange:", [](KSString* s, KSRange r) { s->substringWithRange(r); }},
      {"getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:",
       [](KSString* s, KSRange r) {
         char buffer[64];
         uint32_t filled;
         s->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(buffer, 64, &filled, 30,
                                                                                              NO, r, nullptr);
       }},
  };
  for (KSString* s : strings)
    for (const Operation& op : operations)
      for (KSRange r : outside) {
        Raised raised = raisedBy([&] { op.run(s, r); });
        EXPECT_EQ(raised.reason, std::string("[") + s->isa->name + " " + op.selector + "]: Out of bounds")
            << "{" << r.location << ", " << r.length << "}";
      }
  // An attached 16-bit substring checks against its own length.
  KSString* sub = own(strings[3]->_newSubstringWithRange_zone(KSMakeRange(2, 26), nullptr));
  ASSERT_EQ(className(sub), "KSUnicodeSubstring");
  Raised raised = raisedBy([&] { sub->substringWithRange(KSMakeRange(1, 0xFFFFFFFF)); });
  EXPECT_EQ(raised.reason, "[KSUnicodeSubstring substringWithRange:]: Out of bounds");
}

TEST_F(StringCluster, EightThreadsShareCountsSubstringsAndPlaceholders) {
  std::string bytes(100, 'm');
  KSString* shared = inlineC(bytes);
  KSString* sub = own(shared->_newSubstringWithRange_zone(KSMakeRange(0, 60), nullptr));
  KSZone* zone = KSCreateZone(0, 0, YES);
  std::atomic<int> done{0};
  struct Work {
    KSString* shared;
    KSString* sub;
    KSZone* zone;
    KSPlaceholderString* found;
    std::atomic<int>* done;
  };
  std::vector<Work> work;
  for (int t = 0; t < 8; t++) work.push_back({shared, sub, zone, nullptr, &done});
  for (int t = 0; t < 8; t++)
    cthread_detach(cthread_fork(
        [](void* p) -> void* {
          auto* w = static_cast<Work*>(p);
          w->found = placeholder(w->zone);
          w->sub->retain();  // all race to detach it; one copy must win
          for (int i = 0; i < 2000; i++) {
            w->shared->retain();
            if (i % 2) w->shared->release();
          }
          (*w->done)++;
          return nullptr;
        },
        &work[t]));
  while (done.load() < 8) std::this_thread::yield();
  for (const Work& w : work) EXPECT_EQ(w.found, placeholder(zone));
  EXPECT_EQ(shared->retainCount(), 1u + 8 * 1000);  // the substring has let it go
  EXPECT_EQ(ks::as<KSCSubstring>(sub)->_referenceString, nullptr);
  EXPECT_EQ(sub->retainCount(), 9u);
  EXPECT_EQ(charactersOf(sub), std::u16string(60, u'm'));
  for (int i = 0; i < 8 * 1000; i++) shared->release();
  for (int i = 0; i < 8; i++) sub->release();
  KSRecycleZone(zone);
}

}  // namespace
