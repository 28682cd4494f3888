// The string element: escaping, the formatter each binding or value class
// chooses, nil values, ignored content, and its binding errors; and the
// formatter repository it takes shared formatters from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSNumberFormatter.h"
#include "velora/pages/displaygroup/VLFormatterRepository.h"
#include "velora/pages/dynamic/VLString.h"
#include "velora/pages/dynamic/tests/dynamic_test_support.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"
#include "runtime/ks_runtime.h"

namespace {

using vltest::Binding;
using vltest::S;

VLString* stringElement(const std::vector<Binding>& given, VLElement* content = nil) {
  id made = VLString::class_()->alloc();
  return KSAutorelease(ks::as<VLString>(ks::as<VLDynamicElement>(made)->initWithName_associations_template(
      S("VLString"), vltest::bindings(given), content)));
}

VLDynamicTestPage* page() {
  VLDynamicTestPage* made = vltest::dynamicPage({{"text", "a<b & c>"}, {"date format", "%d.%m.%Y"}});
  KSMutableDictionary* values = made->_values;
  values->setObject_forKey(KSCalendarDate::class_()->dateWithYear_month_day_hour_minute_second_timeZone(
                               2026, 12, 8, 10, 0, 0, nil),
                           S("date"));
  values->setObject_forKey(KSDecimalNumber::class_()->decimalNumberWithString(S("1234.5")), S("price"));
  values->setObject_forKey(KSDecimalNumber::class_()->decimalNumberWithString(S("-3")), S("loss"));
  values->setObject_forKey(KSNumber::class_()->numberWithInt(12345), S("count"));
  values->setObject_forKey(KSNumber::class_()->numberWithInt(2), S("two"));
  return made;
}

TEST(VLStringTest, FormatsAndEscapesTheValue) {
  vltest::EngineWorld world;
  VLDynamicTestPage* values = page();
  struct Case {
    std::vector<Binding> bindings;
    const char* written;
  } cases[] = {
      {{{"value", "text"}}, "a&lt;b &amp; c&gt;"},
      {{{"value", "text"}, {"escapeHTML", "=1"}}, "a&lt;b &amp; c&gt;"},
      {{{"value", "text"}, {"escapeHTML", "=0"}}, "a<b & c>"},
      {{{"value", "text"}, {"escapehtml", "=0"}}, "a<b & c>"},
      {{{"value", "date"}}, "2026/12/08"},
      {{{"value", "price"}}, "1,234.50"},
      {{{"value", "loss"}}, "-(3.00)"},
      {{{"value", "count"}}, "12345"},
      {{{"value", "date"}, {"dateformat", "date format"}}, "08.12.2026"},
      {{{"value", "two"}, {"numberformat", "=0.00"}}, "2.00"},
      // An integer's text around a single "0" is escaped as any other text.
      {{{"value", "count"}, {"numberformat", "=<0> & co"}}, "&lt;12345&gt; &amp; co"},
      {{{"value", "count"}, {"numberformat", "=<0> & co"}, {"escapeHTML", "=0"}}, "<12345> & co"},
      // A nil formatter writes the plain description; a nil format falls
      // through to the defaults.
      {{{"value", "price"}, {"formatter", "missing"}}, "1234.5"},
      {{{"value", "date"}, {"dateformat", "missing"}}, "2026/12/08"},
      {{{"value", "count"}, {"numberformat", "missing"}}, "12345"},
      {{{"value", "missing"}}, ""},
      {{{"value", "=7"}, {"otherTagString", "=ignored"}}, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(vltest::rendered(stringElement(c.bindings), values), c.written);
  }
  // One after another in one response, as a repetition's rows write them,
  // where the content mostly has room for the next text already.
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(values));
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  std::string all;
  for (int round = 0; round < 8; round++)
    for (const Case& c : cases) {
      stringElement(c.bindings)->appendToResponse_inContext(response, context);
      all += c.written;
    }
  KSData* content = response->content();
  EXPECT_EQ(std::string(static_cast<const char*>(content->bytes()), content->length()), all);
}

TEST(VLStringTest, RendersNoContentAndNothingForAClientComponent) {
  vltest::EngineWorld world;
  id content = VLHTMLStaticElement::class_()->elementWithName_attributeString_contentElements(nil, S("inside"), nil);
  VLString* element = stringElement({{"value", "text"}}, ks::as<VLElement>(content));
  EXPECT_EQ(vltest::rendered(element, page()), "a&lt;b &amp; c&gt;");
  VLContext* client = VLContext::class_()->contextWithRequest(vltest::request("/Velora/Shop?VLRemoteInvocationPost=1"));
  ks::send<void>(client, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page()));
  EXPECT_EQ(vltest::rendered(element, nullptr, client), "");
}

}  // namespace

// Writes every value in brackets.
struct VLStringTestFormatter : KSFormatter {
  KS_CLASS_FACE(VLStringTestFormatter)
};
// Chooses the bracketing formatter for every value.
struct VLStringTestBracketing : VLString {
  KS_CLASS_FACE(VLStringTestBracketing)
};

namespace {

KSString* bracketed(KSFormatter*, SEL, id value) { return ks::format("[%@]", ks::rootFace(value)->description()); }
KSFormatter* bracketing(VLString*, SEL, id, id) {
  return KSAutorelease(VLStringTestFormatter::class_()->alloc()->init());
}

}  // namespace

// A response that writes escaped text in braces.
struct VLStringTestTextResponse : VLResponse {
  KS_CLASS_FACE(VLStringTestTextResponse)
};

namespace {

void inBraces(VLResponse* self, SEL, KSString* text) {
  KSMutableData* data = self->_contentData;
  data->appendBytes_length("{", 1);
  data->appendBytes_length(text->cString(), text->cStringLength());
  data->appendBytes_length("}", 1);
}

}  // namespace

KS_CLASS_DEFINITION(VLStringTestTextResponse, VLResponse);
KS_REGISTER_CLASS(VLStringTestTextResponse, {ks::method<inBraces>("appendContentHTMLString:")}, {}, {});
KS_CLASS_DEFINITION(VLStringTestFormatter, KSFormatter);
KS_REGISTER_CLASS(VLStringTestFormatter, {ks::method<bracketed>("stringForObjectValue:")}, {});
KS_CLASS_DEFINITION(VLStringTestBracketing, VLString);
KS_REGISTER_CLASS(VLStringTestBracketing, {ks::method<bracketing>("formatterForComponent:value:")}, {});

namespace {

// A value's default formatter follows what its class answers to
// isKindOfClass:, also when a method put in the class while the case runs
// answers it otherwise, and again once it is taken away. The method makes a
// decimal number a kind of string and of number but no decimal number: a
// string has no default formatter, where the decimal number's formatter
// would still write it (through its text).
BOOL kindOfStringOrNumber(id, SEL, Class cls) {
  return cls == KSString::class_() || cls == KSNumber::class_() ? YES : NO;
}

TEST(VLStringTest, TheDefaultFormatterFollowsTheValuesKind) {
  vltest::EngineWorld world;
  VLDynamicTestPage* values = page();
  Class decimal = ks::rootFace(values->_values->objectForKey(S("price")))->isa;
  obrt_method_list* replaced = ks::makeMethodList({ks::method<kindOfStringOrNumber>("isKindOfClass:")});
  VLString* price = stringElement({{"value", "price"}});
  EXPECT_EQ(vltest::rendered(price, values), "1,234.50");
  class_addMethods(decimal, replaced);
  std::string asString = vltest::rendered(price, values);
  class_removeMethods(decimal, replaced);
  free(replaced);
  EXPECT_EQ(asString, "1234.5");  // no formatter: the description
  EXPECT_EQ(vltest::rendered(price, values), "1,234.50");
}

// A string value goes unformatted without asking for a formatter only
// while the element chooses formatters with VLString's own method: a
// subclass's, or one put in VLString while the case runs, is asked.
TEST(VLStringTest, AStringIsFormattedWhenTheClassChoosesAFormatter) {
  vltest::EngineWorld world;
  obrt_method_list* replaced = ks::makeMethodList({ks::method<bracketing>("formatterForComponent:value:")});
  struct Case {
    const char* name;
    Class cls;
    bool replace;
    const char* written;
  } cases[] = {{"own", VLString::class_(), false, "a&lt;b &amp; c&gt;"},
               {"a subclass", VLStringTestBracketing::class_(), false, "[a&lt;b &amp; c&gt;]"},
               {"replaced in the class", VLString::class_(), true, "[a&lt;b &amp; c&gt;]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    id made = ks::send<id>(ks::classAsObject(c.cls), ks::sel<"alloc">());
    VLElement* element = KSAutorelease(ks::as<VLDynamicElement>(made)->initWithName_associations_template(
        S("VLString"), vltest::bindings({{"value", "text"}}), nil));
    if (c.replace) class_addMethods(VLString::class_(), replaced);
    std::string written = vltest::rendered(element, page());
    if (c.replace) class_removeMethods(VLString::class_(), replaced);
    EXPECT_EQ(written, c.written);
  }
  free(replaced);
}

// An integer's text goes through the response's and the formatter's own
// methods where their classes answer with others: a response subclass's,
// or a method given to the formatter's class while the case runs.
TEST(VLStringTest, AnIntegersTextComesFromTheResponsesAndFormattersOwnMethods) {
  vltest::EngineWorld world;
  VLString* element = stringElement({{"value", "count"}});
  auto render = [&](Class responseClass) {
    VLContext* context = VLContext::class_()->contextWithRequest(nil);
    ks::send<void>(context, ks::sel<"_setCurrentComponent:">(), reinterpret_cast<id>(page()));
    VLResponse* response = KSAutorelease(ks::asClass<VLResponse>(responseClass)->alloc()->init());
    element->appendToResponse_inContext(response, context);
    KSData* content = response->content();
    return std::string(static_cast<const char*>(content->bytes()), content->length());
  };
  EXPECT_EQ(render(VLResponse::class_()), "12345");
  EXPECT_EQ(render(VLStringTestTextResponse::class_()), "{12345}");
  obrt_method_list* given = ks::makeMethodList({ks::method<bracketed>("stringForObjectValue:")});
  class_addMethods(KSNumberFormatter::class_(), given);
  std::string replaced = render(VLResponse::class_());
  class_removeMethods(KSNumberFormatter::class_(), given);
  free(given);
  EXPECT_EQ(replaced, "[12345]");
  EXPECT_EQ(render(VLResponse::class_()), "12345");
}

TEST(VLStringTest, RefusesMissingOrConflictingBindings) {
  vltest::EngineWorld world;
  struct Case {
    std::vector<Binding> bindings;
    const char* reason;
  } cases[] = {
      {{{"string", "text"}}, "VLString: no 'value' attribute specified."},
      {{{"value", "text"}, {"dateformat", "=%Y"}, {"numberformat", "=0"}},
       "VLString: VLString: only one of 'dateFormat', 'numberFormat' and 'formatter' attributes may be set at one "
       "time."},
      {{{"value", "text"}, {"formatter", "f"}, {"numberformat", "=0"}},
       "VLString: VLString: only one of 'dateFormat', 'numberFormat' and 'formatter' attributes may be set at one "
       "time."},
  };
  for (const Case& c : cases) {
    std::string reason, name;
    KS_DURING
      stringElement(c.bindings);
    KS_HANDLER
      reason = vltest::text(localException->reason());
      name = vltest::text(localException->name());
    KS_ENDHANDLER
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(name, "KSInvalidArgumentException");
  }
}

TEST(VLFormatterRepositoryTest, SharesOneFormatterPerFormat) {
  vltest::EngineWorld world;
  auto* repository = VLFormatterRepository::class_();
  KSDateFormatter* day = repository->dateFormatterForFormatString(S("%Y/%m/%d"));
  EXPECT_EQ(repository->dateFormatterForFormatString(S("%Y/%m/%d")), day);
  EXPECT_NE(repository->dateFormatterForFormatString(S("%d.%m.%Y")), day);
  EXPECT_TRUE(day->allowsNaturalLanguage());
  KSNumberFormatter* whole = repository->numberFormatterForFormatString(S("0"));
  EXPECT_EQ(repository->numberFormatterForFormatString(S("0")), whole);
  EXPECT_NE(repository->numberFormatterForFormatString(S("0.00")), whole);
}

}  // namespace
