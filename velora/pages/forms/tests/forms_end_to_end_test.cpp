// Forms end to end: VLTestApplication's template page Forms on 127.0.0.1,
// filled in and posted with curl as a browser posts it, shows the values
// its controls set; its direct-action form's buttons reach their actions
// through the hidden "VLSubmitAction" fields.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::attribute;
using vltest::tags;

using vltest::kPrefix;

class VLFormsEndToEnd : public vltest::TestWrapperPages {
 protected:
  // The body curl gets for path, posting body when it is not empty.
  std::string fetch(const std::string& path, const std::string& body = "") {
    return curl(path, body.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--data-binary", body});
  }
};

TEST_F(VLFormsEndToEnd, APostedFormSetsEveryControlsValueAndDirectActionButtonsReachTheirActions) {
  std::string page = fetch(kPrefix + "/vc/Forms.vl");
  std::vector<std::string> forms = tags(page, "<FORM");
  ASSERT_EQ(forms.size(), 2u) << page << vltest::fileText(directory + "/app.out");
  EXPECT_NE(page.find("<INPUT type=hidden value=\"t0\" name=\"token\">"), std::string::npos) << page;
  // What the browser sends for the first form: its fields as filled in,
  // the ticked boxes and the chosen radio button with their values, and
  // the pressed button.
  std::map<std::string, std::string> fields;  // by the control's own name binding, or its type
  for (const std::string& tag : tags(page, "<INPUT")) {
    std::string name = attribute(tag, "name"), type = tag.substr(tag.find("type=") + 5);
    type = type.substr(0, type.find_first_of(" >"));
    if (type == "checkbox" && name == "gift") fields["gift"] = name + "=" + attribute(tag, "value");
    if (type == "text") fields["text"] = name;
  }
  ASSERT_EQ(fields.size(), 2u) << page;
  std::string body = fields["text"] + "=Ann+%26+Co%22&notes=line+1%0D%0Aline+2&token=t0&secret=pw%3C&" +
                     fields["gift"] + "&size=L&color=red&color=blue&save=Save";
  std::string shown = fetch(attribute(forms[0], "action"), body);
  EXPECT_NE(shown.find("<p>saved=1 name=Ann &amp; Co&quot; notes=line 1\nline 2 token=t0 secret=pw&lt; gift=1 "
                       "size=L color=blue</p>"),
            std::string::npos)
      << shown;
  // Shown again: the text escaped in its attribute, the area's text, the
  // choices on, the password not at all.
  for (const char* part : {"value=\"Ann &amp; Co&quot;\"", ">line 1\nline 2</TEXTAREA>", "value=\"L\" name=\"size\" checked>",
                           "value=\"blue\" name=\"color\" checked>", "<INPUT type=password name=\"secret\">"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
  // Unticked and unchosen this time: the box goes off, the radio group keeps its choice.
  std::string again = fetch(attribute(tags(shown, "<FORM")[0], "action"),
                            fields["text"] + "=Bo&notes=&token=t0&secret=&save=Save");
  EXPECT_NE(again.find("<p>saved=2 name=Bo notes= token=t0 secret= gift=0 size=L color=blue</p>"), std::string::npos)
      << again;

  // The direct-action form: every button's path comes back in a hidden
  // field; only the pressed one's name, so the handler picks that one.
  std::string direct = attribute(forms[1], "action");
  EXPECT_NE(direct.find("/wa/plain"), std::string::npos) << direct;
  struct Case {
    const char* pressed;
    const char* answer;
  } cases[] = {{"&first=submit", "first"}, {"&second=submit", "second"}, {"", "plain"}};
  for (const Case& c : cases)
    EXPECT_EQ(fetch(direct, std::string("VLSubmitAction=first&VLSubmitAction=second") + c.pressed), c.answer)
        << c.pressed;
  for (const char* part : {"name=\"first\"><input type=hidden name=VLSubmitAction value=\"first\">",
                           "name=\"second\"><input type=hidden name=VLSubmitAction value=\"second\">"})
    EXPECT_NE(page.find(part), std::string::npos) << part << " in " << page;
}

// A form posted by POST takes values and acts only from a POST: the same
// fields in a GET naming it (a link, or another site's form sent with the
// browser's cookie) answer the page and change nothing.
TEST_F(VLFormsEndToEnd, AGetNamingAPostFormTakesNoValuesAndRunsNoAction) {
  std::string page = fetch(kPrefix + "/vc/Forms.vl");
  std::vector<std::string> forms = tags(page, "<FORM");
  ASSERT_EQ(forms.size(), 2u) << page;
  EXPECT_EQ(forms[0].rfind("<FORM method=post ", 0), 0u) << forms[0];
  std::string text;
  for (const std::string& tag : tags(page, "<INPUT"))
    if (tag.find("type=text") != std::string::npos) text = attribute(tag, "name");
  ASSERT_FALSE(text.empty()) << page;
  std::string fields = text + "=Mallory&token=t0&size=S&save=Save";
  std::string got = fetch(attribute(forms[0], "action") + "?" + fields);
  EXPECT_NE(got.find("<p>saved=0 name= notes= token=t0 secret= gift=0 size= color=</p>"), std::string::npos) << got;
  std::string posted = fetch(attribute(tags(got, "<FORM")[0], "action"), fields);
  EXPECT_NE(posted.find("<p>saved=1 name=Mallory "), std::string::npos) << posted;
}

}  // namespace
