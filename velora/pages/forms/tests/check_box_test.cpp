// Check boxes and radio buttons in both modes: what they write and what a
// submission sets, and the declarations they refuse.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "velora/pages/forms/VLCheckBox.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;

constexpr const char kCheckBoxFormHTML[] = "<velorid name=F><velorid name=A/><velorid name=B/><velorid name=C/></velorid>";

class VLCheckBoxTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;

  // Three controls A, B, C of one kind, declared by their bindings.
  static vltest::FormPage page(const char* kind, const std::string& a, const std::string& b, const std::string& c,
                               const std::vector<vltest::Binding>& values = {}) {
    std::string declarations = std::string("F: VLForm {};\nA: ") + kind + " { " + a + " };\nB: " + kind + " { " + b +
                               " };\nC: " + kind + " { " + c + " };\n";
    return vltest::FormPage(kCheckBoxFormHTML, declarations.c_str(), values);
  }

  // The value's class and text: "number 1", "string 1" or "(nil)".
  static std::string state(vltest::FormPage& form, const char* key) {
    id value = form.page->_values->objectForKey(S(key));
    if (!value) return "(nil)";
    const char* kind = ks::rootFace(value)->isKindOfClass(KSNumber::class_()) ? "number " : "string ";
    return kind + vltest::text(ks::rootFace(value)->description());
  }
};

TEST_F(VLCheckBoxTest, TheBooleanModeMirrorsItsBindingWithTheElementIDAsValue) {
  for (const char* kind : {"VLCheckBox", "VLRadioButton"}) {
    SCOPED_TRACE(kind);
    vltest::FormPage form = page(kind, "checked = a;", "checked = b; disabled = YES;", "checked = c;",
                                 {{"a", "1"}, {"b", "1"}});
    std::string html = form.render();
    std::vector<std::string> names = vltest::names(html);
    ASSERT_EQ(names.size(), 3u) << html;
    std::string type = std::string(kind) == "VLCheckBox" ? "checkbox" : "radio";
    for (const std::string& part :
         {"<INPUT type=" + type + " name=\"" + names[0] + "\" value=\"" + names[0] + "\" checked>",
          "<INPUT type=" + type + " disabled name=\"" + names[1] + "\" value=\"" + names[1] + "\" checked>",
          "<INPUT type=" + type + " name=\"" + names[2] + "\" value=\"" + names[2] + "\">"})
      EXPECT_NE(html.find(part), std::string::npos) << part << " in " << html;
    // Unticked A, ticked C; B is disabled and keeps its state.
    std::string sender = vltest::formIDs(html)[0];
    form.submit(sender, names[1] + "=" + names[1] + "&" + names[2] + "=" + names[2]);
    EXPECT_EQ(state(form, "a"), "number 0");
    EXPECT_EQ(state(form, "b"), "string 1");
    EXPECT_EQ(state(form, "c"), "number 1");
    // In 3.5 compatibility the states are "1" and nil.
    form.page->_compatible = YES;
    form.submit(sender, names[0] + "=" + names[0]);
    EXPECT_EQ(state(form, "a"), "string 1");
    EXPECT_EQ(state(form, "c"), "(nil)");
    // Another form's submission changes nothing.
    form.submit("0.5", "");
    EXPECT_EQ(state(form, "a"), "string 1");
  }
}

TEST_F(VLCheckBoxTest, TheSelectionModeStoresTheValueOfTheControlThatIsOn) {
  struct Case {
    const char* kind;
    const char* body;
    const char* selection;  // from "old"
  } cases[] = {
      // A radio group: the chosen one, or nothing chosen keeps the selection.
      {"VLRadioButton", "g=bee", "bee"},
      {"VLRadioButton", "g=12", "12"},
      {"VLRadioButton", "", "old"},
      {"VLRadioButton", "g=other", "old"},
      // Boxes sharing a name: the last one on in template order wins.
      {"VLCheckBox", "g=ant&g=12", "12"},
      {"VLCheckBox", "g=12&g=ant", "12"},
      {"VLCheckBox", "g=ant", "ant"},
      {"VLCheckBox", "", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.body);
    vltest::FormPage form = page(c.kind, "name = \"g\"; value = \"ant\"; selection = chosen;",
                                 "name = \"g\"; value = bee; selection = chosen; disabled = off;",
                                 "name = \"g\"; value = number; selection = chosen;", {{"bee", "bee"}});
    form.set("number", KSNumber::class_()->numberWithInt(12));
    form.set("chosen", S("old"));
    form.submit(vltest::formIDs(form.render())[0], c.body);
    EXPECT_EQ(form.value("chosen"), c.selection);
  }
  // The selection draws the matching control on, a number by its text;
  // a disabled control neither draws nor changes anything but its mark.
  vltest::FormPage form = page("VLRadioButton", "name = \"g\"; value = \"ant\"; selection = chosen;",
                               "name = \"g\"; value = bee; selection = chosen; disabled = YES;",
                               "name = \"g\"; value = number; selection = chosen;", {{"bee", "bee"}, {"chosen", "12"}});
  form.set("number", KSNumber::class_()->numberWithInt(12));
  std::string html = form.render();
  for (const char* part : {"<INPUT type=radio value=\"ant\" name=\"g\">",
                           "<INPUT type=radio disabled value=\"bee\" name=\"g\">",
                           "<INPUT type=radio value=\"12\" name=\"g\" checked>"})
    EXPECT_NE(html.find(part), std::string::npos) << part << " in " << html;
  form.submit(vltest::formIDs(html)[0], "g=bee");
  EXPECT_EQ(form.value("chosen"), "12");
}

TEST_F(VLCheckBoxTest, ABadAttributeListFailsWhenBuilt) {
  struct Case {
    Class cls;
    std::vector<vltest::Binding> bindings;
    const char* reason;
  } cases[] = {
      {VLCheckBox::class_(), {}, "VLCheckBox: Bad attribute list."},
      {VLRadioButton::class_(), {{"checked", "c"}, {"value", "v"}}, "VLRadioButton: Bad attribute list."},
      {VLCheckBox::class_(), {{"checked", "=1"}}, "VLCheckBox: Bad attribute list."},
      {VLRadioButton::class_(), {{"value", "v"}, {"selection", "=x"}}, "VLRadioButton: Bad attribute list."},
      {VLCheckBox::class_(), {{"value", "v"}, {"selection", "list.@count"}}, "VLCheckBox: Bad attribute list."},
      {VLRadioButton::class_(), {{"value", "=x"}}, ""},
      {VLCheckBox::class_(), {{"checked", "c"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::buildFailure(c.cls, c.bindings), c.reason);
}

}  // namespace
