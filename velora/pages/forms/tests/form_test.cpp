// Forms: which form was submitted, which control or the form itself acts,
// the bindings a declaration may give, the action attribute, and the
// hidden fields, with the session ID only ever the context's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "velora/pages/forms/VLForm.h"
#include "velora/pages/forms/VLSubmitButton.h"
#include "velora/pages/forms/VLTextField.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;

constexpr const char kButtons[] =
    "<velorid name=F><velorid name=T/><velorid name=B1/><velorid name=B2/></velorid>";

std::string buttonsDeclarations(const std::string& form) {
  return "F: VLForm { " + form + " };\n" +
         "T: VLTextField { name = \"t\"; value = text; };\n"
         "B1: VLSubmitButton { name = \"b1\"; action = first; disabled = firstOff; };\n"
         "B2: VLSubmitButton { name = \"b2\"; action = second; };\n";
}

// The FORM start tag of a page.
std::string startTag(const std::string& html) {
  size_t at = html.find("<FORM");
  return at == std::string::npos ? "(none)" : html.substr(at, html.find('>', at) + 1 - at);
}

// The value of the hidden field name, "(none)" without one.
std::string hidden(const std::string& html, const std::string& name) {
  std::string key = "<input type=hidden name=\"" + name + "\" value=\"";
  size_t at = html.find(key);
  if (at == std::string::npos) return "(none)";
  at += key.size();
  return html.substr(at, html.find('"', at) - at);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string formAction(const std::string& html) {
  std::string tag = startTag(html);
  size_t at = tag.find(" action=\"");
  return at == std::string::npos ? "(none)" : tag.substr(at + 9, tag.find('"', at + 9) - at - 9);
}

class VLFormTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
};

TEST_F(VLFormTest, OnlyTheSubmittedFormTakesValuesAndActs) {
  vltest::FormPage form("<velorid name=A><velorid name=TA/><velorid name=BA/></velorid>"
                        "<velorid name=B><velorid name=TB/><velorid name=BB/></velorid>",
                        "A: VLForm {}; TA: VLTextField { name = \"t\"; value = a; }; BA: VLSubmitButton { action = actA; };"
                        "B: VLForm {}; TB: VLTextField { name = \"t\"; value = b; }; BB: VLSubmitButton { action = actB; };",
                        {{"a", "a0"}, {"b", "b0"}, {"actA", "did A"}, {"actB", "did B"}});
  std::vector<std::string> forms = vltest::formIDs(form.render());
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(form.submit(forms[1], "t=new&x=submit"), "did B");
  EXPECT_EQ(form.value("a"), "a0");
  EXPECT_EQ(form.value("b"), "new");
  EXPECT_EQ(form.submit(forms[0], "t=other"), "did A");
  EXPECT_EQ(form.value("a"), "other");
  EXPECT_EQ(form.value("b"), "new");
}

TEST_F(VLFormTest, TheFirstEnabledButtonThePressedOneOrTheFormActs) {
  struct Case {
    const char* form;
    const char* firstOff;
    const char* formResult;  // the form's action's value; nullptr: nil
    const char* body;
    const char* result;
  } cases[] = {
      // Without multipleSubmit the first enabled button fires whichever was pressed.
      {"action = formAction;", nullptr, "form", "t=x&b2=submit", "first"},
      {"action = formAction;", "1", "form", "t=x&b2=submit", "second"},
      // With it only the pressed one, under either spelling of the key.
      {"action = formAction; multipleSubmit = YES;", nullptr, "form", "t=x&b2=submit", "second"},
      {"action = formAction; multiplesubmit = YES;", nullptr, "form", "t=x&b1=submit", "first"},
      {"action = formAction; multipleSubmit = YES;", "1", "form", "t=x&b1=submit", "form"},
      // No button pressed: the form's action, else the page.
      {"action = formAction; multipleSubmit = YES;", nullptr, "form", "t=x", "form"},
      {"action = formAction; multipleSubmit = YES;", nullptr, nullptr, "t=x", "page"},
      {"multipleSubmit = YES;", nullptr, "form", "t=x", "page"},
      // Another spelling is only an attribute: the first button fires.
      {"action = formAction; MultipleSubmit = YES;", nullptr, "form", "t=x&b2=submit", "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.body);
    vltest::FormPage form(kButtons, buttonsDeclarations(c.form).c_str(), {{"first", "first"}, {"second", "second"}});
    if (c.firstOff) form.set("firstOff", S(c.firstOff));
    if (c.formResult) form.set("formAction", S(c.formResult));
    std::vector<std::string> forms = vltest::formIDs(form.render());
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(form.submit(forms[0], c.body), c.result);
    EXPECT_EQ(form.value("text"), "x");
    // A request naming no form runs no control.
    EXPECT_EQ(form.submit("0.9", "t=y&b1=submit"), "nil");
  }
}

TEST_F(VLFormTest, WritesMethodAndTheAttributesTheDeclarationLeaves) {
  struct Case {
    const char* form;
    std::vector<const char*> attributes;  // of the start tag, in any order, the action aside
  } cases[] = {
      {"", {"method=post"}},
      {"method = \"get\";", {"method=get"}},
      {"Method = \"get\";", {"Method=get", "method=post"}},
      {"multipleSubmit = YES; multiplesubmit = YES;", {"method=post"}},
      {"MultipleSubmit = YES;", {"MultipleSubmit=1", "method=post"}},
  };
  for (const Case& c : cases) {
    vltest::FormPage form(kButtons, buttonsDeclarations(c.form).c_str());
    std::string tag = startTag(form.render());
    size_t action = tag.find(" action=\"");
    ASSERT_NE(action, std::string::npos) << tag;
    tag.erase(action, tag.find('"', action + 9) + 1 - action);
    size_t length = std::string("<FORM>").size();
    for (const char* attribute : c.attributes) {
      EXPECT_NE(tag.find(std::string(" ") + attribute), std::string::npos) << attribute << " in " << tag;
      length += 1 + std::string(attribute).size();
    }
    EXPECT_EQ(tag.size(), length) << tag;
  }
}

TEST_F(VLFormTest, TheActionAttributeTargetsADirectActionAURLOrTheComponentAction) {
  struct Case {
    const char* form;
    const char* action;  // the end of the action URL
  } cases[] = {
      {"actionClass = \"DirectAction\"; directActionName = \"go\";", "/wa/go"},
      {"actionClass = \"Cart\"; directActionName = \"add\";", "/wa/Cart/add"},
      {"actionClass = \"Cart\";", "/wa/Cart"},
      {"directActionName = \"go\";", "/wa/go"},
      {"href = \"/shop/buy\";", "/shop/buy"},
  };
  for (const Case& c : cases) {
    vltest::FormPage form(kButtons, buttonsDeclarations(c.form).c_str());
    std::string action = formAction(form.render());
    EXPECT_TRUE(endsWith(action, c.action)) << c.form << ": " << action;
  }
  // An href or a path from data cannot end the attribute or the tag.
  for (const char* hostile : {"href = hostile;", "directActionName = hostile;", "actionClass = hostile;",
                              "actionClass = \"Cart\"; directActionName = hostile;"}) {
    vltest::FormPage form(kButtons, buttonsDeclarations(hostile).c_str(), {{"hostile", "a\"b<c"}});
    std::string tag = startTag(form.render());
    EXPECT_EQ(tag.rfind("<FORM method=post action=\"", 0), 0u) << hostile << ": " << tag;
    EXPECT_TRUE(endsWith(tag, "\">")) << hostile << ": " << tag;
    EXPECT_EQ(tag.find('<', 1), std::string::npos) << hostile << ": " << tag;
    EXPECT_EQ(std::count(tag.begin(), tag.end(), '"'), 2) << hostile << ": " << tag;
  }
  vltest::FormPage href(kButtons, buttonsDeclarations("href = hostile;").c_str(), {{"hostile", "a\"b<c"}});
  EXPECT_EQ(formAction(href.render()), "a&quot;b&lt;c");
  // The component action names the form's element.
  vltest::FormPage plain(kButtons, buttonsDeclarations("").c_str());
  std::string html = plain.render();
  EXPECT_NE(formAction(html).find("/vc/"), std::string::npos) << html;
  // An href that yields nil writes no action attribute, and says so in the log.
  vltest::FormPage none(kButtons, buttonsDeclarations("href = missing;").c_str());
  {
    vltest::LogCapture log;
    EXPECT_EQ(formAction(none.render()), "(none)");
    bool told = std::any_of(log.captured.begin(), log.captured.end(), [](const std::string& line) {
      return line.find("VLForm:action attribute evaluates to nil") != std::string::npos;
    });
    EXPECT_TRUE(told);
  }
  // A direct-action binding that is no string raises while rendering.
  vltest::FormPage wrong(kButtons, buttonsDeclarations("actionClass = missing;").c_str());
  EXPECT_EQ(vltest::raisedReason([&] { wrong.render(); })
                .rfind("Value for attribute named \"actionClass\" must be a string.  Received ", 0),
            0u);
}

TEST_F(VLFormTest, TheHiddenSessionIDIsOnlyTheContextsOwn) {
  struct Case {
    const char* form;
    bool session;
    const char* query;
    bool ownID;  // else no hidden "vlsid" at all
  } cases[] = {
      {"directActionName = \"go\";", true, "", true},
      {"directActionName = \"go\";", false, "", false},
      {"directActionName = \"go\";", true, "?vlsid=planted", true},
      {"directActionName = \"go\";", false, "?vlsid=planted", false},
      // A component-action form passes the ID on only when the request carried one.
      {"", true, "", false},
      {"", true, "?vlsid=planted", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + c.query);
    vltest::FormPage form(kButtons, buttonsDeclarations(c.form).c_str());
    std::string html = form.render(c.query, c.session);
    EXPECT_EQ(html.find("planted"), std::string::npos) << html;
    EXPECT_EQ(hidden(html, "vlsid"), c.ownID ? form.sessionID : "(none)") << html;
  }
}

TEST_F(VLFormTest, QueryValuesAreHiddenFieldsRightBeforeTheEndTag) {
  vltest::FormPage form(kButtons,
                        buttonsDeclarations("queryDictionary = query; ?a = aValue; ?b = bValue; ?q = hostile;").c_str(),
                        {{"bValue", "2"}, {"hostile", "x\"<y"}});
  KSMutableDictionary* query = KSMutableDictionary::class_()->dictionary();
  query->setObject_forKey(S("1"), S("a"));
  query->setObject_forKey(S("3"), S("c"));
  form.set("query", query);
  std::string html = form.render();
  EXPECT_EQ(hidden(html, "a"), "(none)") << "a nil \"?\" value removes its key";
  EXPECT_EQ(hidden(html, "b"), "2");
  EXPECT_EQ(hidden(html, "c"), "3");
  EXPECT_EQ(hidden(html, "q"), "x&quot;&lt;y");
  size_t last = html.rfind("<INPUT");
  size_t fields = html.find("<input type=hidden");
  ASSERT_NE(fields, std::string::npos);
  EXPECT_LT(last, fields) << html;
  EXPECT_TRUE(endsWith(html, ">\n</FORM>")) << html;
  // A nil queryDictionary is an absent one.
  form.set("query", nil);
  EXPECT_EQ(hidden(form.render(), "c"), "(none)");
}

TEST_F(VLFormTest, ConflictingOrConstantBindingsFailWhenBuilt) {
  constexpr const char* kConflict =
      "VLForm: At least two of these conflicting attributes are present: 'action', 'href', 'directActionName', "
      "'actionClass'.";
  struct Case {
    std::vector<vltest::Binding> bindings;
    const char* reason;
  } cases[] = {
      {{{"action", "go"}, {"href", "=x"}}, kConflict},
      {{{"action", "go"}, {"directActionName", "=x"}}, kConflict},
      {{{"href", "=x"}, {"directActionName", "=x"}}, kConflict},
      {{{"action", "go"}, {"actionClass", "=x"}}, kConflict},
      {{{"href", "=x"}, {"actionClass", "=x"}}, kConflict},
      {{{"action", "=go"}}, "VLForm: 'action' is a constant."},
      {{{"actionClass", "=x"}, {"directActionName", "=y"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::buildFailure(VLForm::class_(), c.bindings), c.reason);
}

TEST_F(VLFormTest, AStaticFormWithoutAnActionIsAForm) {
  vltest::FormPage form("", "", {{"go", "went"}});
  KSArray* content = vltest::arrayOf({vltest::control(VLTextField::class_(), {{"name", "=t"}, {"value", "text"}}),
                                      vltest::control(VLSubmitButton::class_(), {{"name", "=b"}, {"action", "go"}})});
  form.root = ks::as<VLElement>(
      VLHTMLStaticElement::class_()->elementWithName_attributeString_contentElements(S("form"), S("name=order"), content));
  std::string html = form.render();
  for (const char* part : {" NAME=order", " method=post", " action=\""})
    EXPECT_NE(startTag(html).find(part), std::string::npos) << part << " in " << html;
  std::vector<std::string> forms = vltest::formIDs(html);
  ASSERT_EQ(forms.size(), 1u) << html;
  EXPECT_EQ(form.submit(forms[0], "t=typed&b=submit"), "went");
  EXPECT_EQ(form.value("text"), "typed");
}

}  // namespace
