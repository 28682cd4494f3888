// Pop-up buttons and browsers: the SELECT lists they write, what a
// submission chooses by index and by value (a forged index chooses
// nothing), and the declarations they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "velora/pages/forms/VLPopUpButton.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::entryNames;
using vltest::person;
using vltest::S;

constexpr const char kSelectionFormHTML[] = "<velorid name=F><velorid name=P/></velorid>";

KSArray* words(std::initializer_list<const char*> texts) {
  KSMutableArray* made = KSMutableArray::class_()->array();
  for (const char* t : texts) made->addObject(S(t));
  return made;
}

class VLSelectionListTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;

  // A form around the one control P, over a page whose "words" are ant,
  // bee, cow and whose "people" are ant (a), bee (b) and a second bee (b)
  // named bee2, "<b>B</b>" (c) last.
  static vltest::FormPage page(const std::string& control) {
    std::string declarations = "F: VLForm {};\nP: " + control + ";\n";
    vltest::FormPage form(kSelectionFormHTML, declarations.c_str(), {{"text", "abc"}});
    form.set("words", words({"ant", "bee", "cow"}));
    form.set("people", vltest::arrayOf({person("ant", "a"), person("bee", "b"), person("bee2", "b"),
                                        person("<b>B</b>", "x\"y")}));
    return form;
  }

  // The SELECT element of a rendered page.
  static std::string select(const std::string& html) {
    size_t start = html.find("<SELECT"), end = html.find("</SELECT>");
    return start == std::string::npos || end == std::string::npos ? "" : html.substr(start, end + 9 - start);
  }

  static std::string chosen(vltest::FormPage& form, const char* key = "chosen") {
    return entryNames(form.page->_values->objectForKey(S(key)));
  }
};

TEST_F(VLSelectionListTest, RendersOneOptionPerEntryMarkingTheChosenOnes) {
  struct Case {
    const char* control;
    const char* chosen;  // a word of "words" put under "chosen", or nullptr
    const char* html;
  } cases[] = {
      // Index mode: positions as values, the entries' own texts shown.
      {"VLPopUpButton { name = \"p\"; list = words; }", nullptr,
       "<SELECT name=\"p\">\n<OPTION value=\"0\">ant</OPTION>\n<OPTION value=\"1\">bee</OPTION>\n"
       "<OPTION value=\"2\">cow</OPTION></SELECT>"},
      // Nothing chosen: the no-selection option first, escaped, never selected.
      {"VLPopUpButton { name = \"p\"; list = words; selection = chosen; noSelectionString = \"(none) & <all>\"; }",
       nullptr,
       "<SELECT name=\"p\">\n<OPTION value=\"VLNoSelectionString\">(none) &amp; &lt;all&gt;</OPTION>\n"
       "<OPTION value=\"0\">ant</OPTION>\n<OPTION value=\"1\">bee</OPTION>\n<OPTION value=\"2\">cow</OPTION></SELECT>"},
      {"VLPopUpButton { name = \"p\"; list = words; selection = chosen; }", "bee",
       "<SELECT name=\"p\">\n<OPTION value=\"0\">ant</OPTION>\n<OPTION selected value=\"1\">bee</OPTION>\n"
       "<OPTION value=\"2\">cow</OPTION></SELECT>"},
      // A selected value is a position in index mode...
      {"VLPopUpButton { name = \"p\"; list = words; selectedValue = \"2\"; }", nullptr,
       "<SELECT name=\"p\">\n<OPTION value=\"0\">ant</OPTION>\n<OPTION value=\"1\">bee</OPTION>\n"
       "<OPTION selected value=\"2\">cow</OPTION></SELECT>"},
      // ...and a value's text in value mode, where values are escaped.
      {"VLPopUpButton { name = \"p\"; list = people; item = person; displayString = person.name; "
       "value = person.code; selectedValue = \"b\"; }",
       nullptr,
       "<SELECT name=\"p\">\n<OPTION value=\"a\">ant</OPTION>\n<OPTION selected value=\"b\">bee</OPTION>\n"
       "<OPTION selected value=\"b\">bee2</OPTION>\n<OPTION value=\"x&quot;y\">&lt;b&gt;B&lt;/b&gt;</OPTION></SELECT>"},
      // A value without a display string is shown too, escaped by default.
      {"VLPopUpButton { name = \"p\"; list = people; item = person; value = person.name; }", nullptr,
       "<SELECT name=\"p\">\n<OPTION value=\"ant\">ant</OPTION>\n<OPTION value=\"bee\">bee</OPTION>\n"
       "<OPTION value=\"bee2\">bee2</OPTION>\n<OPTION value=\"&lt;b&gt;B&lt;/b&gt;\">&lt;b&gt;B&lt;/b&gt;</OPTION>"
       "</SELECT>"},
      // escapeHTML NO writes the display strings as markup.
      {"VLPopUpButton { name = \"p\"; list = people; item = person; displayString = person.name; escapeHTML = NO; }",
       nullptr,
       "<SELECT name=\"p\">\n<OPTION value=\"0\">ant</OPTION>\n<OPTION value=\"1\">bee</OPTION>\n"
       "<OPTION value=\"2\">bee2</OPTION>\n<OPTION value=\"3\"><b>B</b></OPTION></SELECT>"},
      // multiple and size mean nothing to a pop-up button and are dropped.
      {"VLPopUpButton { name = \"p\"; list = words; multiple = YES; size = 4; disabled = YES; }", nullptr,
       "<SELECT disabled name=\"p\">\n<OPTION value=\"0\">ant</OPTION>\n<OPTION value=\"1\">bee</OPTION>\n"
       "<OPTION value=\"2\">cow</OPTION></SELECT>"},
      {"VLPopUpButton { name = \"p\"; list = text; noSelectionString = \"-\"; }", nullptr,
       "<SELECT name=\"p\">\n<OPTION value=\"VLNoSelectionString\">-</OPTION></SELECT>"},
      // A browser shows 5 rows unless told another number than 1, in quotes.
      {"VLBrowser { name = \"p\"; list = words; }", nullptr,
       "<SELECT name=\"p\" size=\"5\">\n<OPTION value=\"0\">ant</OPTION>\n<OPTION value=\"1\">bee</OPTION>\n"
       "<OPTION value=\"2\">cow</OPTION></SELECT>"},
      {"VLBrowser { name = \"p\"; list = text; size = 1; }", nullptr, "<SELECT name=\"p\" size=\"5\"></SELECT>"},
      {"VLBrowser { name = \"p\"; list = text; size = missing; }", nullptr, "<SELECT name=\"p\" size=\"5\"></SELECT>"},
      {"VLBrowser { name = \"p\"; list = text; size = 8; multiple = YES; }", nullptr,
       "<SELECT name=\"p\" size=\"8\" multiple></SELECT>"},
      {"VLBrowser { name = \"p\"; list = text; size = \"3\\\" onclick=\\\"x\"; multiple = NO; }", nullptr,
       "<SELECT name=\"p\" size=\"3&quot; onclick=&quot;x\"></SELECT>"},
      // A single chosen entry counts as a one-entry array.
      {"VLBrowser { name = \"p\"; list = words; selections = chosen; }", "cow",
       "<SELECT name=\"p\" size=\"5\">\n<OPTION value=\"0\">ant</OPTION>\n<OPTION value=\"1\">bee</OPTION>\n"
       "<OPTION selected value=\"2\">cow</OPTION></SELECT>"},
      {"VLBrowser { name = \"p\"; list = words; selectedValues = \"1\"; }", nullptr,
       "<SELECT name=\"p\" size=\"5\">\n<OPTION value=\"0\">ant</OPTION>\n<OPTION selected value=\"1\">bee</OPTION>\n"
       "<OPTION value=\"2\">cow</OPTION></SELECT>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    vltest::FormPage form = page(c.control);
    if (c.chosen) form.set("chosen", S(c.chosen));
    vltest::LogCapture log;
    EXPECT_EQ(select(form.render()), c.html);
    // A list that is no array is said so at each rendering.
    bool noArray = std::string(c.control).find("list = text") != std::string::npos;
    std::string cls = std::string(c.control).substr(0, std::string(c.control).find(' '));
    EXPECT_EQ(log.captured, noArray ? std::vector<std::string>{cls + ":'list' is not an array!"}
                                    : std::vector<std::string>{});
    // A request from a client-side component gets neither element.
    EXPECT_EQ(select(form.render("?VLRemoteInvocationPost=1")), "");
  }
  // The browser marks every chosen entry.
  vltest::FormPage form = page("VLBrowser { name = \"p\"; list = words; selections = chosen; multiple = YES; }");
  form.set("chosen", words({"cow", "ant"}));
  EXPECT_EQ(select(form.render()),
            "<SELECT name=\"p\" size=\"5\" multiple>\n<OPTION selected value=\"0\">ant</OPTION>\n"
            "<OPTION value=\"1\">bee</OPTION>\n<OPTION selected value=\"2\">cow</OPTION></SELECT>");
}

TEST_F(VLSelectionListTest, AnIndexChoosesTheEntryAtItsPlaceAndAnythingElseChoosesNothing) {
  struct Case {
    const char* body;
    const char* popUp;    // the pop-up button's selection
    const char* browser;  // the browser's selections
  } cases[] = {
      {"p=1", "bee", "(bee)"},
      {"p=2&p=0", "cow", "(cow,ant)"},  // the pop-up reads the first only
      // A forged or stale value is no index within the list.
      {"p=7", "(nil)", "()"},
      {"p=x", "(nil)", "()"},
      {"p=-1", "(nil)", "()"},
      {"p=", "(nil)", "()"},
      {"p=1x", "(nil)", "()"},
      {"p=99999999999999999999", "(nil)", "()"},
      {"p=7&p=1&p=x&p=-1&p=&p=0", "(nil)", "(bee,ant)"},
      {"p=VLNoSelectionString", "(nil)", "()"},
      {"", "(nil)", "()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    for (const char* control : {"VLPopUpButton { name = \"p\"; list = words; selection = chosen; }",
                                "VLBrowser { name = \"p\"; list = words; selections = chosen; }"}) {
      vltest::FormPage form = page(control);
      form.set("chosen", S("old"));
      EXPECT_EQ(form.submit(vltest::formIDs(form.render())[0], c.body), "page");
      EXPECT_EQ(chosen(form), control[2] == 'P' ? c.popUp : c.browser) << control;
    }
  }
  // The index names the place at submission: a list reordered since
  // changes the entry chosen.
  vltest::FormPage form = page("VLPopUpButton { name = \"p\"; list = words; selection = chosen; }");
  std::string sender = vltest::formIDs(form.render())[0];
  form.set("words", words({"cow", "bee", "ant"}));
  form.submit(sender, "p=0");
  EXPECT_EQ(chosen(form), "cow");
}

TEST_F(VLSelectionListTest, AValueChoosesTheEntriesWhoseValueTextMatches) {
  struct Case {
    const char* control;
    bool compatible;
    const char* body;
    const char* chosen;
  } cases[] = {
      // The first entry whose value matches, though a later one matches too.
      {"VLPopUpButton { name = \"p\"; list = people; item = person; displayString = person.name; "
       "value = person.code; selection = chosen; }",
       false, "p=b", "bee"},
      {"VLPopUpButton { name = \"p\"; list = people; item = person; value = person.code; selection = chosen; }", false,
       "p=zz", "(nil)"},
      {"VLPopUpButton { name = \"p\"; list = people; item = person; value = person.code; selection = chosen; }", false,
       "p=VLNoSelectionString", "(nil)"},
      {"VLPopUpButton { name = \"p\"; list = people; item = person; value = person.code; selection = chosen; }", false,
       "", "(nil)"},
      {"VLPopUpButton { name = \"p\"; list = people; item = person; value = person.code; selection = chosen; }", false,
       "p=x%22y", "<b>B</b>"},
      // A browser keeps the first match in list order unless multiple.
      {"VLBrowser { name = \"p\"; list = people; item = person; value = person.code; selections = chosen; }", false,
       "p=b&p=a", "(ant)"},
      {"VLBrowser { name = \"p\"; list = people; item = person; value = person.code; selections = chosen; "
       "multiple = YES; }",
       false, "p=b&p=a", "(ant,bee,bee2)"},
      {"VLBrowser { name = \"p\"; list = people; item = person; value = person.code; selections = chosen; }", false,
       "p=q", "()"},
      {"VLBrowser { name = \"p\"; list = people; item = person; value = person.code; selections = chosen; }", false,
       "", "()"},
      // 3.5 request handling matches the display strings.
      {"VLPopUpButton { name = \"p\"; list = words; selection = chosen; }", true, "p=bee", "bee"},
      {"VLPopUpButton { name = \"p\"; list = words; selection = chosen; }", true, "p=1", "(nil)"},
      {"VLBrowser { name = \"p\"; list = words; selections = chosen; multiple = YES; }", true, "p=cow&p=ant",
       "(ant,cow)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + c.body);
    vltest::FormPage form = page(c.control);
    form.page->_compatible = c.compatible;
    form.set("chosen", S("old"));
    form.submit(vltest::formIDs(form.render())[0], c.body);
    EXPECT_EQ(chosen(form), c.chosen);
  }
}

TEST_F(VLSelectionListTest, ADisabledListOrAnotherFormsSubmissionKeepsTheChoice) {
  for (const char* control : {"VLPopUpButton { name = \"p\"; list = words; selection = chosen; disabled = YES; }",
                              "VLBrowser { name = \"p\"; list = words; selections = chosen; disabled = YES; }",
                              "VLPopUpButton { name = \"p\"; list = words; selection = chosen; }",
                              "VLBrowser { name = \"p\"; list = words; selections = chosen; value = item; item = item; }"}) {
    SCOPED_TRACE(control);
    vltest::FormPage form = page(control);
    form.set("chosen", S("old"));
    std::string sender = vltest::formIDs(form.render())[0];
    bool disabled = std::string(control).find("disabled") != std::string::npos;
    form.submit(disabled ? sender : "0.7", "p=1&p=bee");
    EXPECT_EQ(chosen(form), "old");
  }
}

TEST_F(VLSelectionListTest, ABadDeclarationFailsWhenBuilt) {
  const std::string popUp =
      "VLPopUpButton: VLPopUpButton - Invalid attributes: 'list' must be present. 'Item' must not be a constant if "
      "'string' is present.  Cannot have 'string' or 'value' without 'item'.  'Selections' must not be a constant if "
      "present.";
  const std::string browser =
      "VLBrowser: VLBrowser: Invalid attributes: 'list' must be present. 'item' must not be a constant if 'value' is "
      "present.  Cannot have 'string' or 'value' without 'item'.  'selection' must not be a constant if present.";
  struct Case {
    Class cls;
    std::vector<vltest::Binding> bindings;
    std::string reason;
  } cases[] = {
      {VLPopUpButton::class_(), {}, popUp},
      {VLPopUpButton::class_(), {{"list", "l"}, {"displayString", "d"}}, popUp},
      {VLPopUpButton::class_(), {{"list", "l"}, {"value", "v"}, {"item", "=x"}}, popUp},
      {VLPopUpButton::class_(), {{"list", "l"}, {"selection", "=x"}}, popUp},
      {VLPopUpButton::class_(), {{"list", "l"}, {"selection", "l.@count"}}, popUp},
      {VLPopUpButton::class_(),
       {{"list", "l"}, {"selection", "s"}, {"selectedValue", "v"}},
       "VLPopUpButton: VLPopUpButton: Cannot have both selection and selectedValue."},
      {VLPopUpButton::class_(), {{"list", "l"}, {"item", "i"}, {"displayString", "d"}, {"selection", "s"}}, ""},
      {VLBrowser::class_(), {{"item", "i"}}, browser},
      {VLBrowser::class_(), {{"list", "l"}, {"value", "v"}}, browser},
      {VLBrowser::class_(), {{"list", "l"}, {"selections", "=x"}}, browser},
      {VLBrowser::class_(),
       {{"list", "l"}, {"selections", "s"}, {"selectedValues", "v"}},
       "VLBrowser: VLBrowser: Cannot have both selections and selectedValues."},
      {VLBrowser::class_(), {{"list", "l"}, {"selectedValues", "=1"}, {"size", "=3"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::buildFailure(c.cls, c.bindings), c.reason);
}

TEST_F(VLSelectionListTest, DescriptionsNameEveryBindingInOrder) {
  id popUp = vltest::control(VLPopUpButton::class_(), {{"list", "l"}});
  id browser = vltest::control(VLBrowser::class_(), {{"list", "l"}});
  std::string p = vltest::text(ks::rootFace(popUp)->description());
  std::string b = vltest::text(ks::rootFace(browser)->description());
  auto order = [](const std::string& text, std::vector<std::string> parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
      at = text.find(part, at);
      if (at == std::string::npos) return "missing " + part;
    }
    return std::string();
  };
  EXPECT_EQ(p.front(), '<');
  EXPECT_EQ(p.back(), '>');
  EXPECT_EQ(order(p, {" list: 0x", " item: 0x", " string: 0x", " selection: 0x", " selectedValue: 0x",
                      " noSelectionString: 0x", " escapeHTML: 0x"}),
            "")
      << p;
  EXPECT_EQ(order(b, {" list: 0x", " item: 0x", " displayString: 0x", " selections: 0x", " selectedValues: 0x",
                      " multiple: 0x", " size: 0x", " escapeHTML: 0x"}),
            "")
      << b;
  EXPECT_NE(b.back(), '>') << b;
}

}  // namespace
