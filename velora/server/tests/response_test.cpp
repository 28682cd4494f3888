// Responses: header names, escaped content (the apostrophe in attribute
// values among it), content faults and their order, re-encoding of held
// content, finalisation with cookies and content length, the headers that
// disable client caching, and header text that could split a header line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLCookie.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/message_test_support.h"

using velora_test::bytes;
using velora_test::raisedBy;
using velora_test::stringOfUTF8;
using velora_test::utf8Text;

// A content fault that writes "[F]" when it is resolved.
struct VLTestContentFault : KSObject {
  KS_CLASS_FACE(VLTestContentFault)
};

namespace {

void resolveTestFault(VLTestContentFault*, SEL, VLResponse* response, id) {
  response->appendContentString(ks::str<"[F]">());
}

VLResponse* newResponse() { return VLResponse::class_()->alloc()->init()->autorelease(); }
id newFault() { return VLTestContentFault::class_()->alloc()->init()->autorelease(); }

std::string values(KSArray* array) {
  std::string joined;
  for (uint32_t i = 0; i < array->count(); i++) joined += (i ? "|" : "") + utf8Text(ks::as<KSString>(array->objectAtIndex(i)));
  return joined;
}

}  // namespace

KS_CLASS_DEFINITION(VLTestContentFault, KSObject);
KS_REGISTER_CLASS(VLTestContentFault,
                  {ks::method<resolveTestFault>("_resolveContentFaultWithResponse:inContext:")});

TEST(Response, StartsEmptyAndStoresHeaderNamesInLowerCase) {
  VLResponse* r = newResponse();
  EXPECT_EQ(utf8Text(r->httpVersion()), "HTTP/1.0");
  EXPECT_EQ(r->status(), 200u);
  EXPECT_EQ(r->contentEncoding(), KSISOLatin1StringEncoding);
  EXPECT_EQ(r->content()->length(), 0u);
  r->setHeader_forKey(stringOfUTF8("text/html"), stringOfUTF8("Content-Type"));
  EXPECT_EQ(utf8Text(r->headerForKey(stringOfUTF8("content-type"))), "text/html");
  EXPECT_EQ(r->headerForKey(stringOfUTF8("Content-Type")), nullptr) << "names are looked up as given";
  EXPECT_EQ(values(r->headerKeys()), "content-type");
  r->setHeaders_forKey(KSArray::class_()->arrayWithObjects(stringOfUTF8("a"), stringOfUTF8("b")), stringOfUTF8("X-Two"));
  EXPECT_EQ(values(r->headersForKey(stringOfUTF8("x-two"))), "a|b");
}

namespace {
KSString* markedLowercase(KSString*, SEL) { return ks::str<"x-lowered-by-the-class">(); }
}  // namespace

// A name already in lower case is its own key; every other form is
// lowered, and a class that lowers otherwise has its own lowering used.
TEST(Response, HeaderNamesAreKeyedInLowerCaseHoweverTheyAreHeld) {
  KSMutableString* mutableName = KSMutableString::class_()->stringWithCString("x-mutable");
  unichar wideCharacters[] = {'X', '-', 'w', 'i', 'd', 'e'};
  KSString* wide = KSString::class_()->stringWithCharacters_length(wideCharacters, 6);
  unichar latinCharacters[] = {'x', '-', 0xC9, 't', 0xE9};
  KSString* latin = KSString::class_()->stringWithCharacters_length(latinCharacters, 5);
  struct Case {
    KSString* name;
    const char* key;
  } cases[] = {
      {stringOfUTF8("content-type"), "content-type"}, {stringOfUTF8("Content-Type"), "content-type"}, {stringOfUTF8("x-A1"), "x-a1"},
      {mutableName, "x-mutable"},           {wide, "x-wide"},
  };
  for (const Case& c : cases) {
    VLResponse* r = newResponse();
    r->setHeader_forKey(stringOfUTF8("v"), c.name);
    EXPECT_EQ(values(r->headerKeys()), c.key) << utf8Text(c.name);
    EXPECT_EQ(utf8Text(r->headerForKey(stringOfUTF8(c.key))), "v") << utf8Text(c.name);
  }
  VLResponse* r = newResponse();
  r->setHeader_forKey(stringOfUTF8("v"), latin);
  EXPECT_EQ(r->headerKeys()->count(), 1u);
  EXPECT_TRUE(ks::as<KSString>(r->headerKeys()->objectAtIndex(0))->isEqualToString(latin->lowercaseString()))
      << "letters past ASCII are lowered too";
  // The key is the table's own copy: the name changed afterwards leaves it.
  r = newResponse();
  r->setHeader_forKey(stringOfUTF8("v"), mutableName);
  mutableName->setString(stringOfUTF8("x-changed"));
  EXPECT_EQ(values(r->headerKeys()), "x-mutable");
  // Lowering replaced in the name's class is the lowering that runs, for
  // names in lower case already too, until it is taken away again.
  KSString* plain = KSString::class_()->stringWithCString("x-plain");
  obrt_method_list* replaced = ks::makeMethodList({ks::method<markedLowercase>("lowercaseString")});
  class_addMethods(plain->isa, replaced);
  r = newResponse();
  r->setHeader_forKey(stringOfUTF8("v"), plain);
  std::string keyed = values(r->headerKeys());
  class_removeMethods(plain->isa, replaced);
  free(replaced);
  EXPECT_EQ(keyed, "x-lowered-by-the-class");
  r = newResponse();
  r->setHeader_forKey(stringOfUTF8("v"), plain);
  EXPECT_EQ(values(r->headerKeys()), "x-plain");
}

TEST(Response, EscapesTextAndAttributeValues) {
  struct {
    const char* input;
    bool attribute;
    const char* content;
  } cases[] = {
      {"a < b & c", false, "a &lt; b &amp; c"},
      {"a < b & c", true, "a &lt; b &amp; c"},
      {"say \"it's\" > 1", false, "say &quot;it's&quot; &gt; 1"},
      {"line\nnext 'quoted'\t\r", true, "line&#10;next &#39;quoted&#39;&#9;&#13;"},
      {"plain", true, "plain"},
  };
  for (auto& c : cases) {
    VLResponse* r = newResponse();
    r->appendContentString(stringOfUTF8("["));
    if (c.attribute)
      r->appendContentHTMLAttributeValue(stringOfUTF8(c.input));
    else
      r->appendContentHTMLString(stringOfUTF8(c.input));
    r->appendContentString(stringOfUTF8("]"));
    EXPECT_EQ(bytes(r->content()), std::string("[") + c.content + "]") << c.input;
    KSString* copy = c.attribute ? VLResponse::class_()->stringByEscapingHTMLAttributeValue(stringOfUTF8(c.input))
                                 : VLResponse::class_()->stringByEscapingHTMLString(stringOfUTF8(c.input));
    EXPECT_EQ(utf8Text(copy), c.content) << c.input;
  }
  KSString* plain = stringOfUTF8("nothing to escape here");
  EXPECT_EQ(VLResponse::class_()->stringByEscapingHTMLString(plain), plain);
  EXPECT_EQ(VLResponse::class_()->stringByEscapingHTMLAttributeValue(plain), plain);
  EXPECT_EQ(VLResponse::class_()->stringByEscapingHTMLString(nullptr), nullptr);
  EXPECT_EQ(utf8Text(stringOfUTF8("caf\u00e9 & \u20ac")->escapeHTML()), "caf\u00e9 &amp; \u20ac") << "characters beyond ASCII stay";
  EXPECT_EQ(utf8Text(stringOfUTF8("it's")->escapeHTMLAttributeValue()), "it&#39;s");
  VLResponse* r = newResponse();
  r->appendContentHTMLString(nullptr);
  r->appendContentHTMLAttributeValue(nullptr);
  EXPECT_EQ(r->content()->length(), 0u);
}

// The escaping skips eight bytes at a time when none of them may need it:
// every ASCII character, at every place of texts of every length up to one
// longer than two such words, is escaped as the tables say, and every
// other one stays.
TEST(Response, EveryCharacterIsEscapedWhereverItStands) {
  auto reference = [](char c, bool attribute) -> std::string {
    switch (c) {
      case '&': return "&amp;";
      case '"': return "&quot;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      case '\t': return attribute ? "&#9;" : "\t";
      case '\n': return attribute ? "&#10;" : "\n";
      case '\r': return attribute ? "&#13;" : "\r";
      case '\'': return attribute ? "&#39;" : "'";
      default: return std::string(1, c);
    }
  };
  for (bool attribute : {false, true}) {
    for (int c = 1; c < 128; c++) {
      for (size_t length = 1; length <= 19; length++) {
        for (size_t at = 0; at < length; at++) {
          std::string input(length, 'x');
          input[at] = static_cast<char>(c);
          std::string expected =
              input.substr(0, at) + reference(static_cast<char>(c), attribute) + input.substr(at + 1);
          VLResponse* r = newResponse();
          if (attribute)
            r->appendContentHTMLAttributeValue(stringOfUTF8(input.c_str()));
          else
            r->appendContentHTMLString(stringOfUTF8(input.c_str()));
          ASSERT_EQ(bytes(r->content()), expected)
              << "character " << c << " at " << at << " of " << length << " attribute " << attribute;
        }
      }
    }
  }
}

// Escaped runs go into the content's room as long as it lasts, and the
// content grows for the rest: every offset from the end of the room, for
// plain runs and escapes alike.
TEST(Response, EscapedTextThatOutgrowsTheContentsRoomIsWhole) {
  const std::string input = "a<b&c\"d'e>f";
  for (bool attribute : {false, true}) {
    const std::string escaped =
        attribute ? "a&lt;b&amp;c&quot;d&#39;e&gt;f" : "a&lt;b&amp;c&quot;d'e&gt;f";
    for (size_t left = 0; left <= escaped.size(); left++) {
      VLResponse* r = newResponse();
      std::string filler(16384 - left, 'x');
      r->appendContentString(stringOfUTF8(filler.c_str()));
      if (attribute)
        r->appendContentHTMLAttributeValue(stringOfUTF8(input.c_str()));
      else
        r->appendContentHTMLString(stringOfUTF8(input.c_str()));
      ASSERT_EQ(bytes(r->content()), filler + escaped) << "room " << left << " attribute " << attribute;
    }
  }
}

// A lossy conversion's best fit for a character the encoding lacks can be
// a reserved one: "«" as "<", "“" as '"'.
TEST(Response, EscapedCharactersTheEncodingLacksBecomeReferencesNotLookAlikes) {
  struct {
    KSStringEncoding encoding;
    const char* input;
    bool attribute;
    const char* content;
  } cases[] = {
      {KSASCIIStringEncoding, "\u00abscript\u00bb", false, "&#171;script&#187;"},
      {KSASCIIStringEncoding, "\u2039b\u203a", false, "&#8249;b&#8250;"},
      {KSASCIIStringEncoding, "\u201c onmouseover=\u201c", true, "&#8220; onmouseover=&#8220;"},
      {KSASCIIStringEncoding, "a<\u00ab&", false, "a&lt;&#171;&amp;"},
      {KSASCIIStringEncoding, "\U0001F600\u201c", true, "&#128512;&#8220;"},
      {KSISOLatin1StringEncoding, "\u00ab\u201c\u00bb", false, "\xAB&#8220;\xBB"},
      {KSUTF8StringEncoding, "\u00ab\u201c", false, "\u00ab\u201c"},
  };
  for (auto& c : cases) {
    VLResponse* r = newResponse();
    r->setContentEncoding(c.encoding);
    if (c.attribute)
      r->appendContentHTMLAttributeValue(stringOfUTF8(c.input));
    else
      r->appendContentHTMLString(stringOfUTF8(c.input));
    EXPECT_EQ(bytes(r->content()), c.content) << c.input << " in " << c.encoding;
    KSMutableData* data = KSMutableData::class_()->dataWithCapacity(16);
    if (c.attribute)
      data->appendHTMLAttributeValue_withEncoding(stringOfUTF8(c.input), c.encoding);
    else
      data->appendHTMLString_withEncoding(stringOfUTF8(c.input), c.encoding);
    EXPECT_EQ(bytes(data), c.content) << c.input << " in " << c.encoding;
  }
}

TEST(Response, ContentFaultsKeepTheirPlaceUntilResolved) {
  VLResponse* r = newResponse();
  r->appendContentString(stringOfUTF8("before "));
  r->_appendContentFault(newFault());
  r->appendContentString(stringOfUTF8(" after"));
  EXPECT_EQ(r->_contentDataLength(), 6u) << "content before the fault went into the fault list";
  auto early = raisedBy([&] { r->content(); });
  EXPECT_EQ(early.name, "KSGenericException");
  EXPECT_NE(early.reason.find(": Response content not available yet."), std::string::npos) << early.reason;
  r->_finalizeInContext(nullptr);
  EXPECT_EQ(bytes(r->content()), "before [F] after");
  EXPECT_EQ(utf8Text(r->headerForKey(stringOfUTF8("content-length"))), "16");
  auto late = raisedBy([&] { r->_appendContentFault(newFault()); });
  EXPECT_EQ(late.name, "KSGenericException");
  EXPECT_NE(late.reason.find(": Too late to add response content fault."), std::string::npos) << late.reason;
}

TEST(Response, NewContentEncodingReencodesEverythingHeld) {
  VLResponse* r = newResponse();
  r->appendContentString(stringOfUTF8("\u00e9"));
  r->_appendContentFault(newFault());
  r->appendContentString(stringOfUTF8("\u00e9!"));
  EXPECT_EQ(r->_contentDataLength(), 2u) << "\u00e9 is one byte in ISO Latin-1";
  r->setContentEncoding(KSUnicodeStringEncoding);
  EXPECT_EQ(r->contentEncoding(), KSUnicodeStringEncoding);
  r->_finalizeInContext(nullptr);
  // Little-endian units, with no byte-order mark between the pieces.
  EXPECT_EQ(bytes(r->content()), std::string("\xE9\0[\0F\0]\0\xE9\0!\0", 12));
  // And back, with nothing pending.
  VLResponse* back = newResponse();
  back->setContentEncoding(KSUnicodeStringEncoding);
  back->appendContentString(stringOfUTF8("x\u00e9"));
  back->setContentEncoding(KSISOLatin1StringEncoding);
  EXPECT_EQ(bytes(back->content()), "x\xE9");
}

TEST(Response, FinalisingWritesCookiesAndContentLength) {
  VLResponse* two = newResponse();
  two->addCookie(VLCookie::class_()->cookieWithName_value(stringOfUTF8("a"), stringOfUTF8("1")));
  two->addCookie(nullptr);
  two->addCookie(VLCookie::class_()->cookieWithName_value(stringOfUTF8("b"), stringOfUTF8("2")));
  EXPECT_EQ(utf8Text(two->_formattedCookiesString()), "Set-Cookie: a=1;\nSet-Cookie: b=2;\n");
  two->appendContentString(stringOfUTF8("abc"));
  two->_finalizeInContext(nullptr);
  EXPECT_EQ(values(two->headersForKey(stringOfUTF8("set-cookie"))), "a=1;|b=2;");
  EXPECT_EQ(utf8Text(two->headerForKey(stringOfUTF8("content-length"))), "3");

  VLResponse* own = newResponse();
  own->setHeader_forKey(stringOfUTF8("mine=1;"), stringOfUTF8("Set-Cookie"));
  own->addCookie(VLCookie::class_()->cookieWithName_value(stringOfUTF8("a"), stringOfUTF8("1")));
  own->_finalizeInContext(nullptr);
  EXPECT_EQ(values(own->headersForKey(stringOfUTF8("set-cookie"))), "mine=1;") << "the application's header stays";

  VLResponse* empty = newResponse();
  EXPECT_EQ(empty->_formattedCookiesString(), nullptr);
  empty->_finalizeInContext(nullptr);
  EXPECT_EQ(empty->headersForKey(stringOfUTF8("content-length")), nullptr);
  ASSERT_NE(empty->headersForKey(stringOfUTF8("set-cookie")), nullptr);
  EXPECT_EQ(empty->headersForKey(stringOfUTF8("set-cookie"))->count(), 0u) << "no cookie, no set-cookie line";
}

// A text type gains the charset its content is written in; other types,
// a charset the application chose and an encoding without a name a
// browser reads stay as they were.
TEST(Response, FinalisingNamesTheCharsetOfTextTypes) {
  struct Case {
    const char* type;  // nullptr: no content-type set
    KSStringEncoding encoding;
    const char* finalised;  // nullptr: still none
  };
  const Case cases[] = {
      {"text/html", KSISOLatin1StringEncoding, "text/html; charset=iso-8859-1"},
      {"text/html", KSUTF8StringEncoding, "text/html; charset=utf-8"},
      {"Text/Plain", KSUnicodeStringEncoding, "Text/Plain; charset=utf-16le"},
      {"text/css", KSWindowsCP1252StringEncoding, "text/css; charset=windows-1252"},
      {"text/html; Charset=koi8-r", KSUTF8StringEncoding, "text/html; Charset=koi8-r"},
      {"image/png", KSUTF8StringEncoding, "image/png"},
      {"application/json", KSUTF8StringEncoding, "application/json"},
      {"text/html", KSSymbolStringEncoding, "text/html"},
      {nullptr, KSUTF8StringEncoding, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "(none)");
    VLResponse* r = newResponse();
    r->setContentEncoding(c.encoding);
    if (c.type) r->setHeader_forKey(stringOfUTF8(c.type), stringOfUTF8("content-type"));
    r->_finalizeInContext(nullptr);
    KSString* type = r->headerForKey(stringOfUTF8("content-type"));
    if (!c.finalised) {
      EXPECT_EQ(type, nullptr);
      continue;
    }
    EXPECT_EQ(utf8Text(type), c.finalised);
    r->_finalizeInContext(nullptr);
    EXPECT_EQ(utf8Text(r->headerForKey(stringOfUTF8("content-type"))), c.finalised) << "finalised twice, named once";
  }
}

TEST(Response, DisablingClientCachingSetsFourHeaders) {
  VLResponse* r = newResponse();
  EXPECT_FALSE(r->_isClientCachingDisabled());
  r->disableClientCaching();
  EXPECT_TRUE(r->_isClientCachingDisabled());
  std::string date = utf8Text(r->headerForKey(stringOfUTF8("date")));
  EXPECT_EQ(date.size(), std::string("Sun, 02 Jan 2000 00:00:00 GMT").size()) << date;
  EXPECT_EQ(date.substr(date.size() - 4), " GMT") << date;
  EXPECT_EQ(utf8Text(r->headerForKey(stringOfUTF8("expires"))), date);
  EXPECT_EQ(utf8Text(r->headerForKey(stringOfUTF8("pragma"))), "no-cache");
  EXPECT_EQ(values(r->headersForKey(stringOfUTF8("cache-control"))), "private|no-cache|max-age=0");
}

TEST(Response, HeaderTextThatCouldSplitALineIsRefused) {
  struct {
    const char* name;
    const char* value;
  } refused[] = {
      {"X-A\r\nX-B", "v"}, {"X-A\n", "v"}, {"X:Y", "v"}, {"X-A", "v\r\nSet-Cookie: a=1"}, {"X-A", "v\r"},
  };
  for (auto& h : refused) {
    VLResponse* r = newResponse();
    auto one = raisedBy([&] { r->setHeader_forKey(stringOfUTF8(h.value), stringOfUTF8(h.name)); });
    EXPECT_EQ(one.name, "KSInvalidArgumentException") << h.name << " / " << h.value;
    auto many = raisedBy([&] {
      r->setHeaders_forKey(KSArray::class_()->arrayWithObjects(stringOfUTF8("fine"), stringOfUTF8(h.value)), stringOfUTF8(h.name));
    });
    EXPECT_EQ(many.name, "KSInvalidArgumentException") << h.name << " / " << h.value;
    EXPECT_EQ(r->headerKeys()->count(), 0u) << "nothing stored";
  }
  VLResponse* r = newResponse();
  r->setHeader_forKey(stringOfUTF8("a: b"), stringOfUTF8("X-Colon-In-Value"));
  EXPECT_EQ(utf8Text(r->headerForKey(stringOfUTF8("x-colon-in-value"))), "a: b") << "a value may hold \":\"";
  // Text held as characters, not bytes, is read a window at a time: the
  // breaks stand past the first window.
  auto wide = [](unichar last) {
    std::vector<unichar> characters(70, 0x0101);
    characters.push_back(last);
    characters.push_back('x');
    return KSString::class_()->stringWithCharacters_length(characters.data(), uint32_t(characters.size()));
  };
  // The reason quotes the text, which has no C string: only the name is read.
  auto refusedWide = [](const std::function<void()>& block) {
    bool invalid = false;
    KS_DURING
      block();
    KS_HANDLER
      invalid = localException->name()->isEqualToString(KSInvalidArgumentException);
    KS_ENDHANDLER
    return invalid;
  };
  for (unichar c : {unichar('\n'), unichar('\r')})
    EXPECT_TRUE(refusedWide([&] { r->setHeader_forKey(wide(c), stringOfUTF8("X-Wide")); })) << int(c);
  EXPECT_TRUE(refusedWide([&] { r->setHeader_forKey(stringOfUTF8("v"), wide(':')); }));
  r->setHeader_forKey(wide(':'), stringOfUTF8("X-Wide"));
  EXPECT_EQ(r->headerForKey(stringOfUTF8("x-wide"))->length(), 72u) << "a value may hold \":\"";
  EXPECT_EQ(r->headerForKey(stringOfUTF8("x-wide"))->characterAtIndex(70), ':');
}

TEST(Response, CopiesKeepContentAndFaultsButNotCookies) {
  VLResponse* r = newResponse();
  r->setStatus(404);
  r->setHeader_forKey(stringOfUTF8("v"), stringOfUTF8("X-A"));
  r->addCookie(VLCookie::class_()->cookieWithName_value(stringOfUTF8("a"), stringOfUTF8("1")));
  r->appendContentString(stringOfUTF8("one "));
  r->_appendContentFault(newFault());
  r->appendContentString(stringOfUTF8(" two"));
  VLResponse* copy = r->copy();
  EXPECT_EQ(copy->status(), 404u);
  EXPECT_EQ(utf8Text(copy->headerForKey(stringOfUTF8("x-a"))), "v");
  EXPECT_EQ(copy->cookies(), nullptr);
  copy->_finalizeInContext(nullptr);
  EXPECT_EQ(bytes(copy->content()), "one [F] two");
  r->_finalizeInContext(nullptr);
  EXPECT_TRUE(r->_responseIsEqual(r));
  EXPECT_FALSE(r->_responseIsEqual(copy)) << "the copy has no set-cookie value";
  KSRelease(copy);

  r->setContent(nullptr);
  EXPECT_EQ(r->content()->length(), 0u);
  r->setContent(velora_test::data("raw"));
  r->appendContentCharacter('!');
  EXPECT_EQ(bytes(r->content()), "raw!");
  EXPECT_EQ(r->generateResponse(), r);
}
