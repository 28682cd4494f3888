// Submit and reset buttons: their labels and names, which one fires, the
// direct-action path they write for the direct-action handler, and the
// declarations they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "velora/pages/forms/VLSubmitButton.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;

class VLButtonsTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;

  static vltest::FormPage page(const std::string& buttons, const std::vector<vltest::Binding>& values = {}) {
    std::string declarations = "F: VLForm {};\nB1: " + buttons + "\n";
    if (buttons.find("B2:") == std::string::npos) declarations += "B2: VLResetButton {};\n";
    return vltest::FormPage("<velorid name=F><velorid name=B1/><velorid name=B2/></velorid>", declarations.c_str(),
                            values);
  }
};

TEST_F(VLButtonsTest, ButtonsWriteTheirLabelAndName) {
  struct Case {
    const char* buttons;  // B1's declaration and B2's
    const char* written;
  } cases[] = {
      {"VLSubmitButton { name = \"b\"; }; B2: VLResetButton { name = \"r\"; };",
       "<INPUT type=submit value=\"submit\" name=\"b\"><INPUT type=reset name=\"r\">"},
      {"VLSubmitButton { name = \"b\"; value = \"Buy\"; disabled = YES; }; B2: VLResetButton { name = \"r\"; value = "
       "\"Clear\"; };",
       "<INPUT type=submit disabled value=\"Buy\" name=\"b\"><INPUT type=reset value=\"Clear\" name=\"r\">"},
      {"VLSubmitButton { actionClass = \"DirectAction\"; directActionName = \"first\"; }; B2: VLSubmitButton { "
       "actionClass = \"Cart\"; };",
       "<INPUT type=submit value=\"submit\" name=\"first\"><input type=hidden name=VLSubmitAction value=\"first\">"
       "<INPUT type=submit value=\"submit\" name=\"Cart\"><input type=hidden name=VLSubmitAction value=\"Cart\">"},
      {"VLSubmitButton { actionClass = \"Cart\"; directActionName = \"add\"; }; B2: VLSubmitButton { "
       "actionClass = \"DirectAction\"; };",
       "<INPUT type=submit value=\"submit\" name=\"Cart/add\"><input type=hidden name=VLSubmitAction "
       "value=\"Cart/add\"><INPUT type=submit value=\"submit\" name=\"\"><input type=hidden name=VLSubmitAction "
       "value=\"\">"},
      // A path from data cannot end the attribute.
      {"VLSubmitButton { directActionName = hostile; }; B2: VLSubmitButton { actionClass = hostile; "
       "directActionName = \"x\"; };",
       "<INPUT type=submit value=\"submit\" name=\"a&quot;b&lt;c\"><input type=hidden name=VLSubmitAction "
       "value=\"a&quot;b&lt;c\"><INPUT type=submit value=\"submit\" name=\"a&quot;b&lt;c/x\"><input type=hidden "
       "name=VLSubmitAction value=\"a&quot;b&lt;c/x\">"},
  };
  for (const Case& c : cases) {
    std::string html = page(c.buttons, {{"hostile", "a\"b<c"}}).render();
    EXPECT_NE(html.find(c.written), std::string::npos) << c.buttons << "\n" << html;
  }
  vltest::FormPage wrong = page("VLSubmitButton { directActionName = missing; };");
  EXPECT_EQ(vltest::raisedReason([&] { wrong.render(); })
                .rfind("Value for attribute named \"directActionName\" must be a string.  Received ", 0),
            0u);
}

TEST_F(VLButtonsTest, OnlyAnEnabledButtonOfTheSubmittedFormFires) {
  struct Case {
    const char* buttons;
    bool submitted;  // else another form's ID is the sender
    const char* result;
  } cases[] = {
      {"VLSubmitButton { action = go; }; B2: VLResetButton {};", true, "went"},
      {"VLSubmitButton { action = go; }; B2: VLResetButton {};", false, "nil"},
      {"VLSubmitButton { action = missing; };", true, "page"},
      {"VLSubmitButton {};", true, "page"},
      // A disabled first button never fires; the form answers the page.
      {"VLSubmitButton { action = go; disabled = YES; }; B2: VLResetButton {};", true, "page"},
      {"VLSubmitButton { action = go; disabled = YES; }; B2: VLSubmitButton { action = other; };", true, "other"},
  };
  for (const Case& c : cases) {
    vltest::FormPage form = page(c.buttons, {{"go", "went"}, {"other", "other"}});
    std::string html = form.render();
    std::string sender = c.submitted ? vltest::formIDs(html)[0] : "0.7";
    EXPECT_EQ(form.submit(sender, vltest::names(html)[0] + "=submit"), c.result) << c.buttons;
  }
  // Outside a form no button fires, even when named by the sender ID.
  vltest::FormPage outside("<velorid name=B/>", "B: VLSubmitButton { action = go; };", {{"go", "went"}});
  outside.render();
  EXPECT_EQ(outside.submit("0.0", ""), "nil");
  // A reset button never takes a value into its binding.
  vltest::FormPage reset = page("VLResetButton { name = \"r\"; value = label; };", {{"label", "Clear"}});
  reset.submit(vltest::formIDs(reset.render())[0], "r=changed");
  EXPECT_EQ(reset.value("label"), "Clear");
  // Nor does it fire, pressed or not: the form acts as without a button
  // (a control that fired would answer the page instead).
  for (const char* multiple : {"NO", "YES"}) {
    vltest::FormPage alone("<velorid name=F><velorid name=R/></velorid>",
                           (std::string("F: VLForm { action = go; multipleSubmit = ") + multiple +
                            "; };\nR: VLResetButton { name = \"r\"; };\n")
                               .c_str(),
                           {{"go", "went"}});
    EXPECT_EQ(alone.submit(vltest::formIDs(alone.render())[0], "r=Reset"), "went") << multiple;
  }
}

TEST_F(VLButtonsTest, DeclarationsThatCannotWorkFailWhenBuilt) {
  constexpr const char* kEither =
      "VLSubmitButton: Either 'action' and 'directActionName' both exist, or 'action' and 'actionClass' both exist ";
  struct Case {
    std::vector<vltest::Binding> bindings;
    const char* reason;
  } cases[] = {
      {{{"action", "=go"}}, "VLSubmitButton: 'action' is a constant."},
      {{{"action", "go"}, {"directActionName", "=x"}}, kEither},
      {{{"action", "go"}, {"actionClass", "=x"}}, kEither},
      {{{"actionClass", "=x"}, {"directActionName", "=y"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::buildFailure(VLSubmitButton::class_(), c.bindings), c.reason);
}

}  // namespace
