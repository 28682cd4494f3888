// Making strings and deriving them: constructors and the class they answer,
// substrings and joins, case changes, numeric values, line ranges, files
// and archiving through a coder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSCaseMapping.h"
#include "keelson/text/KSCheapMutableString.h"
#include "keelson/text/KSConcreteMutableString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString+Creation.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/text/tests/text_test_support.h"

namespace {

KSString* ascii(const char* text) { return KSString::class_()->stringWithCString(text); }

using StringCreation = CodePage1252Test;

// A coder that keeps one run of bytes and answers a chosen version.
struct FakeCoder : KSObject {
  KS_CLASS_FACE(FakeCoder)
  uint32_t version;
  id propertyList;
  static inline std::string bytes;
};

uint32_t coderVersion(FakeCoder* self, SEL, KSString*) { return self->version; }
void coderEncodeBytes(FakeCoder*, SEL, const void* bytes, uint32_t length) {
  FakeCoder::bytes.assign(static_cast<const char*>(bytes), length);
}
void* coderDecodeBytes(FakeCoder*, SEL, uint32_t* length) {
  *length = static_cast<uint32_t>(FakeCoder::bytes.size());
  return FakeCoder::bytes.data();
}
id coderPropertyList(FakeCoder* self, SEL) { return self->propertyList; }

}  // namespace

KS_CLASS_DEFINITION(FakeCoder, KSObject);
KS_REGISTER_CLASS(FakeCoder, {
                                 ks::method<coderVersion>("versionForClassName:"),
                                 ks::method<coderEncodeBytes>("encodeBytes:length:"),
                                 ks::method<coderDecodeBytes>("decodeBytesWithReturnedLength:"),
                                 ks::method<coderPropertyList>("decodePropertyList"),
                             });

namespace {

TEST_F(StringCreation, ConstructorsOfTheTwoClusters) {
  struct Case {
    const char* what;
    KSString* made;
    const char* cls;
    std::u16string text;
  };
  const unichar wide[] = {0x263A, u'!'};
  const Case cases[] = {
      {"string", KSString::class_()->string(), "KSConstantString", u""},
      {"cString", ascii("abc"), "KSInlineCString", u"abc"},
      {"cString 1252", ascii("caf\xE9"), "KSInlineUnicodeString", u"caf\u00e9"},
      {"UTF-8", KSString::class_()->stringWithUTF8String("caf\xC3\xA9"), "KSInlineUnicodeString", u"caf\u00e9"},
      {"characters", KSString::class_()->stringWithCharacters_length(wide, 2), "KSInlineUnicodeString", u"\u263A!"},
      {"format", KSString::class_()->stringWithFormat(ks::str<"%d-%@">(), 4, ks::str<"x">()), "KSCStringWithGap",
       u"4-x"},
      {"mutable", KSMutableString::class_()->string(), "KSConcreteMutableString", u""},
      {"mutable capacity", KSMutableString::class_()->stringWithCapacity(7), "KSConcreteMutableString", u""},
      {"mutable cString", KSMutableString::class_()->stringWithCString("caf\xE9"), "KSConcreteMutableString",
       u"caf\u00e9"},
      {"mutable UTF-8", KSMutableString::class_()->stringWithUTF8String("\xE2\x98\xBA"), "KSConcreteMutableString",
       u"\u263A"},
      {"mutable characters", KSMutableString::class_()->stringWithCharacters_length(wide, 2),
       "KSConcreteMutableString", u"\u263A!"},
      {"mutable string", KSMutableString::class_()->stringWithString(ascii("s")), "KSConcreteMutableString", u"s"},
      {"mutable format", KSMutableString::class_()->stringWithFormat(ks::str<"%u">(), 9u), "KSConcreteMutableString",
       u"9"},
      {"mutable format locale", KSMutableString::class_()->stringWithFormat_locale(ks::str<"%u">(), nil, 8u),
       "KSConcreteMutableString", u"8"},
      {"mutable localized", KSMutableString::class_()->localizedStringWithFormat(ks::str<"%.1f">(), 2.5),
       "KSConcreteMutableString", u"2.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(className(c.made), c.cls) << c.what;
    EXPECT_EQ(charactersOf(c.made), c.text) << c.what;
  }

  for (auto make : {+[] { KSString::class_()->stringWithCString(nullptr); },
                    +[] { KSMutableString::class_()->stringWithCString(nullptr); },
                    +[] { KSString::class_()->stringWithUTF8String(nullptr); }}) {
    Raised raised = raisedBy(make);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_NE(raised.reason.find(": NULL cString"), std::string::npos) << raised.reason;
  }
  EXPECT_EQ(raisedBy([] { KSString::class_()->stringWithCString(nullptr); }).reason,
            "[KSString stringWithCString:]: NULL cString");
  auto* placeholder = KSString::class_()->alloc();
  EXPECT_EQ(raisedBy([&] { placeholder->initWithUTF8String(nullptr); }).reason,
            "[KSPlaceholderString initWithUTF8String:]: NULL cString");
}

TEST_F(StringCreation, Substrings) {
  KSString* s = ascii("abcdef");
  EXPECT_EQ(s->substringFromIndex(6), __KSEmptyString);
  EXPECT_EQ(std::string(s->substringFromIndex(2)->cString()), "cdef");
  EXPECT_EQ(std::string(s->substringToIndex(2)->cString()), "ab");
  for (KSString* receiver : {s, u16(u"abc\u263Aef")}) {
    Raised raised = raisedBy([&] { receiver->substringFromIndex(7); });
    EXPECT_EQ(raised.name, "KSRangeException");
    EXPECT_NE(raised.reason.find("substringFromIndex:]: Out of bounds"), std::string::npos) << raised.reason;
    EXPECT_EQ(raisedBy([&] { receiver->substringToIndex(7); }).name, "KSRangeException");
  }
  KSMutableString* m = KSMutableString::class_()->stringWithString(s);
  EXPECT_EQ(std::string(m->substringWithRange(KSMakeRange(1, 3))->cString()), "bcd");
}

// KSInlineUnicodeString appends through the abstract operation, the one
// every string class without a faster join reaches.
TEST_F(StringCreation, AppendingStrings) {
  KSString* wide = u16(u"ab");
  EXPECT_EQ(charactersOf(wide->stringByAppendingString(u16(u"\u263A"))), u"ab\u263A");
  EXPECT_EQ(charactersOf(wide->stringByAppendingString(nullptr)), u"ab");
  EXPECT_EQ(u16(u"")->stringByAppendingString(u16(u""))->length(), 0u);
  EXPECT_EQ(u16(u"")->stringByAppendingString(nullptr)->length(), 0u);
  EXPECT_EQ(charactersOf(u16(u"")->stringByAppendingString(ascii("xy"))), u"xy");
  EXPECT_EQ(charactersOf(wide->stringByAppendingFormat(ks::str<"%d%@">(), 12, u16(u"\u00e9"))), u"ab12\u00e9");

  KSMutableString* m = KSMutableString::class_()->stringWithString(ascii("left"));
  EXPECT_EQ(std::string(m->stringByAppendingString(ascii("right"))->cString()), "leftright");
}

TEST_F(StringCreation, JoiningManyStrings) {
  KSString* a = ascii("a");
  KSString* joined = _KSNewStringByAppendingStrings(nullptr, a, u16(u"\u263A"), ascii("bc"), nil);
  EXPECT_EQ(charactersOf(joined), u"a\u263Abc");
  KSRelease(joined);

  std::vector<KSString*> parts(41, a);
  KSString* forty = ks::newStringByAppendingStrings(nullptr, parts.data(), 40);
  EXPECT_EQ(forty->length(), 40u);
  KSRelease(forty);
  Raised raised = raisedBy([&] { ks::newStringByAppendingStrings(nullptr, parts.data(), 41); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, "Too many strings to append");
  raised = raisedBy([&] {
    _KSNewStringByAppendingStrings(nullptr, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a,
                                   a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, nil);
  });
  EXPECT_EQ(raised.reason, "Too many strings to append");

  // Parts natively in the default C-string encoding are joined as its bytes.
  auto cheap = [](char* bytes) {
    auto* s = KSAutorelease(KSCheapMutableString::class_()->alloc());
    s->setContentsNoCopy_length_freeWhenDone_isUnicode(bytes, static_cast<uint32_t>(strlen(bytes)), NO, NO);
    return s;
  };
  char first[] = "caf\xE9", second[] = " \x80";
  joined = _KSNewStringByAppendingStrings(nullptr, cheap(first), cheap(second), nil);
  EXPECT_EQ(charactersOf(joined), u"caf\u00e9 \u20ac");
  KSRelease(joined);
}

TEST_F(StringCreation, CaseChanges) {
  struct Case {
    std::u16string text, upper, lower, capitalized;
  };
  const Case cases[] = {
      {u"hello World", u"HELLO WORLD", u"hello world", u"Hello World"},
      {u"stra\u00dfe", u"STRASSE", u"stra\u00dfe", u"Stra\u00dfe"},
      {u"\u00e9t\u00e9 \u00ff", u"\u00c9T\u00c9 \u0178", u"\u00e9t\u00e9 \u00ff", u"\u00c9t\u00e9 \u0178"},
      {u"don't x-ray 3d o\u02bcb", u"DON'T X-RAY 3D O\u02bcB", u"don't x-ray 3d o\u02bcb", u"Don't X-Ray 3D O\u02bcb"},
      {u"\ufb03 \u00df\u00b5", u"FFI SS\u039c", u"\ufb03 \u00df\u00b5", u"Ffi Ss\u00b5"},
      {u"\u0141\u00f3d\u017a", u"\u0141\u00d3D\u0179", u"\u0142\u00f3d\u017a", u"\u0141\u00f3d\u017a"},
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    KSString* s = u16(c.text);
    std::string name(c.text.begin(), c.text.end());
    EXPECT_EQ(charactersOf(s->uppercaseString()), c.upper) << name;
    EXPECT_EQ(charactersOf(s->lowercaseString()), c.lower) << name;
    EXPECT_EQ(charactersOf(s->capitalizedString()), c.capitalized) << name;
  }
  KSString* same = ascii("ABC");
  KSString* upper = same->uppercaseString();
  EXPECT_NE(upper, same);  // a new string even when nothing changed
  EXPECT_EQ(className(upper), "KSInlineUnicodeString");
  EXPECT_EQ(charactersOf(ascii("i\xFD")->_caseCopyAux__flags(KSConvertToUpper, nullptr, KSCaseMappingTurkish)),
            u"\u0130\u00dd");
  EXPECT_EQ(charactersOf(ascii("I")->_caseCopyAux__flags(KSConvertToLower, nullptr, KSCaseMappingTurkish)), u"\u0131");
}

TEST_F(StringCreation, NumericValues) {
  struct Case {
    std::u16string text;
    int intValue;
    double doubleValue;
  };
  const Case cases[] = {
      {u"  -12abc", -12, -12.0},
      {u"abc", 0, 0.0},
      {u"99999999999", 2147483647, 99999999999.0},
      {u"-2147483648", -2147483647 - 1, -2147483648.0},
      {u"-99999999999", -2147483647 - 1, -99999999999.0},
      {u"\t\u00a0+7", 7, 7.0},
      {u"- 5", -5, 0.0},
      {u"3.25e2xyz", 3, 325.0},
      {u"1e+", 1, 1.0},
      {u".5", 0, 0.5},
      {u"\n42", 0, 0.0},
      {u"", 0, 0.0},
  };
  for (const Case& c : cases) {
    KSString* s = u16(c.text);
    std::string name(c.text.begin(), c.text.end());
    EXPECT_EQ(s->intValue(), c.intValue) << name;
    EXPECT_DOUBLE_EQ(s->doubleValue(), c.doubleValue) << name;
    EXPECT_FLOAT_EQ(s->floatValue(), static_cast<float>(c.doubleValue)) << name;
  }
  // Digits past a 32-character window are read too.
  EXPECT_DOUBLE_EQ(ascii("0.00000000000000000000000000000000000000125")->doubleValue(), 1.25e-39);
}

TEST_F(StringCreation, LineRanges) {
  struct Case {
    std::u16string text;
    KSRange range;
    uint32_t start, end, contentsEnd;
  };
  const Case cases[] = {
      {u"ab\r\ncd", {0, 0}, 0, 4, 2},   {u"ab\r\ncd", {3, 0}, 0, 4, 2},   {u"ab\r\ncd", {4, 0}, 4, 6, 6},
      {u"ab\r\ncd", {2, 0}, 0, 4, 2},   {u"ab\r\ncd", {1, 3}, 0, 4, 2},   {u"ab\r\ncd", {1, 4}, 0, 6, 6},
      {u"ab\r\ncd", {6, 0}, 4, 6, 6},   {u"a\rb\nc", {2, 0}, 2, 4, 3},    {u"a\u2028b\u2029", {2, 0}, 2, 4, 3},
      {u"\r\n", {1, 0}, 0, 2, 0},       {u"\n\n", {1, 0}, 1, 2, 1},       {u"", {0, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    KSString* s = u16(c.text);
    uint32_t start = 99, end = 99, contentsEnd = 99;
    s->getLineStart_end_contentsEnd_forRange(&start, &end, &contentsEnd, c.range);
    std::ostringstream name;
    for (char16_t ch : c.text) name << (ch < 0x20 || ch > 0x7E ? '#' : static_cast<char>(ch));
    name << " {" << c.range.location << "," << c.range.length << "}";
    EXPECT_EQ(start, c.start) << name.str();
    EXPECT_EQ(end, c.end) << name.str();
    EXPECT_EQ(contentsEnd, c.contentsEnd) << name.str();
    KSRange line = s->lineRangeForRange(c.range);
    EXPECT_EQ(line.location, c.start) << name.str();
    EXPECT_EQ(line.length, c.end - c.start) << name.str();
  }
  // Lines longer than a window of characters.
  std::u16string longText = std::u16string(70, u'x') + u"\n" + std::u16string(40, u'y');
  KSRange line = u16(longText)->lineRangeForRange(KSMakeRange(100, 0));
  EXPECT_EQ(line.location, 71u);
  EXPECT_EQ(line.length, 40u);

  uint32_t end = 0;
  u16(u"ab\ncd")->getLineStart_end_contentsEnd_forRange(nullptr, &end, nullptr, KSMakeRange(0, 1));
  EXPECT_EQ(end, 3u);
  Raised raised = raisedBy([] { u16(u"ab")->lineRangeForRange(KSMakeRange(1, 2)); });
  EXPECT_EQ(raised.name, "KSRangeException");
  EXPECT_EQ(raised.reason, "[KSInlineUnicodeString getLineStart:end:contentsEnd:forRange:]: Out of bounds");
}

class StringFiles : public StringCreation {
 protected:
  void SetUp() override {
    StringCreation::SetUp();
    char pattern[] = "/tmp/string_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + directory + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    StringCreation::TearDown();
  }
  std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  KSString* path(const std::string& name) { return KSString::class_()->stringWithUTF8String((directory + "/" + name).c_str()); }
  std::string directory;
};

TEST_F(StringFiles, WrittenInTheDefaultEncodingOrElseAsUnicode) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"caf\u00e9\n", "caf\xE9\n"},
      {u"\u263A!", std::string("\xFF\xFE\x3A\x26\x21\x00", 6)},
      {u"", ""},
  };
  for (BOOL atomically : {NO, YES}) {
    for (const Case& c : cases) {
      KSString* file = path("out.txt");
      ASSERT_TRUE(u16(c.text)->writeToFile_atomically(file, atomically));
      EXPECT_EQ(bytesOf(directory + "/out.txt"), c.bytes);
      KSString* read = KSString::class_()->stringWithContentsOfFile(file);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(charactersOf(read), c.text);
    }
  }
  EXPECT_FALSE(ascii("x")->writeToFile_atomically(path("missing/out.txt"), YES));
}

TEST_F(StringFiles, ReadingGuessesTheEncoding) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"\xFF", u"\u00ff"},
      {std::string("\xFF\xFE\x41\x00", 4), u"A"},
      {std::string("\xFE\xFF\x00\x41", 4), u"A"},
      {std::string("\xFF\xFE\x41", 3), u"\u00ff\u00feA"},
      {"plain", u"plain"},
      {"", u""},
  };
  for (const Case& c : cases) {
    write(directory + "/in.txt", c.bytes);
    KSString* read = KSString::class_()->stringWithContentsOfFile(path("in.txt"));
    ASSERT_NE(read, nullptr) << c.bytes;
    EXPECT_EQ(charactersOf(read), c.text) << c.bytes;
    KSMutableString* m = KSMutableString::class_()->stringWithContentsOfFile(path("in.txt"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(className(m), "KSConcreteMutableString");
    EXPECT_EQ(charactersOf(m), c.text);
  }
  EXPECT_EQ(KSString::class_()->stringWithContentsOfFile(path("none.txt")), nullptr);
  EXPECT_EQ(KSMutableString::class_()->stringWithContentsOfFile(path("none.txt")), nullptr);
  EXPECT_EQ(KSString::class_()->stringWithContentsOfFile(KSString::class_()->stringWithUTF8String(directory.c_str())),
            nullptr);
  // A named pipe without a writer: nil at once, not a wait for one.
  ASSERT_EQ(mkfifo((directory + "/pipe").c_str(), 0600), 0);
  EXPECT_EQ(KSString::class_()->stringWithContentsOfFile(path("pipe")), nullptr);
  // A file of /proc reports size 0 yet holds text.
  KSString* status = KSString::class_()->stringWithContentsOfFile(ks::str<"/proc/self/status">());
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->hasPrefix(ks::str<"Name:">()));
}

// Paths are used whole, however long.
TEST_F(StringFiles, LongPaths) {
  std::string name = std::string(100, 'd');
  std::string deep = directory;
  for (int i = 0; i < 4; i++) {
    deep += "/" + name;
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  std::string file = deep + "/text.txt";
  ASSERT_GT(file.size(), 400u);
  KSString* where = KSString::class_()->stringWithUTF8String(file.c_str());
  ASSERT_TRUE(ascii("far away")->writeToFile_atomically(where, YES));
  EXPECT_EQ(bytesOf(file), "far away");
  EXPECT_EQ(std::string(KSString::class_()->stringWithContentsOfFile(where)->cString()), "far away");
}

TEST_F(StringCreation, ArchivingHooks) {
  KSString* plain = u16(u"caf\u00e9 \u263A");
  KSMutableString* editable = KSMutableString::class_()->stringWithString(plain);
  EXPECT_EQ(plain->classForCoder(), KSString::class_());
  EXPECT_EQ(editable->classForCoder(), KSMutableString::class_());
  KSString* formatted = KSString::class_()->stringWithFormat(ks::str<"x">());
  ASSERT_EQ(className(formatted), "KSCStringWithGap");
  EXPECT_EQ(formatted->classForCoder(), KSString::class_());
  EXPECT_EQ(plain->replacementObjectForPortCoder(nil), plain);

  auto* coder = KSAutorelease(FakeCoder::class_()->alloc());
  // KSCoder has no face yet: the fake answers the coder messages the strings send.
  auto* as = reinterpret_cast<KSCoder*>(coder);
  plain->encodeWithCoder(as);
  EXPECT_EQ(FakeCoder::bytes, "caf\xC3\xA9 \xE2\x98\xBA");
  std::u16string longText(40, u'\u00e9');  // past the stack buffer
  u16(longText)->encodeWithCoder(as);
  EXPECT_EQ(FakeCoder::bytes.size(), 80u);

  plain->encodeWithCoder(as);
  coder->version = 1;
  for (Class cls : {Class(KSString::class_()), Class(KSMutableString::class_())}) {
    auto* decoded = KSAutorelease(
        ks::as<KSString>(ks::send<id>(cls, ks::sel<"alloc">()))->initWithCoder(as));
    EXPECT_EQ(charactersOf(decoded), u"caf\u00e9 \u263A");
    EXPECT_EQ(decoded->isKindOfClass(KSMutableString::class_()), cls == KSMutableString::class_());
  }

  coder->version = 0;
  coder->propertyList = ascii("old form");
  auto* old = KSAutorelease(KSString::class_()->alloc()->initWithCoder(as));
  EXPECT_EQ(old, ks::as<KSString>(coder->propertyList));
  auto* oldMutable = 
      KSAutorelease(KSMutableString::class_()->alloc()->initWithCoder(as));
  EXPECT_EQ(std::string(oldMutable->cString()), "old form");
  EXPECT_EQ(className(oldMutable), "KSConcreteMutableString");

  coder->version = 2;
  Raised raised = raisedBy([&] { KSString::class_()->alloc()->initWithCoder(as); });
  EXPECT_EQ(raised.name, "KSGenericException");
  EXPECT_EQ(raised.reason, "KSString cannot decode class version 2");
  auto* abandoned = KSAutorelease(KSMutableString::class_()->alloc());
  raised = raisedBy([&] { abandoned->initWithCoder(as); });
  EXPECT_EQ(raised.reason, "KSMutableString cannot decode class version 2");
}

}  // namespace
