// The web library's string, collection and data utilities: one table of the
// text edge cases, then form values, shared values, uuencoding, deep copies,
// HTML escaping into data, exception re-raising and the small categories.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/files/KSFileManager.h"
#include "velora/server/SlowAutoReleaseObject.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLKeelsonExtensions.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::raised;
using vltest::S;
using vltest::text;

namespace {

std::string yes(BOOL b) { return b ? "YES" : "NO"; }

std::string bytesOf(KSData* d) { return std::string(static_cast<const char*>(d->bytes()), d->length()); }

std::string describe(id object) { return text(ks::rootFace(object)->description()); }

}  // namespace

TEST(TextUtilities, EdgeCases) {
  struct Case {
    const char* what;
    std::function<std::string()> run;
    const char* expected;
  } cases[] = {
      {"CGI encoding of a b/c", [] { return text(S("a b/c")->_asCGIEncodedString()); }, "a%20b%2Fc"},
      {"CGI encoding of a-b", [] { return text(S("a-b")->_asCGIEncodedString()); }, "a%2Db"},
      {"letters, digits, . and _ stay", [] { return text(S("aZ09._")->_asCGIEncodedString()); }, "aZ09._"},
      {"another escape character", [] { return text(S("a&b")->_encodeWithCharacter('$')); }, "a$26b"},
      {"decoding a%20b+c", [] { return text(S("a%20b+c")->_decodeURLEncodedString()); }, "a b c"},
      {"an escaped plus stays a plus", [] { return text(S("a%2Bb+c")->_decodeURLEncodedString()); }, "a+b c"},
      {"non-hex digits count as -1", [] { return std::to_string((unsigned char)S("%zz")->_decodeForCharacter('%')->cString()[0]); }, "239"},
      {"a short escape at the end is kept", [] { return text(S("ab%4")->_decodeForCharacter('%')); }, "ab%4"},
      {"an escape alone at the end is kept", [] { return text(S("ab%")->_decodeForCharacter('%')); }, "ab%"},
      {"1023 characters decode", [] { return std::to_string(S(std::string(1023, 'a').c_str())->_decodeForCharacter('%')->length()); }, "1023"},
      {"1024 characters raise", [] { return raised([] { S(std::string(1024, 'a').c_str())->_decodeForCharacter('%'); }); },
       "CGIEncoding: String too long to decode."},
      {"_isInteger 12", [] { return yes(S("12")->_isInteger()); }, "YES"},
      {"_isInteger 0", [] { return yes(S("0")->_isInteger()); }, "YES"},
      {"_isInteger 000", [] { return yes(S("000")->_isInteger()); }, "YES"},
      {"_isInteger empty", [] { return yes(S("")->_isInteger()); }, "YES"},
      {"_isInteger abc", [] { return yes(S("abc")->_isInteger()); }, "NO"},
      {"_isInteger 0x", [] { return yes(S("0x")->_isInteger()); }, "NO"},
      {"three strings joined", [] { return text(KSString::class_()->_stringWithStrings(S("ab"), S(""), S("cd"))); }, "abcd"},
      {"the shared string for 7 is one object",
       [] { return yes(KSString::class_()->_sharedUnsignedInt(7) == KSString::class_()->_sharedUnsignedInt(7)); }, "YES"},
      {"the shared string for 511", [] { return text(KSString::class_()->_sharedUnsignedInt(511)); }, "511"},
      {"512 is a new string each time",
       [] { return yes(KSString::class_()->_sharedUnsignedInt(512) != KSString::class_()->_sharedUnsignedInt(512)); }, "YES"},
      {"the text of 512", [] { return text(KSString::class_()->_sharedUnsignedInt(512)); }, "512"},
      {"the text of 1000", [] { return text(KSString::class_()->_sharedUnsignedInt(1000)); }, "1000"},
      {"the text of 13579", [] { return text(KSString::class_()->_stringWithUnsigned(13579)); }, "13579"},
      {"the text of the largest", [] { return text(KSString::class_()->_stringWithUnsigned(4294967295u)); }, "4294967295"},
      {"suffix .x exact, name.X", [] { return yes(S("name.X")->_hasSuffix_caseSensitive(S(".x"), NO)); }, "NO"},
      {"suffix .x exact, name.x", [] { return yes(S("name.x")->_hasSuffix_caseSensitive(S(".x"), NO)); }, "YES"},
      {"suffix .x case-blind, name.X", [] { return yes(S("name.X")->_hasSuffix_caseSensitive(S(".x"), YES)); }, "YES"},
      {"prefix longer than the receiver", [] { return yes(S("ab")->_hasPrefix_caseSensitive(S("abc"), YES)); }, "NO"},
      {"prefix case-blind", [] { return yes(S("ABc")->_hasPrefix_caseSensitive(S("ab"), YES)); }, "YES"},
      {"contains, always case-blind", [] { return yes(S("xABy")->_containsString_caseSensitive(S("ab"), NO)); }, "YES"},
      {"index of absent string", [] { return std::to_string(S("abc")->_indexOfString(S("z"))); }, "2147483647"},
      {"index from an index", [] { return std::to_string(S("abab")->_indexOfString_fromIndex(S("ab"), 1)); }, "2"},
      {"index from past the end", [] { return std::to_string(S("ab")->_indexOfString_fromIndex(S("a"), 9)); }, "2147483647"},
      {"extension removed", [] { return text(S("dir/Main.vl")->_stringByRemovingExtension()); }, "dir/Main"},
      {"no extension", [] { return text(S("Main")->_stringByRemovingExtension()); }, "Main"},
      {"char replaced", [] { return text(S("a.b.c")->_replaceOccurrencesOfChar_withChar('.', '/')); }, "a/b/c"},
      {"substring replaced", [] { return text(S("a--b--")->_stringByReplacingOccurencesOf_with(S("--"), S("+"))); }, "a+b+"},
      {"pieces between set characters",
       [] { return describe(S(" en, fr;q=0.5 ,,")->_componentsSeparatedByCharactersInString(S(", "))); }, "(en, \"fr;q=0.5\")"},
      {"uuencoding abc", [] {
         return text(KSUUEncodedStringFromData(KSData::class_()->dataWithBytes_length("abc", 3)));
       }, "`86)C"},
      {"uuencoding ab: marker 34", [] {
         return std::to_string(KSUUEncodedStringFromData(KSData::class_()->dataWithBytes_length("ab", 2))->characterAtIndex(0));
       }, "34"},
      {"ab back", [] {
         return bytesOf(KSDataFromUUEncodedString(KSUUEncodedStringFromData(KSData::class_()->dataWithBytes_length("ab", 2))));
       }, "ab"},
      {"no bytes", [] { return text(KSUUEncodedStringFromData(KSData::class_()->data())); }, "`"},
      {"a group cut short reads as zeros", [] { return std::to_string(KSDataFromUUEncodedString(S("!8"))->length()); }, "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

// Parts that hold their text as bytes are joined byte by byte, the rest
// through a mutable string: both give the same text, a nil part ends the
// list, and a URL object's or element ID's text is the current one.
TEST(TextUtilities, JoinedStringsTakeEveryKindOfPart) {
  KSString* none = nil;
  const unichar wideCharacters[] = {'w', 0x0101};
  KSString* wide = KSString::class_()->stringWithCharacters_length(wideCharacters, 2);
  KSMutableString* grown = KSMutableString::class_()->stringWithString(S("gr"));
  grown->appendString(S("own"));
  std::string longText(300, 'x');
  VLDynamicURLString* url = VLDynamicURLString::class_()->alloc()->initWithCString("/Velora/A.vla/k/p")->autorelease();
  url->setURLRequestHandlerPath(S("q"));
  VLElementIDString* element = VLElementIDString::class_()->alloc()->init()->autorelease();
  element->appendZeroElementIDComponent();
  element->appendZeroElementIDComponent();
  element->incrementLastElementIDComponent();
  auto join = [](KSString* a, KSString* b, KSString* c) { return KSString::class_()->_stringWithStrings(a, b, c); };
  struct Case {
    const char* what;
    KSString* joined;
    std::string expected;
  } cases[] = {
      {"constant and mutable parts", join(S("a"), grown, S("b")), "agrownb"},
      {"longer than the stack buffer", join(S(longText.c_str()), S("y"), S("z")), longText + "yz"},
      {"a nil part ends the list", join(S("ab"), none, S("cd")), "ab"},
      {"a URL after a part edit and an element ID", join(url, S("#"), element), "/Velora/A.vla/k/q#0.1"},
  };
  for (auto& c : cases) EXPECT_EQ(text(c.joined), c.expected) << c.what;
  KSString* withWide = join(S("a"), wide, S("b"));
  ASSERT_EQ(withWide->length(), 4u);
  EXPECT_EQ(withWide->characterAtIndex(2), 0x0101);
  EXPECT_EQ(withWide->characterAtIndex(3), 'b');
}

TEST(TextUtilities, UUEncodingRoundTripsEveryLength) {
  unsigned char bytes[64];
  for (unsigned i = 0; i < sizeof bytes; i++) bytes[i] = static_cast<unsigned char>(i * 37 + 5);
  for (uint32_t n = 0; n <= sizeof bytes; n++) {
    KSData* data = KSData::class_()->dataWithBytes_length(bytes, n);
    KSString* encoded = KSUUEncodedStringFromData(data);
    EXPECT_EQ(encoded->length(), 1 + (n + 2) / 3 * 4);
    EXPECT_TRUE(KSDataFromUUEncodedString(encoded)->isEqualToData(data)) << n;
  }
}

TEST(TextUtilities, CGIEncodingRoundTrips) {
  const char* samples[] = {"a+b c", "100%", "x=1&y=2", "{[~^|\\]}", "plain"};
  for (const char* s : samples) EXPECT_EQ(text(S(s)->_asCGIEncodedString()->_decodeURLEncodedString()), s);
}

TEST(FormValues, ScanNestsKeysAndGathersRepeats) {
  KSMutableDictionary* values = S("a.b=1&a.c=2&d=3&d=4")->_scanFormValues();
  EXPECT_EQ(describe(values->objectForKey(S("a"))), "{b = 1; c = 2; }");
  EXPECT_EQ(describe(values->objectForKey(S("d"))), "(3, 4)");
  KSMutableDictionary* three = S("k=1&k=2&k=x%20y")->_scanFormValues();
  EXPECT_EQ(describe(three->objectForKey(S("k"))), "(1, 2, \"x y\")");
  EXPECT_EQ(text(ks::as<KSString>(S("a=b=c")->_scanFormValues()->objectForKey(S("a")))), "b=c");
  EXPECT_NE(raised([] { S("a=1&b")->_scanFormValues(); }).find("KSRangeException"), std::string::npos);
}

TEST(FormValues, EncodeObjectsArraysAndDictionaries) {
  EXPECT_EQ(describe(S("a b")->_encodeAsCGIFormValuesForKey(S("k"))), "(\"k=a%20b\")");
  KSArray* list = KSArray::class_()->arrayWithObjects(S("1"), S("2"));
  KSDictionary* form = KSDictionary::class_()->dictionaryWithObjectsAndKeys(list, S("x y"));
  EXPECT_EQ(text(form->_encodeAsCGIFormValues()), "x%20y=1&x%20y=2");
  EXPECT_EQ(describe(form->_encodeAsCGIFormValuesForKey(S("p"))), "(\"p.x%20y=1\", \"p.x%20y=2\")");
}

TEST(SharedValues, NumbersAreSharedUpTo511) {
  KSNumber* seven = KSNumber::class_()->_sharedUnsignedInt(7);
  EXPECT_EQ(seven, KSNumber::class_()->_sharedUnsignedInt(7));
  EXPECT_EQ(seven->unsignedIntValue(), 7u);
  EXPECT_NE(KSNumber::class_()->_sharedUnsignedInt(512), KSNumber::class_()->_sharedUnsignedInt(512));
  EXPECT_EQ(KSNumber::class_()->_sharedUnsignedInt(600)->unsignedIntValue(), 600u);
}

TEST(DeepCopy, MutableTreesBecomeImmutable) {
  KSMutableDictionary* inner = KSMutableDictionary::class_()->dictionary();
  inner->setObject_forKey(S("v"), S("k"));
  KSMutableArray* outer = KSMutableArray::class_()->arrayWithObjects(inner, S("s"));
  vltest::LogCapture quiet;
  EXPECT_TRUE(outer->_vlIsMutable());
  KSArray* copy = ks::as<KSArray>(outer->_vlDeepCopy());
  EXPECT_FALSE(copy->isKindOfClass(KSMutableArray::class_()));
  id innerCopy = copy->objectAtIndex(0);
  EXPECT_NE(innerCopy, inner);
  EXPECT_FALSE(ks::rootFace(innerCopy)->isKindOfClass(KSMutableDictionary::class_()));
  EXPECT_EQ(describe(innerCopy), "{k = v; }");
  EXPECT_FALSE(copy->_vlIsMutable());
  EXPECT_FALSE(KSNumber::class_()->numberWithInt(3)->_vlIsMutable());
  KSRelease(copy);
}

TEST(CollectionExtras, SubarraysExtractionAndPrefixes) {
  KSArray* a = KSArray::class_()->arrayWithObjects(S("0"), S("1"), S("2"), S("3"));
  EXPECT_EQ(describe(a->_subarrayFrom_to(1, 2)), "(1, 2)");
  EXPECT_EQ(describe(a->_subarrayFromIndex(3)), "(3)");
  KSMutableArray* m = KSMutableArray::class_()->arrayWithArray(a);
  m->_addObjectOrNil(nil);
  EXPECT_EQ(m->count(), 4u);
  EXPECT_EQ(text(ks::as<KSString>(m->_extractObjectAtIndex(0))), "0");
  EXPECT_EQ(m->count(), 3u);

  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  d->setObject_forKey(S("1"), S("vl.a"));
  d->setObject_forKey(S("2"), S("vl.b"));
  d->setObject_forKey(S("3"), S("other"));
  d->_setObjectOrNil_forKey(nil, S("none"));
  EXPECT_EQ(d->count(), 3u);
  EXPECT_EQ(d->_subdictionaryForKeysWithPrefix(S("vl."))->count(), 2u);
  KSDictionary* cut = d->_extractObjectsForKeysWithPrefix_removePrefix(S("vl."), YES);
  EXPECT_EQ(text(ks::as<KSString>(cut->objectForKey(S("b")))), "2");
  EXPECT_EQ(d->count(), 1u);
  EXPECT_EQ(text(ks::as<KSString>(d->_extractObjectForKey(S("other")))), "3");
  EXPECT_EQ(d->count(), 0u);
}

TEST(HTMLEscaping, IntoDataInEitherTable) {
  KSMutableData* data = KSMutableData::class_()->data();
  data->appendHTMLString_withEncoding(S("a < b & c"), KSISOLatin1StringEncoding);
  EXPECT_EQ(bytesOf(data), "a &lt; b &amp; c");
  data->setLength(0);
  data->appendHTMLAttributeValue_withEncoding(S("it's\n\"x\"\t\r"), KSISOLatin1StringEncoding);
  EXPECT_EQ(bytesOf(data), "it&#39;s&#10;&quot;x&quot;&#9;&#13;");
  data->setLength(0);
  data->appendHTMLString_withEncoding(nil, KSISOLatin1StringEncoding);
  EXPECT_EQ(data->length(), 0u);
  // Beyond ASCII: the pieces in the given encoding, the escapes between them.
  const unichar wide[] = {0xE9, '<', 0x263A, '\''};
  KSString* accented = KSString::class_()->stringWithCharacters_length(wide, 4);
  data->appendHTMLAttributeValue_withEncoding(accented, KSUTF8StringEncoding);
  EXPECT_EQ(bytesOf(data), "\xC3\xA9&lt;\xE2\x98\xBA&#39;");
  EXPECT_EQ(text(S("a<b")->escapeHTML()), "a&lt;b");
  KSString* plain = S("nothing to do");
  EXPECT_EQ(plain->escapeHTML(), plain);
  EXPECT_EQ(plain->escapeHTMLAttributeValue(), plain);
  EXPECT_EQ(text(S("x'y")->escapeHTML()), "x'y");
  EXPECT_EQ(text(S("x'y")->escapeHTMLAttributeValue()), "x&#39;y");
}

TEST(ExceptionReraise, KeepsThePreviousReasonsInOrder) {
  std::string reasons;
  KS_DURING
    KS_DURING
      KSException::class_()->raise_format(S("First"), S("one"));
    KS_HANDLER
      localException->_reraiseWithName_format(S("Second"), ks::str<"two %d">(), 2);
    KS_ENDHANDLER
  KS_HANDLER
    KSException* second = localException;
    EXPECT_EQ(text(second->name()), "Second");
    KS_DURING
      second->_reraiseWithName_format(S("Third"), ks::str<"three">());
    KS_HANDLER
      reasons = text(localException->_backTraceDescription());
    KS_ENDHANDLER
  KS_ENDHANDLER
  EXPECT_EQ(reasons, "one\ntwo 2\nthree\n");
}

TEST(ObjectExtras, ClassQuestionsAndMissingMethods) {
  EXPECT_TRUE(KSMutableArray::class_()->_inheritsFrom(KSArray::class_()));
  EXPECT_FALSE(KSArray::class_()->_inheritsFrom(KSArray::class_()));
  EXPECT_EQ(KSObject::class_()->_classFromString(S("KSArray")), KSArray::class_());
  EXPECT_EQ(KSObject::class_()->_classFromString(S("NoSuchClassAnywhere")), nil);
  EXPECT_TRUE(KSString::class_()->_implementsInstanceMethod(ks::sel<"_isInteger">()));
  EXPECT_FALSE(KSMutableString::class_()->_implementsInstanceMethod(ks::sel<"_isInteger">()));
  EXPECT_TRUE(KSString::class_()->_implementsClassMethod(ks::sel<"_stringWithStrings:">()));
  EXPECT_FALSE(KSString::class_()->_implementsClassMethod(ks::sel<"_isInteger">()));
  KSObject* object = KSArray::class_()->array();
  EXPECT_EQ(raised([&] { object->_subclassResponsibility(ks::sel<"count">()); }),
            "SubclassResponsibility: " + std::string(class_getName(object->getClass())) +
                " should have implemented method count");
  EXPECT_EQ(raised([&] { object->_notImplemented(ks::sel<"count">()); }).rfind("Not Implemented: ", 0), 0u);
}

TEST(PathExtras, ResourcePathsJoinWithBackslash) {
  KSMutableString* path = KSMutableString::class_()->stringWithString(S("Main"));
  path->appendPathComponent(S("image"));
  path->appendPathExtension(S("gif"));
  EXPECT_EQ(text(path), "Main\\image.gif");
}

TEST(FileExtras, DirectoriesAtPathListsOnlyDirectories) {
  char pattern[] = "/tmp/velora_dirsXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern;
  ASSERT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
  FILE* file = fopen((root + "/file").c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  KSArray* found = KSFileManager::class_()->defaultManager()->directoriesAtPath(S((root + "/").c_str()));
  ASSERT_EQ(found->count(), 1u);
  EXPECT_EQ(text(ks::as<KSString>(found->objectAtIndex(0))), root + "/sub");
  remove((root + "/file").c_str());
  rmdir((root + "/sub").c_str());
  rmdir(root.c_str());
}

TEST(CollectionExtras, EveryValueGetsTheSelector) {
  KSMutableArray* a = KSMutableArray::class_()->array();
  KSMutableArray* b = KSMutableArray::class_()->array();
  KSDictionary* d = KSDictionary::class_()->dictionaryWithObjectsAndKeys(a, S("a"), b, S("b"));
  d->_makeObjectsPerformSelector_withObject(ks::sel<"addObject:">(), S("x"));
  EXPECT_EQ(a->count(), 1u);
  EXPECT_EQ(b->count(), 1u);
}

TEST(SlowAutoRelease, DelaysThenAutoreleases) {
  SlowAutoReleaseObject::class_()->setDelayCount(1000);
  SlowAutoReleaseObject* object = SlowAutoReleaseObject::class_()->alloc()->init();
  EXPECT_EQ(object->autorelease(), object);
  SlowAutoReleaseObject::class_()->setDelayCount(0);
}
