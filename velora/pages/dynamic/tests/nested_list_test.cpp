// Nested lists: the lists and links a tree renders (ordered or not, the
// link text escaped whichever binding gives it unless escapeHTML is
// false, raw prefix and suffix), the element IDs of the entries, and the
// clicks that select an entry and those that select nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLNestedList.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;

// A node named name with these children (none: a leaf).
KSDictionary* node(const char* name, std::initializer_list<id> children = {}) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  made->setObject_forKey(S(name), S("name"));
  if (children.size()) made->setObject_forKey(vltest::arrayOf(children), S("children"));
  return made;
}

// The HTML with each action URL's text before the element ID dropped:
// "<a href=\"0.0.1\">".
std::string hrefsCutToElementIDs(std::string html) {
  for (size_t at = html.find("href=\""); at != std::string::npos; at = html.find("href=\"", at)) {
    at += 6;
    size_t end = html.find('"', at);
    std::string url = html.substr(at, end - at);
    std::string last = url.substr(url.rfind('/') + 1);  // "<context>.<element ID>"
    html.replace(at, end - at, last.substr(last.find('.') + 1));
  }
  return html;
}

class VLNestedListTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;

  // A page of the one list L declared with these bindings over the tree
  // (a, b (c), "<i>&") under "tree".
  static vltest::FormPage page(const std::string& bindings, const char* list = "tree") {
    std::string declarations = "L: VLNestedList { list = " + std::string(list) +
                               "; item = node; sublist = node.children; " + bindings + " };\n";
    vltest::FormPage made("<velorid name=L/>", declarations.c_str(), {{"show", "shown"}});
    made.set("tree", vltest::arrayOf({node("a"), node("b", {node("c")}), node("\"'<i>&")}));
    made.set("empty", KSArray::class_()->array());
    return made;
  }
};

TEST_F(VLNestedListTest, RendersEachLevelAsAListOfLinks) {
  struct Case {
    const char* bindings;
    const char* html;
  } cases[] = {
      {"displayString = node.name;",
       "<ul><li><a href=\"0.0.0\">a</a>\n<li><a href=\"0.0.1\">b</a>\n<ul><li><a href=\"0.0.1.0\">c</a>\n</ul>"
       "<li><a href=\"0.0.2\">&quot;'&lt;i&gt;&amp;</a>\n</ul>"},
      // Text from "value" is escaped by default as well; escapeHTML NO
      // writes markup, from either binding.
      {"value = node.name;",
       "<ul><li><a href=\"0.0.0\">a</a>\n<li><a href=\"0.0.1\">b</a>\n<ul><li><a href=\"0.0.1.0\">c</a>\n</ul>"
       "<li><a href=\"0.0.2\">&quot;'&lt;i&gt;&amp;</a>\n</ul>"},
      {"value = node.name; escapeHTML = NO;",
       "<ul><li><a href=\"0.0.0\">a</a>\n<li><a href=\"0.0.1\">b</a>\n<ul><li><a href=\"0.0.1.0\">c</a>\n</ul>"
       "<li><a href=\"0.0.2\">\"'<i>&</a>\n</ul>"},
      // Any value of isOrdered orders every level, a false one too.
      {"displayString = node.name; isOrdered = 0;",
       "<ol><li><a href=\"0.0.0\">a</a>\n<li><a href=\"0.0.1\">b</a>\n<ol><li><a href=\"0.0.1.0\">c</a>\n</ol>"
       "<li><a href=\"0.0.2\">&quot;'&lt;i&gt;&amp;</a>\n</ol>"},
      // Prefix and suffix are markup around each item; level and index are
      // the entry's as it renders.
      {"displayString = node.name; level = depth; index = at; prefix = depth; suffix = at;",
       "<ul>0<li><a href=\"0.0.0\">a</a>0\n0<li><a href=\"0.0.1\">b</a>1\n<ul>1<li><a href=\"0.0.1.0\">c</a>0\n</ul>"
       "0<li><a href=\"0.0.2\">&quot;'&lt;i&gt;&amp;</a>2\n</ul>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bindings);
    EXPECT_EQ(hrefsCutToElementIDs(page(c.bindings).render()), c.html);
  }
  EXPECT_EQ(page("displayString = node.name;", "empty").render(), "<ul></ul>");
  EXPECT_EQ(page("displayString = node.name;", "unbound").render(), "<ul></ul>");
}

TEST_F(VLNestedListTest, AClickSelectsTheEntryItsIndexPathNames) {
  struct Case {
    const char* sender;
    const char* answer;     // the action's result: "nil", "page" or its text
    const char* selection;  // the entry chosen, "(nil)" for none
    const char* item;       // "item" after the click
  } cases[] = {
      {"0.0.0", "shown", "a", "(nil)"},
      // Going down to c sets item to b, its parent, on the way.
      {"0.0.1.0", "shown", "c", "b"},
      {"0.0.1", "shown", "b", "(nil)"},
      // Another element's ID that only begins with this one's digits.
      {"0.01.0", "nil", "(nil)", "(nil)"},
      {"0.0", "nil", "(nil)", "(nil)"},
      {"0.0.", "nil", "(nil)", "(nil)"},
      // Paths that leave the tree or are no decimal index name nothing.
      {"0.0.5", "nil", "(nil)", "(nil)"},
      {"0.0.-1", "nil", "(nil)", "(nil)"},
      {"0.0.x", "nil", "(nil)", "(nil)"},
      {"0.0.1x", "nil", "(nil)", "(nil)"},
      {"0.0.1.1", "nil", "(nil)", "b"},
      {"0.0.0.0", "nil", "(nil)", "a"},
      {"0.0.99999999999", "nil", "(nil)", "(nil)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    vltest::FormPage list = page("displayString = node.name; selection = chosen; action = show;");
    EXPECT_EQ(list.submit(c.sender, ""), c.answer);
    EXPECT_EQ(vltest::entryNames(list.page->_values->objectForKey(S("chosen"))), c.selection);
    EXPECT_EQ(vltest::entryNames(list.page->_values->objectForKey(S("node"))), c.item);
  }
  // Without an action, the page shows again.
  vltest::FormPage quiet = page("displayString = node.name; selection = chosen;");
  EXPECT_EQ(quiet.submit("0.0.2", ""), "page");
  EXPECT_EQ(vltest::entryNames(quiet.page->_values->objectForKey(S("chosen"))), "\"'<i>&");
}

}  // namespace
