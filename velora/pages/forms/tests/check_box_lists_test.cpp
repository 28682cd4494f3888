// Check-box and radio-button lists: the inputs they write (escaped names
// and display strings), what a submission chooses by index and by value
// (a forged index chooses nothing), and the declarations they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "velora/pages/forms/VLCheckBoxList.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::entryNames;
using vltest::person;
using vltest::S;

constexpr const char kCheckBoxListFormHTML[] = "<velorid name=F><velorid name=L/></velorid>";

class VLCheckBoxListTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;

  // A form around the one list L, over a page whose "people" are ant (a),
  // "<b>B</b>" (b) and a second ant (a) named ant2.
  static vltest::FormPage page(const std::string& control) {
    std::string declarations = "F: VLForm {};\nL: " + control + ";\n";
    vltest::FormPage form(kCheckBoxListFormHTML, declarations.c_str(), {{"text", "abc"}});
    form.set("people", vltest::arrayOf({person("ant", "a"), person("<b>B</b>", "b"), person("ant2", "a")}));
    form.set("empty", KSArray::class_()->array());
    return form;
  }

  // What the page writes inside its form.
  static std::string inputs(const std::string& html) {
    size_t start = html.find('>', html.find("<FORM")) + 1, end = html.find("</FORM>");
    return html.substr(start, end - start);
  }
};

TEST_F(VLCheckBoxListTest, WritesOneInputPerEntryWithItsDisplayString) {
  struct Case {
    const char* control;
    int chosen;  // the index of the person put under "chosen", or -1
    const char* html;
  } cases[] = {
      // A display string: escaped, and the inputs carry their indexes.
      {"VLCheckBoxList { name = \"g\"; list = people; item = person; displayString = person.name; "
       "selections = chosen; }",
       1,
       "<INPUT NAME=\"g\" TYPE=checkbox VALUE=\"0\">ant<INPUT NAME=\"g\" TYPE=checkbox VALUE=\"1\" CHECKED>"
       "&lt;b&gt;B&lt;/b&gt;<INPUT NAME=\"g\" TYPE=checkbox VALUE=\"2\">ant2"},
      // A value stands in for the display string and is the VALUE too;
      // escaped by default as well.
      {"VLCheckBoxList { name = \"g\"; list = people; item = person; value = person.name; }", -1,
       "<INPUT NAME=\"g\" TYPE=checkbox VALUE=\"ant\">ant<INPUT NAME=\"g\" TYPE=checkbox "
       "VALUE=\"&lt;b&gt;B&lt;/b&gt;\">&lt;b&gt;B&lt;/b&gt;<INPUT NAME=\"g\" TYPE=checkbox VALUE=\"ant2\">ant2"},
      {"VLCheckBoxList { name = \"g\"; list = people; item = person; value = person.name; escapeHTML = NO; }", -1,
       "<INPUT NAME=\"g\" TYPE=checkbox VALUE=\"ant\">ant<INPUT NAME=\"g\" TYPE=checkbox "
       "VALUE=\"&lt;b&gt;B&lt;/b&gt;\"><b>B</b><INPUT NAME=\"g\" TYPE=checkbox VALUE=\"ant2\">ant2"},
      // Radio buttons, display string and value apart.
      {"VLRadioButtonList { name = \"g\"; list = people; item = person; displayString = person.name; "
       "value = person.code; selection = chosen; }",
       2,
       "<INPUT NAME=\"g\" TYPE=radio VALUE=\"a\">ant<INPUT NAME=\"g\" TYPE=radio VALUE=\"b\">&lt;b&gt;B&lt;/b&gt;"
       "<INPUT NAME=\"g\" TYPE=radio VALUE=\"a\" CHECKED>ant2"},
      // Prefix and suffix are markup; a prefix that reads item sees the
      // entry of the turn before, index the turn's own position.
      {"VLRadioButtonList { name = \"g\"; list = people; item = person; displayString = person.name; "
       "prefix = person.code; suffix = \"<BR>\"; }",
       -1,
       "<INPUT NAME=\"g\" TYPE=radio VALUE=\"0\">ant<BR><INPUT NAME=\"g\" TYPE=radio VALUE=\"1\">a&lt;b&gt;B&lt;/b&gt;"
       "<BR><INPUT NAME=\"g\" TYPE=radio VALUE=\"2\">bant2<BR>"},
      {"VLCheckBoxList { name = \"g\"; list = people; item = person; displayString = person.name; index = at; "
       "prefix = at; }",
       -1,
       "<INPUT NAME=\"g\" TYPE=checkbox VALUE=\"0\">0ant<INPUT NAME=\"g\" TYPE=checkbox VALUE=\"1\">1&lt;b&gt;B&lt;/b&gt;"
       "<INPUT NAME=\"g\" TYPE=checkbox VALUE=\"2\">2ant2"},
      // The field name is escaped as every bound value is.
      {"VLCheckBoxList { name = quote; list = people; item = person; displayString = person.code; }", -1,
       "<INPUT NAME=\"a&quot;&gt;b\" TYPE=checkbox VALUE=\"0\">a<INPUT NAME=\"a&quot;&gt;b\" TYPE=checkbox "
       "VALUE=\"1\">b<INPUT NAME=\"a&quot;&gt;b\" TYPE=checkbox VALUE=\"2\">a"},
      // Nothing at all for an empty list or one that is no array.
      {"VLCheckBoxList { name = \"g\"; list = empty; }", -1, ""},
      {"VLRadioButtonList { name = \"g\"; list = text; }", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    vltest::FormPage form = page(c.control);
    form.set("quote", S("a\">b"));
    if (c.chosen >= 0) {
      id entry = ks::as<KSArray>(form.page->_values->objectForKey(S("people")))->objectAtIndex(c.chosen);
      // The check-box list takes one chosen entry as a one-entry array.
      form.set("chosen", entry);
    }
    vltest::LogCapture log;
    EXPECT_EQ(inputs(form.render()), c.html);
    EXPECT_EQ(log.captured.size(), std::string(c.control).find("list = text") != std::string::npos ? 1u : 0u);
    EXPECT_EQ(inputs(form.render("?VLRemoteInvocationPost=1")), "");
  }
  vltest::LogCapture log;
  page("VLRadioButtonList { name = \"g\"; list = text; }").render();
  EXPECT_EQ(log.captured, std::vector<std::string>{"VLRadioButtonList:'list' is not an array!"});
}

TEST_F(VLCheckBoxListTest, AnIndexChoosesTheEntryAtItsPlaceAndAnythingElseChoosesNothing) {
  struct Case {
    const char* body;
    const char* boxes;   // the check-box list's selections
    const char* radios;  // the radio-button list's selection
  } cases[] = {
      {"g=1", "(<b>B</b>)", "<b>B</b>"},
      {"g=2&g=0", "(ant2,ant)", "ant2"},
      {"", "()", "(nil)"},  // every box unticked: an empty array, no radio chosen: nil
      {"g=7", "()", "(nil)"},
      {"g=x", "()", "(nil)"},
      {"g=-1", "()", "(nil)"},
      {"g=", "()", "(nil)"},
      {"g=7&g=x&g=1&g=-1&g=&g=0", "(<b>B</b>,ant)", "(nil)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    for (const char* control :
         {"VLCheckBoxList { name = \"g\"; list = people; item = person; displayString = person.name; "
          "selections = chosen; }",
          "VLRadioButtonList { name = \"g\"; list = people; item = person; displayString = person.name; "
          "selection = chosen; }"}) {
      vltest::FormPage form = page(control);
      form.set("chosen", S("old"));
      EXPECT_EQ(form.submit(vltest::formIDs(form.render())[0], c.body), "page");
      EXPECT_EQ(entryNames(form.page->_values->objectForKey(S("chosen"))), control[2] == 'C' ? c.boxes : c.radios)
          << control;
    }
  }
}

TEST_F(VLCheckBoxListTest, AValueChoosesTheEntriesWhoseValueTextMatches) {
  struct Case {
    const char* control;
    bool compatible;
    const char* body;
    const char* chosen;
  } cases[] = {
      // Check boxes take every entry whose value is among those sent...
      {"VLCheckBoxList { name = \"g\"; list = people; item = person; value = person.code; selections = chosen; }",
       false, "g=a", "(ant,ant2)"},
      {"VLCheckBoxList { name = \"g\"; list = people; item = person; value = person.code; selections = chosen; }",
       false, "g=b&g=q", "(<b>B</b>)"},
      {"VLCheckBoxList { name = \"g\"; list = people; item = person; value = person.code; selections = chosen; }",
       false, "", "()"},
      // ...a radio button list the first.
      {"VLRadioButtonList { name = \"g\"; list = people; item = person; value = person.code; selection = chosen; }",
       false, "g=a", "ant"},
      {"VLRadioButtonList { name = \"g\"; list = people; item = person; value = person.code; selection = chosen; }",
       false, "g=q", "(nil)"},
      {"VLRadioButtonList { name = \"g\"; list = people; item = person; value = person.code; selection = chosen; }",
       false, "", "(nil)"},
      // 3.5 request handling without a value matches the entries' own texts.
      {"VLRadioButtonList { name = \"g\"; list = words; selection = chosen; }", true, "g=bee", "bee"},
      {"VLCheckBoxList { name = \"g\"; list = words; selections = chosen; }", true, "g=bee&g=ant", "(ant,bee)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + c.body);
    vltest::FormPage form = page(c.control);
    form.set("words", vltest::arrayOf({S("ant"), S("bee")}));
    form.page->_compatible = c.compatible;
    form.set("chosen", S("old"));
    form.submit(vltest::formIDs(form.render())[0], c.body);
    EXPECT_EQ(entryNames(form.page->_values->objectForKey(S("chosen"))), c.chosen);
  }
  // A disabled list or another form's submission keeps the choice.
  for (const char* control : {"VLCheckBoxList { name = \"g\"; list = people; selections = chosen; disabled = YES; }",
                              "VLRadioButtonList { name = \"g\"; list = people; selection = chosen; }"}) {
    vltest::FormPage form = page(control);
    form.set("chosen", S("old"));
    std::string sender = vltest::formIDs(form.render())[0];
    form.submit(std::string(control).find("disabled") != std::string::npos ? sender : "0.7", "g=1");
    EXPECT_EQ(entryNames(form.page->_values->objectForKey(S("chosen"))), "old") << control;
  }
}

TEST_F(VLCheckBoxListTest, ABadDeclarationFailsWhenBuilt) {
  const std::string boxes =
      "VLCheckBoxList: VLCheckBoxList: Invalid attributes: 'list' must be present. 'item' must not be a constant if "
      "'displayString' is present. 'selections' must not be a constant if present.";
  const std::string radios =
      "VLRadioButtonList: VLRadioButtonList - Invalid attributes: 'list' must be present. 'Item' must not be a "
      "constant if 'value' is present. 'Selections' must not be a constant if present.";
  struct Case {
    Class cls;
    std::vector<vltest::Binding> bindings;
    std::string reason;
  } cases[] = {
      {VLCheckBoxList::class_(), {}, boxes},
      {VLCheckBoxList::class_(), {{"list", "l"}, {"displayString", "d"}}, boxes},
      {VLCheckBoxList::class_(), {{"list", "l"}, {"value", "v"}, {"item", "=x"}}, boxes},
      {VLCheckBoxList::class_(), {{"list", "l"}, {"selections", "=x"}}, boxes},
      {VLCheckBoxList::class_(), {{"list", "l"}, {"selections", "s"}, {"prefix", "=<BR>"}}, ""},
      {VLRadioButtonList::class_(), {{"item", "i"}}, radios},
      {VLRadioButtonList::class_(), {{"list", "l"}, {"value", "v"}}, radios},
      {VLRadioButtonList::class_(), {{"list", "l"}, {"selection", "l.@count"}}, radios},
      // Only a value needs an item for the radio buttons.
      {VLRadioButtonList::class_(), {{"list", "l"}, {"displayString", "d"}, {"selection", "s"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::buildFailure(c.cls, c.bindings), c.reason);
}

}  // namespace
