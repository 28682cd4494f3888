// Client-side scripts: the SCRIPT element each source writes (a string, a
// resource file, a URL), the fixed languages, the comment frame, escaped
// attributes, and the declarations and values they refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLClientSideScript.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// Finds the resource files named in its values under "file:<name>".
struct VLScriptTestPage : VLFormTestPage {
  KS_CLASS_FACE(VLScriptTestPage)
};

namespace {

using vltest::S;

KSString* pathForResource(VLScriptTestPage* self, SEL, KSString* name, KSString*) {
  return ks::as<KSString>(self->_values->objectForKey(ks::format("file:%@", name)));
}

}  // namespace

KS_CLASS_DEFINITION(VLScriptTestPage, VLFormTestPage);
KS_REGISTER_CLASS(VLScriptTestPage, {ks::method<pathForResource>("pathForResourceNamed:ofType:")}, {});

namespace {

class VLClientSideScriptTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  std::string scriptFile = ::testing::TempDir() + "velora_script_test.js";

  void SetUp() override { std::ofstream(scriptFile) << "document.write(\"from a file\");"; }
  void TearDown() override { std::remove(scriptFile.c_str()); }

  // The page of one element S declared as given.
  std::string render(const std::string& declaration) {
    std::string declarations = "S: " + declaration + ";\n";
    vltest::FormPage page("<velorid name=S/>", declarations.c_str(),
                          {{"script", "document.write(\"hi\");"},
                           {"hostile", "a\"'<>&"},
                           {"spaced", "Java Script"},
                           {"fileName", "greeting.js"},
                           {"file:greeting.js", scriptFile.c_str()},
                           {"file:missing.js", "/nonexistent/velora/missing.js"}},
                          VLScriptTestPage::class_());
    page.page->_resources = KSMutableDictionary::class_()->alloc()->init();
    page.page->_resources->setObject_forKey(S("/res/lib.js"), S("lib.js"));
    return page.render();
  }
};

TEST_F(VLClientSideScriptTest, WritesTheScriptOfItsOneSource) {
  struct Case {
    const char* declaration;
    const char* html;
  } cases[] = {
      {"VLJavaScript { scriptString = script; }",
       "<SCRIPT language=\"JavaScript\">\ndocument.write(\"hi\");\n</SCRIPT>"},
      // The subclasses' language wins over a declared one.
      {"VLVBScript { scriptString = script; language = \"JavaScript\"; }",
       "<SCRIPT language=\"VBSCRIPT\">\ndocument.write(\"hi\");\n</SCRIPT>"},
      // Any value of hideInComment frames the script, a false one too.
      {"VLJavaScript { scriptString = script; hideInComment = 0; }",
       "<SCRIPT language=\"JavaScript\">\n<!-- Dynamic client side script from Velora\ndocument.write(\"hi\");\n"
       "//-->\n</SCRIPT>"},
      {"VLJavaScript { scriptString = script; hideInComment = unbound; }",
       "<SCRIPT language=\"JavaScript\">\ndocument.write(\"hi\");\n</SCRIPT>"},
      // The keys of the sources are found as written or in lower case.
      {"VLJavaScript { scriptfile = fileName; }", "<SCRIPT language=\"JavaScript\">\ndocument.write(\"from a file\");\n</SCRIPT>"},
      // A source file of the component, an unknown relative one beside
      // its base URL, an absolute URL and a fragment as they are.
      {"VLJavaScript { scriptSource = \"lib.js\"; }", "<SCRIPT language=\"JavaScript\" src=\"/res/lib.js\">\n</SCRIPT>"},
      {"VLJavaScript { scriptSource = \"other.js\"; }",
       "<SCRIPT language=\"JavaScript\" src=\"/base/other.js\">\n</SCRIPT>"},
      {"VLJavaScript { scriptSource = \"http://cdn.example/x.js\"; }",
       "<SCRIPT language=\"JavaScript\" src=\"http://cdn.example/x.js\">\n</SCRIPT>"},
      {"VLJavaScript { scriptSource = \"/abs/x.js\"; }", "<SCRIPT language=\"JavaScript\" src=\"/abs/x.js\">\n</SCRIPT>"},
      // Every outside value in the tag is escaped inside double quotes: the
      // language, the source and the other attributes; a nil one is left out.
      {"VLClientSideScript { scriptString = script; language = spaced; }",
       "<SCRIPT language=\"Java Script\">\ndocument.write(\"hi\");\n</SCRIPT>"},
      {"VLClientSideScript { scriptString = script; language = hostile; }",
       "<SCRIPT language=\"a&quot;&#39;&lt;&gt;&amp;\">\ndocument.write(\"hi\");\n</SCRIPT>"},
      {"VLJavaScript { scriptSource = hostile; }",
       "<SCRIPT language=\"JavaScript\" src=\"/base/a&quot;&#39;&lt;&gt;&amp;\">\n</SCRIPT>"},
      {"VLJavaScript { scriptString = script; charset = hostile; defer = unbound; }",
       "<SCRIPT language=\"JavaScript\" charset=\"a&quot;&#39;&lt;&gt;&amp;\">\ndocument.write(\"hi\");\n</SCRIPT>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    EXPECT_EQ(render(c.declaration), c.html);
  }
}

TEST_F(VLClientSideScriptTest, RefusesDeclarationsAndValuesItCannotWrite) {
  const char* combination = "Only one of 'scriptFile' or 'scriptString' or 'scriptSource' attributes can be specified.";
  struct Case {
    const char* declaration;
    const char* reason;  // found in the raised reason
  } cases[] = {
      {"VLJavaScript { hideInComment = 1; }", combination},
      {"VLJavaScript { scriptString = script; scriptFile = fileName; }", combination},
      {"VLJavaScript { scriptString = script; scriptSource = \"a.js\"; }", combination},
      {"VLJavaScript { scriptFile = fileName; scriptSource = \"a.js\"; }", combination},
      {"VLJavaScript { scriptString = script; scriptFile = fileName; scriptSource = \"a.js\"; }", combination},
      {"VLClientSideScript { scriptString = script; }", "'language' attribute must be specified!"},
      // At rendering: a file found nowhere, one that cannot be read, no text.
      {"VLJavaScript { scriptFile = \"nowhere.js\"; }", "VLClientSideScript: cannot find script file 'nowhere.js'"},
      {"VLJavaScript { scriptFile = \"missing.js\"; }", "VLClientSideScript: script string is nil"},
      {"VLJavaScript { scriptString = unbound; }", "VLClientSideScript: script string is nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    std::string reason = vltest::raisedReason([&] { render(c.declaration); });
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

}  // namespace
