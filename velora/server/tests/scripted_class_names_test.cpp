// Scripted classes found by name: VLTestApplication with a copy of the
// wrapper VLScriptedApplication.vla as its main bundle, whose page Tally
// is a template with the script Tally.vls. While the application resolves
// scripted class names, KSClassFromString finds the component's class;
// turning it off puts the earlier hook back.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::kPrefix;

class VLScriptedClassNames : public vltest::TestApplicationProcess {
 protected:
  std::string get(const std::string& path) {
    std::vector<std::string> args = {vltest::kCurl, "-s", "-S", "--max-time", "15", "--noproxy", "*", "--path-as-is",
                                     "http://127.0.0.1:" + std::to_string(port) + path};
    int status = 0;
    std::string out = vltest::runProgram(args, directory + "/curl" + std::to_string(curls++), nullptr, 20000, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
};

TEST_F(VLScriptedClassNames, KSClassFromStringFindsAScriptedComponentsClassOnlyWhileResolving) {
  std::string wrapper = directory + "/VLScriptedApplication.vla";
  std::filesystem::copy(std::string(TARVO_SOURCE_DIR) + "/velora/server/tests/data/apps/VLScriptedApplication.vla",
                        wrapper, std::filesystem::copy_options::recursive);
  launch({{"VL_TEST_WRAPPER", wrapper.c_str()}}, {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe"});
  // The name a scripted component's class is asked for by says where it lies in the wrapper.
  auto ask = [&](const std::string& name) {
    std::string escaped;
    for (char ch : name) {
      if (isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '_') escaped += ch;
      else {
        char hex[4];
        snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(ch));
        escaped += hex;
      }
    }
    return get(kPrefix + "/classfromname/x?name=" + escaped);
  };
  struct Case {
    std::string name;
    std::string answer;
  } cases[] = {
      {"VLScriptedClass(" + wrapper + "/Tally.vl)", "before=(nil) with=Tally hook restored\n"},
      {"VLScriptedClass(" + wrapper + "/NoSuchPage.vl)", "before=(nil) with=(nil) hook restored\n"},
      {"NoSuchClass", "before=(nil) with=(nil) hook restored\n"},
  };
  for (const Case& c : cases) {
    std::string got = ask(c.name);
    EXPECT_EQ(got.substr(0, c.answer.size()), c.answer) << c.name << ": " << got;
    EXPECT_NE(got.find(" hook restored\n"), std::string::npos) << got;
  }
}

}  // namespace
