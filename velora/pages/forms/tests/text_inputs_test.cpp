// Text fields with and without formatters, text areas, hidden and
// password fields: what they write and what a submission makes of the
// text, and the declarations they refuse.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatter.h"
#include "velora/pages/forms/VLHiddenField.h"
#include "velora/pages/forms/VLText.h"
#include "velora/pages/forms/VLTextField.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// Reads "abc" as a failure whose description looks like a format, any
// other text as itself, and shows values as "shown:" and their text.
struct VLFormTestFormatter : KSFormatter {
  KS_CLASS_FACE(VLFormTestFormatter)
};

namespace {

using vltest::S;

BOOL readValue(VLFormTestFormatter*, SEL, id* object, KSString* text, KSString** error) {
  if (text && text->isEqualToString(ks::str<"abc">())) {
    *error = ks::str<"bad %@ %d %s">();
    return NO;
  }
  *object = text;
  return YES;
}

KSString* showValue(VLFormTestFormatter*, SEL, id value) {
  return ks::format("shown:%@", ks::rootFace(value)->description());
}

}  // namespace

KS_CLASS_DEFINITION(VLFormTestFormatter, KSFormatter);
KS_REGISTER_CLASS(VLFormTestFormatter,
                  {ks::method<readValue>("getObjectValue:forString:errorDescription:"),
                   ks::method<showValue>("stringForObjectValue:")},
                  {});

namespace {

class VLTextInputsTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;

  // A form holding one field declared as given.
  static vltest::FormPage page(const std::string& field, const std::vector<vltest::Binding>& values = {}) {
    std::string declarations = "F: VLForm {};\nX: " + field + "\n";
    return vltest::FormPage("<velorid name=F><velorid name=X/></velorid>", declarations.c_str(), values);
  }

  static void submit(vltest::FormPage& form, const std::string& body) {
    form.submit(vltest::formIDs(form.render())[0], body);
  }
};

TEST_F(VLTextInputsTest, ATextFieldReadsThroughItsFormatterAndReportsWhatItRejects) {
  constexpr const char* kNumber = "VLTextField { name = \"f\"; value = v; numberformat = \"0\"; };";
  constexpr const char* kOwn = "VLTextField { name = \"f\"; value = v; formatter = formatter; };";
  constexpr const char* kPlain = "VLTextField { name = \"f\"; value = v; };";
  // The hook's note without the reason, "|" and that of the own formatter.
  constexpr const char* kRejected = "OVValidationException|abc|v|abc|v";
  struct Case {
    const char* field;
    bool compatible;
    const char* body;
    const char* value;   // the value's text afterwards, from "old"
    const char* heard;   // the hook's note, the reason cut out; "" when not called
  } cases[] = {
      {kNumber, false, "f=12", "12", ""},
      {kNumber, false, "f=abc", "old", kRejected},
      {kNumber, true, "f=abc", "(nil)", kRejected},
      {kOwn, false, "f=x", "x", ""},
      {kOwn, false, "f=abc", "old", kRejected},
      {kPlain, false, "f=", "(nil)", ""},
      {kPlain, false, "g=1", "(nil)", ""},
      {kPlain, false, "f=a+b%26", "a b&", ""},
      {"VLTextField { name = \"f\"; value = v; formatter = missing; };", false, "f=", "(nil)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.body);
    vltest::FormPage form = page(c.field, {{"v", "old"}});
    form.set("formatter", KSAutorelease(VLFormTestFormatter::class_()->alloc()->init()));
    form.page->_compatible = c.compatible;
    submit(form, c.body);
    EXPECT_EQ(form.value("v"), c.value);
    std::string heard = form.failures();
    std::string reason;
    if (!heard.empty()) {
      size_t from = heard.find('|') + 1, to = heard.find('|', from);
      reason = heard.substr(from, to - from);
      heard.erase(from, to + 1 - from);
    }
    EXPECT_EQ(heard, c.heard);
    // The description is data: a "%" in it is never read as a format.
    if (c.field == kOwn && *c.heard) {
      EXPECT_EQ(reason, "bad %@ %d %s");
    }
  }
  // A number comes back as a number, a parsed value turns decimal on request.
  vltest::FormPage number = page(kNumber);
  submit(number, "f=12");
  EXPECT_TRUE(ks::rootFace(number.page->_values->objectForKey(S("v")))->isKindOfClass(KSNumber::class_()));
  for (const char* decimal : {"YES", "NO"}) {
    vltest::FormPage form =
        page(std::string("VLTextField { name = \"f\"; value = v; formatter = formatter; useDecimalNumber = ") +
             decimal + "; };");
    form.set("formatter", KSAutorelease(VLFormTestFormatter::class_()->alloc()->init()));
    submit(form, "f=2.5");
    id value = form.page->_values->objectForKey(S("v"));
    EXPECT_EQ(ks::rootFace(value)->isKindOfClass(KSDecimalNumber::class_()), *decimal == 'Y') << decimal;
    EXPECT_EQ(form.value("v"), "2.5");
  }
  // The same through a number format: the decimal is made from the parsed number's text.
  vltest::FormPage formatted =
      page("VLTextField { name = \"f\"; value = v; numberformat = \"0.00\"; useDecimalNumber = YES; };");
  submit(formatted, "f=2.5");
  EXPECT_TRUE(
      ks::rootFace(formatted.page->_values->objectForKey(S("v")))->isKindOfClass(KSDecimalNumber::class_()));
  EXPECT_EQ(formatted.value("v"), "2.5");
  // Without a formatter useDecimalNumber does nothing.
  vltest::FormPage plain = page("VLTextField { name = \"f\"; value = v; useDecimalNumber = YES; };");
  submit(plain, "f=2.5");
  EXPECT_TRUE(ks::rootFace(plain.page->_values->objectForKey(S("v")))->isKindOfClass(KSString::class_()));
}

TEST_F(VLTextInputsTest, FieldsWriteTheirValueAsTheirKindAsks) {
  struct Case {
    const char* field;
    const char* value;
    const char* written;  // the control's tag or element
  } cases[] = {
      {"VLTextField { name = \"f\"; value = v; formatter = formatter; };", "x\"<",
       "<INPUT type=text value=\"shown:x&quot;&lt;\" name=\"f\">"},
      {"VLTextField { name = \"f\"; value = v; numberformat = \"0.00\"; };", nullptr,
       "<INPUT type=text name=\"f\">"},
      {"VLHiddenField { name = \"f\"; value = v; };", "x\"<", "<INPUT type=hidden value=\"x&quot;&lt;\" name=\"f\">"},
      {"VLPasswordField { name = \"f\"; value = v; };", "secret", "<INPUT type=password name=\"f\">"},
      {"VLText { name = \"f\"; value = v; rows = 2; };", "a\r\nb\rc<", "<TEXTAREA rows=2 name=\"f\">a\nb\rc&lt;</TEXTAREA>"},
      {"VLText { name = \"f\"; value = v; };", nullptr, "<TEXTAREA name=\"f\"></TEXTAREA>"},
  };
  for (const Case& c : cases) {
    vltest::FormPage form = page(c.field);
    form.set("formatter", KSAutorelease(VLFormTestFormatter::class_()->alloc()->init()));
    if (c.value) form.set("v", S(c.value));
    std::string html = form.render();
    EXPECT_NE(html.find(c.written), std::string::npos) << c.field << "\n" << html;
    if (c.value && std::string(c.field).find("Password") != std::string::npos) {
      EXPECT_EQ(html.find(c.value), std::string::npos) << html;
    }
  }
  // A number through its format; a text area in a client component's request writes nothing.
  vltest::FormPage number = page("VLTextField { name = \"f\"; value = v; numberformat = \"0.00\"; };");
  number.set("v", KSNumber::class_()->numberWithInt(12));
  EXPECT_NE(number.render().find("value=\"12.00\""), std::string::npos);
  vltest::FormPage area = page("VLText { name = \"f\"; value = v; };", {{"v", "text"}});
  EXPECT_EQ(area.render("?VLRemoteInvocationPost=1").find("TEXTAREA"), std::string::npos);
}

TEST_F(VLTextInputsTest, SubmittedTextsComeBackAsTheirKindKeepsThem) {
  struct Case {
    const char* field;
    const char* body;
    const char* value;
  } cases[] = {
      {"VLText { name = \"f\"; value = v; };", "f=a%0D%0Ab%0D%0A%0Dc", "a\nb\n\rc"},
      {"VLText { name = \"f\"; value = v; };", "g=1", "(nil)"},
      {"VLText { name = \"f\"; value = v; };", "f=", ""},
      {"VLHiddenField { name = \"f\"; value = v; };", "f=a%22b", "a\"b"},
      {"VLPasswordField { name = \"f\"; value = v; };", "f=s3cret", "s3cret"},
      {"VLPasswordField { name = \"f\"; value = v; };", "g=1", "(nil)"},
  };
  for (const Case& c : cases) {
    vltest::FormPage form = page(c.field, {{"v", "old"}});
    submit(form, c.body);
    EXPECT_EQ(form.value("v"), c.value) << c.field << " " << c.body;
  }
}

TEST_F(VLTextInputsTest, DeclarationsThatCannotWorkFailWhenBuilt) {
  struct Case {
    Class cls;
    std::vector<vltest::Binding> bindings;
    const char* reason;
  } cases[] = {
      {VLTextField::class_(), {}, "VLTextField: 'value' attribute not present or is a constant"},
      {VLText::class_(), {{"value", "=c"}}, "VLText: 'value' attribute not present or is a constant"},
      {VLHiddenField::class_(), {{"value", "list.@count"}}, "VLHiddenField: 'value' attribute not present or is a constant"},
      {VLPasswordField::class_(), {}, "VLPasswordField: 'value' attribute not present or is a constant"},
      {VLTextField::class_(), {{"value", "v"}, {"numberformat", "=0"}, {"dateformat", "=%Y"}},
       "VLTextField: VLTextField: only one of 'dateFormat', 'numberFormat' and 'formatter' attributes may be set at one "
       "time."},
      {VLTextField::class_(), {{"value", "v"}, {"numberformat", "=0"}, {"formatter", "f"}},
       "VLTextField: VLTextField: only one of 'dateFormat', 'numberFormat' and 'formatter' attributes may be set at one "
       "time."},
      {VLTextField::class_(), {{"value", "v"}, {"dateformat", "=%Y"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::buildFailure(c.cls, c.bindings), c.reason);
}

}  // namespace

namespace {

// One template shared by eight threads, each submitting to a page of its
// own: the fields keep nothing of a request, and the shared number
// formatter reads under its one lock.
TEST(VLTextInputsThreadTest, ThreadsSubmitOneSharedTemplateEachToItsOwnPage) {
  vltest::SessionWorld world;
  KSFormatter::class_()->initVLLocking();
  vltest::FormPage shared("<velorid name=F><velorid name=N/><velorid name=T/></velorid>",
                          "F: VLForm {};\nN: VLTextField { name = \"n\"; value = n; numberformat = \"0\"; };\n"
                          "T: VLText { name = \"t\"; value = t; };\n");
  std::string form = vltest::formIDs(shared.render())[0];
  constexpr int kThreads = 8;
  std::string results[kThreads];
  vltest::onThreads(kThreads, [&](int i) {
    ks::AutoreleasePool pool;
    for (int round = 0; round < 20; round++) {
      vltest::FormPage mine(shared.root);
      std::string n = std::to_string(i * 100 + round);
      mine.submit(form, "n=" + n + "&t=" + n + "%0D%0Ax");
      if (mine.value("n") != n || mine.value("t") != n + "\nx") results[i] = mine.value("n") + " " + mine.value("t");
    }
  });
  for (const std::string& result : results) EXPECT_EQ(result, "");
}

}  // namespace
