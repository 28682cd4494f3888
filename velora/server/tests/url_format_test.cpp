// The dynamic URL format: the C parser and checker by table, composition,
// VLDynamicURLString's lazy composition, edits, range checks, copies and
// archives, the string categories, static URL classification and the
// component-action path split.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "velora/server/VLComponentActionPath.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLURLParts.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::raised;
using vltest::S;
using vltest::text;

namespace {

std::string part(const VLURLParts& p, uint32_t slot) {
  return std::string(p.slots[slot].start, p.slots[slot].length);
}

VLDynamicURLString* url(const char* t) {
  return VLDynamicURLString::class_()->alloc()->initWithCString(t)->autorelease();
}

std::string composed(const VLURLParts& parts) {
  std::string out(VLSizeURL_40(&parts) + 1, '#');
  VLComposeURL_40(out.data(), &parts);
  EXPECT_EQ(out.back(), '\0');
  EXPECT_EQ(strlen(out.c_str()), VLSizeURL_40(&parts));  // the size is the composed length
  out.pop_back();
  return out;
}

}  // namespace

TEST(URLParsing, PartsAndCheckCodes) {
  struct Case {
    const char* url;
    const char *prefix, *version, *name, *instance, *key, *path, *query;
    int check;
  } cases[] = {
      {"/cgi-bin/Velora.exe/Shop.vla/3/t/a//b?x=1", "/cgi-bin/Velora.exe", "", "Shop", "3", "t", "a//b", "x=1", 0},
      // The marker right after a "/" is not one: no prefix, the name starts at once.
      {"/cgi-bin//Velora.exe/Shop.vla/3", "", "", "/cgi-bin//Velora.exe/Shop", "3", "", "", "", 1},
      // The marker continued by letters, or by "-" alone: rejected.
      {"/Velorax/Shop.vla/wa", "", "", "/Velorax/Shop", "", "wa", "", "", 1},
      {"/Velora-/Shop.vla", "", "", "/Velora-/Shop", "", "", "", "", 1},
      {"/Velora-.exe/Shop.vla", "", "", "/Velora-.exe/Shop", "", "", "", "", 1},
      {"/x/Velora-4.5.dll/A.vla", "/x/Velora-4.5.dll", "4.5", "A", "", "", "", "", 0},
      {"/VELORA/A.vla/k", "/VELORA", "", "A", "", "k", "", "", 0},
      {"/velora/A.vla", "", "", "/velora/A", "", "", "", "", 1},
      // "?" before any ".vla": the name runs to it.
      {"/Velora/Shop?x.vla/3", "/Velora", "", "Shop", "", "", "", "x.vla/3", 0},
      // ".VLA" only without a later "?".
      {"/Velora/Shop.VLA/2/k", "/Velora", "", "Shop", "2", "k", "", "", 0},
      {"/Velora/Shop.VLA/2/k?q", "/Velora", "", "Shop.VLA/2/k", "", "", "", "q", 0},
      // Instance numbers: "-1" is one, "-2" is a key; "007" keeps its text.
      {"/Velora/A.vla/-1/k/p", "/Velora", "", "A", "-1", "k", "p", "", 0},
      {"/Velora/A.vla/-2/p", "/Velora", "", "A", "", "-2", "p", "", 0},
      {"/Velora/A.vla/007", "/Velora", "", "A", "007", "", "", "", 0},
      // Several "/" after ".vla" and after the number are skipped; the path keeps its own.
      {"/Velora/A.vla///4//k/p//q/?a?b", "/Velora", "", "A", "4", "k", "p//q/", "a?b", 0},
      {"/Velora/A.vla/k//p", "/Velora", "", "A", "", "k", "/p", "", 0},
      {"/Velora/.vla/k", "/Velora", "", "", "", "k", "", "", 3},
      {"/Shop.vla", "", "", "/Shop", "", "", "", "", 1},
      {"", "", "", "", "", "", "", "", 1},
      {"?abc", "", "", "", "", "", "", "abc", 1},
      {"/Velora", "/Velora", "", "", "", "", "", "", 3},
      // Dots and slashes that begin no extension or marker are passed over.
      {"/a.b/Velora.exe/A..vla/k", "/a.b/Velora.exe", "", "A.", "", "k", "", "", 0},
      {"/a/.Velora/A.vl/B.vla", "", "", "/a/.Velora/A.vl/B", "", "", "", "", 1},
  };
  for (const Case& c : cases) {
    VLURLParts p;
    VLParseURL_40(&p, c.url);
    EXPECT_EQ(part(p, VLURLAdaptorPrefixSlot), c.prefix) << c.url;
    EXPECT_EQ(part(p, VLURLAdaptorVersionSlot), c.version) << c.url;
    EXPECT_EQ(part(p, VLURLApplicationNameSlot), c.name) << c.url;
    EXPECT_EQ(part(p, VLURLApplicationNumberSlot), c.instance) << c.url;
    EXPECT_EQ(part(p, VLURLRequestHandlerKeySlot), c.key) << c.url;
    EXPECT_EQ(part(p, VLURLRequestHandlerPathSlot), c.path) << c.url;
    EXPECT_EQ(part(p, VLURLQueryStringSlot), c.query) << c.url;
    EXPECT_EQ(VLCheckURL_40(&p), c.check) << c.url;
    if (c.check == 0) {  // composing gives text that parses to the same parts
      VLURLParts again;
      std::string text = composed(p);
      VLParseSizedURL_40(&again, text.data(), static_cast<uint32_t>(text.size()));
      for (uint32_t slot : {0u, 1u, 2u, 3u, 9u, 11u, 12u}) EXPECT_EQ(part(again, slot), part(p, slot)) << c.url;
    }
  }
}

TEST(URLParsing, NeverReadsPastTheGivenLength) {
  const char text[] = "/Velora/A.vla/3/k/p?q";
  for (uint32_t n = 0; n <= sizeof text - 1; n++) {
    std::string exact(text, n);  // a buffer of exactly n bytes for the sanitizer to guard
    char* bytes = new char[n ? n : 1];
    memcpy(bytes, exact.data(), n);
    VLURLParts p;
    VLParseSizedURL_40(&p, bytes, n);
    for (uint32_t slot : {0u, 1u, 2u, 3u, 9u, 11u, 12u}) {
      ASSERT_NE(p.slots[slot].start, nullptr);
      if (p.slots[slot].length) {
        EXPECT_LE(p.slots[slot].start + p.slots[slot].length, bytes + n);
      }
    }
    VLCheckURL_40(&p);
    delete[] bytes;
  }
  VLURLParts p;
  VLParseSizedURL_40(&p, nullptr, 40);
  EXPECT_EQ(VLCheckURL_40(&p), 1);
}

TEST(URLChecking, HandMadeRecords) {
  VLURLParts p;
  VLParseURL_40(&p, "/Velora/A.vla/k/p?q");
  ASSERT_EQ(VLCheckURL_40(&p), 0);
  struct Case {
    uint32_t slot;
    VLURLPart value;
    int code;
  } cases[] = {
      {VLURLAdaptorVersionSlot, {nullptr, 0}, 2},       {VLURLApplicationNumberSlot, {nullptr, 0}, 4},
      {VLURLRequestHandlerPathSlot, {"a\0b", 3}, 6},    {VLURLQueryStringSlot, {"a\0", 2}, 12},
      {VLURLApplicationNameSlot, {"a?b", 3}, 3},        {VLURLQueryStringSlot, {"a?b", 3}, 0},
      {VLURLRequestHandlerKeySlot, {"", 0}, 5},         {VLURLAdaptorPrefixSlot, {"/Velora/x", 9}, 1},
      {VLURLAdaptorPrefixSlot, {"/a/Velora-2", 11}, 0},
      // A NUL after a "?" still counts in the query; a "?" anywhere else does.
      {VLURLQueryStringSlot, {"a?b\0", 4}, 12},       {VLURLAdaptorVersionSlot, {"1?", 2}, 2},
      {VLURLRequestHandlerPathSlot, {"p/q?", 4}, 6},
      // The prefix must be all of what its own text parses to as a prefix.
      {VLURLAdaptorPrefixSlot, {"/Velora.exe/x", 13}, 1}, {VLURLAdaptorPrefixSlot, {"/x//Velora", 10}, 1},
      {VLURLAdaptorPrefixSlot, {"/Velora-", 8}, 1},       {VLURLAdaptorPrefixSlot, {"/Velora.DLL", 11}, 0},
  };
  for (const Case& c : cases) {
    VLURLParts changed = p;
    changed.slots[c.slot] = c.value;
    EXPECT_EQ(VLCheckURL_40(&changed), c.code) << c.slot;
  }
}

TEST(DynamicURLString, CheckURLTexts) {
  struct Case {
    const char* url;
    const char* reason;
  } cases[] = {
      {"/Shop.vla/k", "<VLDynamicURLString>: Invalid prefix in VLF dynamic URL: '/Shop.vla/k'"},
      {"/Velora/.vla/k", "<VLDynamicURLString>: Invalid application name in VLF dynamic URL: '/Velora/.vla/k'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raised([&] { url(c.url)->checkURL(); }), std::string("KSInternalInconsistencyException: ") + c.reason);
    EXPECT_EQ(raised([&] { S(c.url)->checkURL(); }), std::string("KSInternalInconsistencyException: ") + c.reason);
  }
  VLDynamicURLString* u = url("/Velora/A.vla/k/p");
  u->setURLRequestHandlerKey(nil);
  EXPECT_EQ(raised([&] { u->checkURL(); }),
            "KSInternalInconsistencyException: <VLDynamicURLString>: Invalid request handler key in VLF dynamic URL: "
            "'/Velora/A.vla/p'");
  EXPECT_EQ(raised([] { url("/Velora/A.vla/3/k/p?q")->checkURL(); }), "");
}

TEST(DynamicURLString, ComposesLazilyFromItsParts) {
  VLDynamicURLString* u = url("/Velora/A.vla/3/k/p?q=1");
  EXPECT_EQ(u->urlApplicationNumber(), 3);
  EXPECT_EQ(text(u->urlRequestHandlerPath()), "p");
  u->setURLApplicationName(nil);
  EXPECT_EQ(u->_composed, NO);
  EXPECT_EQ(u->length(), strlen("/Velora/.vla/3/k/p?q=1"));  // reading the length composes
  EXPECT_EQ(u->_composed, YES);
  EXPECT_EQ(text(u), "/Velora/.vla/3/k/p?q=1");
  u->setURLApplicationName(S("Shop"));
  u->setURLApplicationNumber(-1);
  u->setURLQueryString(nil);
  u->setURLRequestHandlerPath(S("x/y"));
  EXPECT_EQ(text(u->description()), "/Velora/Shop.vla/k/x/y");
  EXPECT_EQ(u->urlApplicationNumber(), -1);
  u->setURLApplicationNumber(12);
  EXPECT_EQ(text(u->_urlApplicationNumberString), "12");
  EXPECT_EQ(text(u), "/Velora/Shop.vla/12/k/x/y");
  VLDynamicURLString* minusOne = url("/Velora/A.vla/-1/k");
  minusOne->setURLQueryString(S("q"));  // recomposing leaves the number out
  EXPECT_EQ(text(minusOne->description()), "/Velora/A.vla/k?q");
  EXPECT_EQ(url("/Velora/A.vla/-1/k")->urlApplicationNumber(), -1);
  EXPECT_EQ(url("/Velora/A.vla/007")->urlApplicationNumber(), 7);
  EXPECT_EQ(url("/Velora/A.vla")->urlRequestHandlerKey(), nil);
}

TEST(DynamicURLString, TextEditsReparse) {
  VLDynamicURLString* u = url("/Velora/A.vla/k");
  u->appendString(S("/p?z"));
  EXPECT_EQ(text(u->urlRequestHandlerPath()), "p");
  EXPECT_EQ(text(u->urlQueryString()), "z");
  u->replaceCharactersInRange_withString(KSRange{8, 1}, S("Bee"));
  EXPECT_EQ(text(u->urlApplicationName()), "Bee");
  EXPECT_EQ(u->characterAtIndex(8), 'B');
  // A failing edit leaves text and parts as they were.
  EXPECT_NE(raised([&] { u->replaceCharactersInRange_withString(KSRange{90, 1}, S("x")); }), "");
  EXPECT_EQ(text(u), "/Velora/Bee.vla/k/p?z");
  EXPECT_NE(raised([&] { u->characterAtIndex(900); }), "");
}

TEST(DynamicURLString, CStringRangesAreChecked) {
  VLDynamicURLString* u = url("/Velora/A.vla/k");  // 15 characters
  char buffer[32];
  KSRange rest{0, 0};
  u->getCString_maxLength_range_remainingRange(buffer, 4, KSRange{8, 5}, &rest);
  EXPECT_STREQ(buffer, "A.vl");
  EXPECT_EQ(rest.location, 12u);
  EXPECT_EQ(rest.length, 1u);
  const char* expected =
      "KSRangeException: <VLDynamicURLString>: Range (%u, %u) passed to getCString:maxLength:range:remainingRange: "
      "out of bounds (0, 15).";
  struct Case {
    KSRange range;
  } cases[] = {{{10, 6}}, {{16, 0}}, {{1, 0xFFFFFFFF}}, {{0xFFFFFFF0, 0x20}}};
  for (const Case& c : cases) {
    char want[256];
    snprintf(want, sizeof want, expected, c.range.location, c.range.length);
    // Reasons print the numbers with "%d", so the largest show as negatives.
    std::string got = raised([&] { u->getCString_maxLength_range_remainingRange(buffer, 31, c.range, nullptr); });
    EXPECT_EQ(got.rfind("KSRangeException: <VLDynamicURLString>: Range (", 0), 0u) << got;
    if (c.range.location < 0x80000000u && c.range.length < 0x80000000u) {
      EXPECT_EQ(got, want);
    }
  }
}

TEST(DynamicURLString, CopiesHashesEqualityAndEncodings) {
  VLDynamicURLString* u = url("/Velora/A.vla/k");
  u->setURLQueryString(S("q"));
  KSString* copy = u->copy();
  EXPECT_FALSE(copy->isKindOfClass(VLDynamicURLString::class_()));
  EXPECT_EQ(text(copy), "/Velora/A.vla/k?q");
  EXPECT_EQ(u->hash(), S("/Velora/A.vla/k?q")->hash());
  EXPECT_TRUE(u->isEqual(S("/Velora/A.vla/k?q")));
  EXPECT_FALSE(u->isEqual(KSArray::class_()->array()));
  EXPECT_FALSE(u->isEqualToString(nil));
  EXPECT_TRUE(u->isEqualToString(u));
  KSRelease(copy);
  EXPECT_TRUE(u->canBeConvertedToEncoding(1));
  const unichar wide[] = {'q', 0xE9};
  u->setURLQueryString(KSString::class_()->stringWithCharacters_length(wide, 2));
  EXPECT_FALSE(u->canBeConvertedToEncoding(1));
}

TEST(DynamicURLString, ArchivesInEitherState) {
  for (bool edit : {false, true}) {
    VLDynamicURLString* u = url("/Velora/A.vla/3/k/p?q");
    if (edit) u->setURLRequestHandlerKey(S("other"));
    KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(u);
    id back = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
    ASSERT_TRUE(ks::rootFace(back)->isKindOfClass(VLDynamicURLString::class_()));
    VLDynamicURLString* restored = ks::as<VLDynamicURLString>(back);
    EXPECT_EQ(restored->_composed, edit ? NO : YES);
    EXPECT_EQ(text(restored), edit ? "/Velora/A.vla/3/other/p?q" : "/Velora/A.vla/3/k/p?q");
    EXPECT_EQ(restored->urlApplicationNumber(), 3);
  }
}

TEST(URLStringCategories, ReadAndEditAnyString) {
  KSString* plain = S("/Velora/A.vla/3/k/p?q");
  EXPECT_EQ(text(plain->urlPrefix()), "/Velora");
  EXPECT_EQ(text(plain->urlApplicationName()), "A");
  EXPECT_EQ(plain->urlApplicationNumber(), 3);
  EXPECT_EQ(text(plain->urlRequestHandlerKey()), "k");
  EXPECT_EQ(text(plain->urlRequestHandlerPath()), "p");
  EXPECT_EQ(text(plain->urlQueryString()), "q");
  KSMutableString* m = KSMutableString::class_()->stringWithString(plain);
  m->setURLApplicationNumber(-1);
  m->setURLQueryString(S("x=1"));
  m->setURLRequestHandlerKey(S("vla"));
  EXPECT_EQ(text(m), "/Velora/A.vla/vla/p?x=1");
  m->setURLPrefix(S("/cgi/Velora.exe"));
  m->setURLApplicationName(S("B"));
  m->setURLRequestHandlerPath(nil);
  EXPECT_EQ(text(m), "/cgi/Velora.exe/B.vla/vla?x=1");
}

TEST(StaticURLs, RelativeAndFragment) {
  struct Case {
    const char* url;
    BOOL relative, fragment;
  } cases[] = {{"#a", YES, YES}, {"/a", NO, NO},   {"a", YES, NO},      {"http:x", NO, NO},
               {"a/b:c", YES, NO}, {"", YES, NO},  {"mailto:a/b", NO, NO}};
  for (const Case& c : cases) {
    EXPECT_EQ(S(c.url)->isRelativeURL(), c.relative) << c.url;
    EXPECT_EQ(S(c.url)->isFragmentURL(), c.fragment) << c.url;
  }
}

// A request stand-in that answers the session ID form value and cookie.
struct VLTestActionRequest : KSObject {
  KS_CLASS_FACE(VLTestActionRequest)
  KSString* form;
  KSString* cookie;
};

namespace {
id formValueForKey(VLTestActionRequest* self, SEL, KSString* key) {
  return key->isEqualToString(S("vlsid")) ? self->form : nil;
}
id cookieValueForKey(VLTestActionRequest* self, SEL, KSString* key) {
  return key->isEqualToString(S("vlsid")) ? self->cookie : nil;
}
}  // namespace

KS_CLASS_DEFINITION(VLTestActionRequest, KSObject);
KS_REGISTER_CLASS(VLTestActionRequest,
                  {ks::method<formValueForKey>("formValueForKey:"), ks::method<cookieValueForKey>("cookieValueForKey:")});

TEST(ComponentActionPath, SplitsPageSessionContextAndElement) {
  VLTestActionRequest* request = VLTestActionRequest::class_()->alloc()->init()->autorelease();
  request->form = S("F");
  request->cookie = S("C");
  struct Case {
    const char* path;
    bool withForm;
    const char* expected;
  } cases[] = {
      {"Main.vl/12.0.1", true, "{vlcid = 12; vleid = 0.1; vlpage = Main; vlsid = F; }"},
      {"S1/12.0.1", true, "{vlcid = 12; vleid = 0.1; vlsid = S1; }"},
      {"a/b.vl/S1/3.2", true, "{vlcid = 3; vleid = 2; vlpage = a/b; vlsid = S1; }"},
      {"Main.vl", true, "{vlpage = Main; vlsid = F; }"},
      {"S1", true, "{vlsid = S1; }"},
      {"7.0", true, "{vlcid = 7; vleid = 0; vlsid = F; }"},
      {"7.0", false, "{vlcid = 7; vleid = 0; vlsid = C; }"},
      {".5", false, "{vlcid = \"\"; vleid = 5; vlsid = C; }"},
      {"x/Main.vl/S2", true, "{vlpage = x/Main; vlsid = S2; }"},
      // A page segment loses only its last extension, and a name that is
      // nothing but the extension keeps it, as a path would.
      {"a.b.vl", true, "{vlpage = a.b; vlsid = F; }"},
      {"x.vl/4.1", true, "{vlcid = 4; vleid = 1; vlpage = x; vlsid = F; }"},
      {".vl/S1", true, "{vlpage = .vl; vlsid = S1; }"},
      {"Main.wo/S1", true, "{vlpage = Main; vlsid = S1; }"},
      {"Main/S1", true, "{vlpage = Main; vlsid = S1; }"},
  };
  Class pathClass = ks::rootFace(S("Main.vl")->stringByDeletingPathExtension())->isa;
  for (const Case& c : cases) {
    request->form = c.withForm ? S("F") : nil;
    KSArray* segments = S(c.path)->componentsSeparatedByString(ks::str<"/">());
    KSDictionary* values = vl::componentActionValues(segments, request);
    EXPECT_EQ(text(values->description()), c.expected) << c.path;
    // The page name is a path string, as the path method makes it.
    if (id page = values->objectForKey(S("vlpage"))) {
      EXPECT_EQ(ks::rootFace(page)->isa, pathClass) << c.path;
    }
  }
  EXPECT_EQ(vl::componentActionValues(KSArray::class_()->array(), request)->count(), 0u);
  EXPECT_EQ(text(vl::componentActionValues(KSArray::class_()->arrayWithObject(S("Main.vl")), nil)->description()),
            "{vlpage = Main; }");
}
