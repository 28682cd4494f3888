// What every form control inherits from VLInput, shown on hidden fields
// (which add nothing to it): the field name, the disabled mark, taking
// the submitted value only in the submitted form, escaping, the place of
// the attributes, and the prefixes of a failure in the family.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "velora/pages/forms/VLCheckBox.h"
#include "velora/pages/forms/VLTextField.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// A text field whose base cannot be built: its element name raises.
struct VLFormTestBrokenField : VLTextField {
  KS_CLASS_FACE(VLFormTestBrokenField)
};

namespace {

using vltest::S;

KSString* noElementName(VLFormTestBrokenField*, SEL) { ks::raise(KSGenericException, "no element name"); }

}  // namespace

KS_CLASS_DEFINITION(VLFormTestBrokenField, VLTextField);
KS_REGISTER_CLASS(VLFormTestBrokenField, {ks::method<noElementName>("elementName")}, {});

namespace {

constexpr const char kInputFormHTML[] =
    "<velorid name=F><velorid name=ByID/><velorid name=ByNumber/><velorid name=Off/><velorid name=Quoted/></velorid>"
    "<velorid name=G><velorid name=Other/></velorid>";
constexpr const char kInputDeclarations[] =
    "F: VLForm {};\n"
    "ByID: VLHiddenField { name = missingName; value = byID; };\n"
    "ByNumber: VLHiddenField { name = number; value = byNumber; };\n"
    "Off: VLHiddenField { name = \"off\"; value = off; disabled = isOff; };\n"
    "Quoted: VLHiddenField { name = \"q\"; value = quoted; size = 5; };\n"
    "G: VLForm {};\n"
    "Other: VLHiddenField { name = \"other\"; value = other; };\n";

class VLInputTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  vltest::FormPage form{kInputFormHTML, kInputDeclarations,
                        {{"byID", "id"}, {"off", "kept"}, {"isOff", "1"}, {"quoted", "a\"b'c<d&e"}, {"other", "o"}}};

  void SetUp() override { form.set("number", KSNumber::class_()->numberWithInt(42)); }
};

TEST_F(VLInputTest, RendersNameDisabledAndEscapedValueAfterTheOtherAttributes) {
  std::string html = form.render();
  std::vector<std::string> forms = vltest::formIDs(html);
  ASSERT_EQ(forms.size(), 2u) << html;
  // A nil name binding falls back to the element ID; a number names by its text.
  std::vector<std::string> names = vltest::names(html);
  ASSERT_EQ(names.size(), 5u) << html;
  EXPECT_EQ(names[0].rfind(forms[0] + ".", 0), 0u) << names[0];
  EXPECT_EQ(names[1], "42");
  for (const char* part : {" disabled value=\"kept\" name=\"off\">",
                           " value=\"a&quot;b&#39;c&lt;d&amp;e\" name=\"q\">", "<INPUT type=hidden name=\"42\">"})
    EXPECT_NE(html.find(part), std::string::npos) << part << " in " << html;
  // Value and name come after every other attribute.
  size_t quoted = html.find("name=\"q\"");
  size_t start = html.rfind("<INPUT", quoted);
  std::string tag = html.substr(start, html.find('>', start) - start);
  EXPECT_LT(tag.find("size=5"), tag.find(" value=")) << tag;
  EXPECT_LT(tag.find("type=hidden"), tag.find(" value=")) << tag;
}

TEST_F(VLInputTest, TakesValuesOnlyInTheSubmittedFormAndOnlyWhenEnabled) {
  std::string html = form.render();
  std::vector<std::string> forms = vltest::formIDs(html);
  std::string byID = vltest::names(html)[0];
  struct Case {
    std::string sender;
    std::string body;
    const char* byID;
    const char* byNumber;
    const char* quoted;
    const char* other;
  } cases[] = {
      // The hostile text comes back as the browser encodes it.
      {forms[0], byID + "=new&42=n&off=changed&q=a%22b%27c%3Cd%26e&other=x", "new", "n", "a\"b'c<d&e", "o"},
      // A field missing from the submitted form is set to nil.
      {forms[0], "42=n2", "(nil)", "n2", "(nil)", "o"},
      // Another form's submission leaves this form's fields alone.
      {forms[1], byID + "=ignored&other=taken", "(nil)", "n2", "(nil)", "taken"},
      // No form submitted: nothing moves.
      {"9.9", byID + "=ignored&other=ignored", "(nil)", "n2", "(nil)", "taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender + " " + c.body);
    form.submit(c.sender, c.body);
    EXPECT_EQ(form.value("byID"), c.byID);
    EXPECT_EQ(form.value("byNumber"), c.byNumber);
    EXPECT_EQ(form.value("quoted"), c.quoted);
    EXPECT_EQ(form.value("other"), c.other);
    EXPECT_EQ(form.value("off"), "kept") << "a disabled control never takes a value";
  }
  // A nil value writes no value attribute at all.
  EXPECT_NE(form.render().find("<INPUT type=hidden name=\"" + byID + "\">"), std::string::npos);
}

TEST_F(VLInputTest, AFailureCarriesEveryLevelsPrefixInOrder) {
  struct Case {
    Class cls;
    std::vector<vltest::Binding> bindings;
    const char* reason;
  } cases[] = {
      {VLFormTestBrokenField::class_(), {{"value", "v"}},
       "VLTextField: VLInput: VLHTMLDynamicElement: no element name"},
      {VLTextField::class_(), {{"value", "=constant"}}, "VLTextField: 'value' attribute not present or is a constant"},
      {VLCheckBox::class_(), {{"value", "v"}, {"checked", "c"}}, "VLCheckBox: Bad attribute list."},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::buildFailure(c.cls, c.bindings), c.reason);
}

}  // namespace
