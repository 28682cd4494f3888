// Multipart form data: the byte searches and splitting the reader builds
// on, header parameters, and the form values of whole bodies (fields,
// files, repeated names, boundaries quoted, unquoted or found in the body,
// preambles and epilogues, parts cut short), and the limits on the count of
// parts and the bytes of their headers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLByteSearch.h"
#include "velora/server/VLRequest.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/message_test_support.h"

using velora_test::bytes;
using velora_test::data;
using velora_test::raisedBy;
using velora_test::stringOfUTF8;
using velora_test::utf8Text;

namespace {

using namespace std::string_literals;
using Values = std::map<std::string, std::vector<std::string>>;

constexpr uint32_t kNone = KSNotFound;

// Strings as their text, data as "data:" and its bytes.
Values formValues(KSDictionary* values) {
  Values out;
  if (!values) return out;
  KSArray* keys = values->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    KSArray* list = ks::as<KSArray>(values->objectForKey(key));
    for (uint32_t j = 0; j < list->count(); j++) {
      id value = list->objectAtIndex(j);
      bool isData = ks::rootFace(value)->isKindOfClass(KSData::class_());
      out[utf8Text(key)].push_back(isData ? "data:" + bytes(ks::as<KSData>(value)) : utf8Text(ks::as<KSString>(value)));
    }
  }
  return out;
}

VLRequest* post(const char* contentType, const std::string& body) {
  KSMutableDictionary* headers = KSMutableDictionary::class_()->dictionary();
  if (contentType) headers->setObject_forKey(KSArray::class_()->arrayWithObject(stringOfUTF8(contentType)), stringOfUTF8("content-type"));
  return VLRequest::class_()
      ->alloc()
      ->initWithMethod_uri_httpVersion_headers_content_userInfo(stringOfUTF8("POST"), stringOfUTF8("/cgi-bin/Velora.exe/Shop.vla/wa/up"),
                                                                stringOfUTF8("HTTP/1.1"), headers, data(body), nullptr)
      ->autorelease();
}

std::vector<std::string> pieces(KSArray* array) {
  std::vector<std::string> out;
  for (uint32_t i = 0; array && i < array->count(); i++) out.push_back(bytes(ks::as<KSData>(array->objectAtIndex(i))));
  return out;
}

TEST(Multipart, ByteSearches) {
  struct {
    const char* haystack;
    const char* pattern;
    uint32_t options;
    KSRange range;  // {0, kNone}: the whole data
    uint32_t found;
  } cases[] = {
      {"boundary", "BOUNDARY", VLCaseInsensitiveSearch, {0, kNone}, 0},
      {"boundary", "BOUNDARY", 0, {0, kNone}, kNone},
      {"xabcabc", "abc", 0, {0, kNone}, 1},
      {"xabcabc", "abc", VLBackwardsSearch, {0, kNone}, 4},
      {"xAbCabc", "abc", VLBackwardsSearch | VLCaseInsensitiveSearch, {0, 4}, 1},
      {"xabcabc", "abc", VLAnchoredSearch, {1, 6}, 1},
      {"xabcabc", "abc", VLAnchoredSearch, {2, 5}, kNone},
      {"xabcabc", "abc", VLAnchoredSearch | VLBackwardsSearch, {1, 6}, 1},  // only the start is tried
      {"xabcabc", "abc", 0, {2, 5}, 4},
      {"xabcabc", "abc", 0, {4, 2}, kNone},  // shorter than the pattern
  };
  for (auto& c : cases) {
    KSData* d = data(c.haystack);
    KSRange range = c.range.length == kNone ? KSRangeAll(d) : c.range;
    KSRange r = d->rangeOfCString_options_range(c.pattern, c.options, range);
    EXPECT_EQ(r.location, c.found) << c.haystack << " " << c.pattern << " " << c.options;
    EXPECT_EQ(r.length, c.found == kNone ? 0u : std::strlen(c.pattern)) << c.haystack;
    EXPECT_EQ(KSRangeFound(r), c.found != kNone);
  }
  KSData* d = data("0123456789");
  EXPECT_EQ(d->rangeOfData(data("789")).location, 7u);
  EXPECT_EQ(d->rangeOfData_options(data("0123"), VLAnchoredSearch | VLBackwardsSearch).location, 0u);
  for (KSRange outside : {KSMakeRange(5, 6), KSMakeRange(11, 0), KSMakeRange(0xFFFFFFF0u, 0x20)}) {
    auto raised = raisedBy([&] { d->rangeOfCString_options_range("1", 0, outside); });
    EXPECT_EQ(raised.name, "KSRangeException");
    EXPECT_NE(raised.reason.find(" rangeOfBytes:length:options:range::Out of bounds"), std::string::npos)
        << raised.reason;
  }
}

TEST(Multipart, SplittingAndRangeHelpers) {
  struct {
    const char* bytes;
    const char* separator;
    std::vector<std::string> pieces;
  } cases[] = {
      {",a,,b,", ",", {"", "a", "", "b"}},
      {"a--b--", "--", {"a", "b"}},
      {"abc", "x", {"abc"}},
      {"", ",", {}},
  };
  for (auto& c : cases)
    EXPECT_EQ(pieces(data(c.bytes)->componentsSeparatedByData(data(c.separator))), c.pieces) << c.bytes;

  KSData* d = data("hello");
  EXPECT_EQ(bytes(d->subdataToIndex(2)), "he");
  EXPECT_EQ(bytes(d->subdataFromIndex(2)), "llo");
  EXPECT_EQ(bytes(d->subdataFromIndex(5)), "");
  KSRange rest = KSRangeRest(KSMakeRange(1, 2), 5);
  EXPECT_EQ(rest.location, 3u);
  EXPECT_EQ(rest.length, 2u);
  EXPECT_EQ(KSRangeRest(KSMakeRange(4, 3), 5).length, 0u);
  EXPECT_EQ(KSRangeAll(d).length, 5u);
  EXPECT_EQ(KSRangeBegin(KSMakeRange(7, 1)), 7u);

  EXPECT_EQ(memcasecmp("aBc", "AbC", 3), 0);
  EXPECT_LT(memcasecmp("abc", "ABD", 3), 0);
  EXPECT_EQ(memcasecmp("[", "{", 1), '[' - '{');  // not letters: compared as they are

  KSMutableData* m = KSMutableData::class_()->data();
  m->appendCString("ab");
  m->appendByte('\0');
  m->appendByte('c');
  EXPECT_EQ(bytes(m), std::string("ab\0c", 4));
}

TEST(Multipart, HeaderParameters) {
  struct {
    const char* value;
    Values parameters;  // one value each
  } cases[] = {
      {"multipart/form-data; boundary=\"AbC\"", {{"multipart/form-data", {"multipart/form-data"}}, {"boundary", {"AbC"}}}},
      {"multipart/form-data; boundary=AbC def;x=1", {{"multipart/form-data", {"multipart/form-data"}},
                                                     {"boundary", {"AbC"}}, {"x", {"1"}}}},
      {"form-data; name=\"a;b\"; filename=\"x.txt\"", {{"form-data", {"form-data"}}, {"name", {"a;b"}},
                                                       {"filename", {"x.txt"}}}},
      {"name =v;name=w", {{"name ", {"v"}}, {"name", {"w"}}}},
      {"a=1;a=2", {{"a", {"2"}}}},
      {"q=\"open", {{"q", {"open"}}}},
      {"", {}},
  };
  VLRequest* r = post("text/plain", "");
  for (auto& c : cases) {
    KSMutableDictionary* parsed = r->_parseOneHeader(stringOfUTF8(c.value));
    Values got;
    KSArray* keys = parsed->allKeys();
    for (uint32_t i = 0; i < keys->count(); i++) {
      KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
      got[utf8Text(key)].push_back(utf8Text(ks::as<KSString>(parsed->objectForKey(key))));
    }
    EXPECT_EQ(got, c.parameters) << c.value;
  }
}

TEST(Multipart, BodiesGiveFormValues) {
  const std::string crlf = "\r\n";
  auto field = [&](const std::string& boundary, const std::string& name, const std::string& value) {
    return "--" + boundary + crlf + "Content-Disposition: form-data; name=\"" + name + "\"" + crlf + crlf + value;
  };
  const std::string close = crlf + "--B--" + crlf;
  struct {
    const char* what;
    const char* contentType;
    std::string body;
    Values values;
  } cases[] = {
      {"two fields", "multipart/form-data; boundary=B", field("B", "a", "one") + crlf + field("B", "b", "two") + close,
       {{"a", {"one"}}, {"b", {"two"}}}},
      {"a file", "multipart/form-data; boundary=B",
       "--B\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"x.txt\"\r\nContent-Type: "
       "application/octet-stream\r\n\r\nbytes\r\n\0\xff"s +
           close,
       {{"upload.filename", {"x.txt"}}, {"upload", {"data:bytes\r\n\0\xff"s}}}},
      {"one name twice", "multipart/form-data; boundary=B", field("B", "a", "1") + crlf + field("B", "a", "2") + close,
       {{"a", {"1", "2"}}}},
      {"quoted boundary", "multipart/form-data; boundary=\"AbC\"",
       field("AbC", "a", "x") + crlf + "--AbC--" + crlf, {{"a", {"x"}}}},
      {"unquoted boundary ends at a blank", "multipart/form-data; boundary=AbC ignored; charset=x",
       field("AbC", "a", "x") + crlf + "--AbC--" + crlf, {{"a", {"x"}}}},
      {"lost preamble", "multipart/form-data; boundary=B",
       "Content-Disposition: form-data; name=\"p\"\r\n\r\npreamble" + crlf + field("B", "a", "kept") + close,
       {{"a", {"kept"}}}},
      {"no epilogue", "multipart/form-data; boundary=B", field("B", "a", "end") + close + "epilogue --B",
       {{"a", {"end"}}}},
      {"boundary found in the body", "multipart/form-data",
       "junk\r\n" + field("Q7", "a", "x") + crlf + field("Q7", "b", "y") + crlf + "--Q7--" + crlf,
       {{"a", {"x"}}, {"b", {"y"}}}},
      {"no boundary anywhere", "multipart/form-data", "a=1&b=2", {}},
      {"parts without a disposition or a name", "multipart/form-data; boundary=B",
       "--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B\r\nContent-Disposition: form-data\r\n\r\ny\r\n" +
           field("B", "c", "z") + close,
       {{"c", {"z"}}}},
      {"a part cut short", "multipart/form-data; boundary=B", "--B\r\nContent-Disposition: form-data; name=a",
       {{"a", {""}}}},
      {"an empty body", "multipart/form-data; boundary=B", "", {}},
  };
  for (auto& c : cases) {
    VLRequest* r = post(c.contentType, c.body);
    EXPECT_EQ(formValues(r->formValues()), c.values) << c.what;
  }
}

TEST(Multipart, PartHeadersEndAtTheEmptyLine) {
  VLRequest* r = post("text/plain", "");
  KSArray* parsed = r->_parseData(data("  Content-Type: text/plain\r\nX-Two:\tv\r\nx-two: w\r\n\r\n\r\nbody"));
  auto* headers = ks::as<KSDictionary>(parsed->objectAtIndex(0));
  EXPECT_EQ(utf8Text(ks::as<KSString>(headers->objectForKey(stringOfUTF8("content-type")))), "text/plain");
  EXPECT_EQ(utf8Text(ks::as<KSString>(headers->objectForKey(stringOfUTF8("x-two")))), "w");
  EXPECT_EQ(headers->count(), 2u);
  EXPECT_EQ(bytes(ks::as<KSData>(parsed->objectAtIndex(1))), "\r\nbody");
  EXPECT_EQ(r->_decodeMultipartBody_boundary(data("no delimiter line"), nil), nullptr);
  vltest::LogCapture log;
  KSArray* parts = r->_decodeMultipartBody_boundary(data("x\r\n--Zq\r\none\r\n--Zq--\r\n"), nil);
  EXPECT_EQ(pieces(parts), std::vector<std::string>{"one"});
  EXPECT_EQ(log.captured, std::vector<std::string>{"Missing multipart boundary parameter; using \"Zq\""});
}

// A body of count parts, each with the one header line given, closed.
std::string partsOf(int count, const std::string& header = "h: v") {
  std::string body = "--B\r\n";
  for (int i = 0; i < count; i++) body += (i ? "\r\n--B\r\n" : "") + header + "\r\n\r\n" + std::to_string(i);
  return body + "\r\n--B--\r\n";
}

// The limits are counted while the parts are walked: the split and the
// engine's check agree on every side of each limit, and a split past one
// makes no part and says why in the log.
TEST(Multipart, PartsAndTheirHeadersAreCountedAgainstTheLimits) {
  vltest::EngineWorld world;
  vltest::setDefaults({{"VLMaximumMultipartParts", KSNumber::class_()->numberWithInt(3)},
                       {"VLMaximumMultipartHeaderBytes", KSNumber::class_()->numberWithInt(36)}});
  // A header takes its line, its line end and the empty line: "h: v" 8 bytes.
  struct {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"as many parts as allowed", partsOf(3), 0},
      {"one part more", partsOf(4), 413},
      {"headers of exactly the bytes allowed", partsOf(1, "h: " + std::string(29, 'v')), 0},
      {"one header byte more", partsOf(1, "h: " + std::string(30, 'v')), 413},
      {"header bytes over parts within the count", partsOf(3, "h: vvvvvv"), 413},
      {"a preamble is no part", "preamble\r\n" + partsOf(3), 0},
  };
  for (auto& c : cases) {
    VLRequest* r = post("multipart/form-data; boundary=B", c.body);
    EXPECT_EQ(velora::multipartRefusal(r), c.status) << c.what;
    vltest::LogCapture log;
    KSArray* parts = r->_decodeMultipartBody_boundary(r->content(), stringOfUTF8("B"));
    EXPECT_EQ(parts == nullptr, c.status != 0) << c.what;
    EXPECT_EQ(log.captured.size(), c.status ? 1u : 0u) << c.what;
    if (c.status) {
      EXPECT_EQ(formValues(r->formValues()), Values{}) << c.what;
    }
  }
  // Only multipart bodies are counted, and the defaults allow a thousand parts.
  EXPECT_EQ(velora::multipartRefusal(post("application/x-www-form-urlencoded", partsOf(4))), 0);
  vltest::setDefaults({{"VLMaximumMultipartParts", KSNumber::class_()->numberWithInt(0)},
                       {"VLMaximumMultipartHeaderBytes", KSNumber::class_()->numberWithInt(0)}});
  EXPECT_EQ(velora::multipartRefusal(post("multipart/form-data; boundary=B", partsOf(1000))), 0);
  EXPECT_EQ(velora::multipartRefusal(post("multipart/form-data; boundary=B", partsOf(1001))), 413);
}

}  // namespace
