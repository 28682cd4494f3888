// gw-nibc's compiler and decompiler: descriptions read back to the same
// text through an archive, description errors name their line, and the
// program's exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "platform/glasswork/GWNibCompiler.h"
#include "platform/glasswork/GWNibReading.h"
#include "platform/glasswork/GWNibText.h"
#include "platform/glasswork/KSNibContents.h"
#include "platform/glasswork/tests/nib_test_support.h"

namespace {

using gw::nibtext::Error;

// The canonical text of an archive, read as gw-nibc --decompile reads it.
std::string textOfArchive(KSData* data) {
  gw::nib::ReadingForText forText;
  auto* contents = ks::asIfInstance<KSNibContents>(KSUnarchiver::class_()->unarchiveObjectWithData(data));
  if (!contents) return "(not an interface)";
  return gw::nibtext::write(gw::nib::decompile(contents));
}

// Runs command; answers its exit status and what it wrote to stdout.
int run(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out->append(buffer, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NibCompiler, TextToArchiveToTextIsEqual) {
  for (const char* name : {"Order", "Localized", "fr.lproj/Localized", "CodeBuilt"}) {
    SCOPED_TRACE(name);
    ks::AutoreleasePool pool;
    std::string text = gwtest::nibText(name);
    ASSERT_FALSE(text.empty());
    KSNibContents* contents = nullptr;
    try {
      contents = gw::nib::compile(gw::nibtext::parse(text));
    } catch (const Error& e) {
      FAIL() << e.line << ": " << e.message;
    }
    EXPECT_EQ(textOfArchive(KSArchiver::class_()->archivedDataWithRootObject(contents)), text);
  }
  // The file compiled while the tree was built, through the program.
  std::string out;
  EXPECT_EQ(run(std::string(GW_NIBC_PROGRAM) + " --decompile " + GW_NIB_BUNDLE + "/Resources/Order.nib", &out), 0);
  EXPECT_EQ(out, gwtest::nibText("Order"));
}

TEST(NibCompiler, DescriptionErrorsNameTheLineAndTheCause) {
  struct Case {
    const char* name;
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"unknown key", "{ objects = (\n  { class = KSButton;\n    titel = OK; }\n); }", 3, "unknown key titel for KSButton"},
      {"bad rectangle", "{ objects = (\n  { class = KSView;\n\n frame = \"{{0, 0}, {10}}\"; }\n); }", 4,
       "bad rectangle \"{{0, 0}, {10}}\""},
      {"negative size", "{ objects = ({ class = KSView; frame = \"{{0, 0}, {-1, 5}}\"; }); }", 1, "bad rectangle"},
      {"unknown class", "{\n objects = ({ class = KSNoSuchView; }); }", 2, "unknown class KSNoSuchView"},
      {"name twice", "{ objects = (\n { class = KSView; name = a; },\n { class = KSView; name = a; }); }", 3,
       "name a given twice"},
      {"bad boolean", "{ objects = ({ class = KSButton;\n bordered = maybe; }); }", 2, "bad boolean \"maybe\""},
      {"bad number", "{ objects = ({ class = KSButton;\n tag = 1x; }); }", 2, "bad number \"1x\" for tag"},
      {"bad colour", "{ objects = ({ class = KSTextField;\n textColor = blue; }); }", 2, "bad colour \"blue\""},
      {"unknown font", "{ objects = ({ class = KSTextField;\n font = \"Nope 12\"; }); }", 2, "unknown font"},
      {"outlet the source lacks",
       "{ objects = ({ class = KSButton; name = b; });\n outlets = ({ source = b;\n label = nothing; destination = b; }); }",
       3, "no outlet nothing of KSButton"},
      {"connection to nothing", "{ objects = ();\n actions = ({ source = KSOwner; label = \"go:\";\n destination = x; }); }",
       3, "destination x names no object"},
      {"children of a cell", "{ objects = ({ class = KSButtonCell;\n children = (); }); }", 2, "holds no children"},
      {"rows of unequal length",
       "{ objects = ({ class = KSMatrix; cells = (\n ({ class = KSButtonCell; }),\n ()); }); }", 3, "same length"},
      {"unterminated string", "{ objects = (\n { class = \"KSView; }); }", 2, "unterminated string"},
      {"missing semicolon", "{ objects = ()\n outlets = (); }", 2, "expected ';'"},
      {"a kit refusal", "{ objects = ({ class = KSBox;\n titlePosition = 9; }); }", 2, "titlePosition: "},
      {"unknown top-level key", "{ objects = ();\n widgets = (); }", 2, "unknown key widgets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;
    try {
      gw::nib::compile(gw::nibtext::parse(c.text));
      ADD_FAILURE() << "compiled";
    } catch (const Error& e) {
      EXPECT_EQ(e.line, c.line) << e.message;
      EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
    }
  }
}

TEST(NibCompiler, TheProgramReportsFileAndLineAndExitsByOutcome) {
  std::string dir = ::testing::TempDir();
  std::string bad = dir + "/Bad.nibtext", good = dir + "/Good.nibtext", nib = dir + "/Good.nib";
  std::ofstream(bad) << "{ objects = (\n { class = KSView; frame = \"{{0, 0}}\"; }); }\n";
  std::ofstream(good) << gwtest::nibText("Localized");
  std::string program = GW_NIBC_PROGRAM, out;
  EXPECT_EQ(run(program + " " + bad + " -o " + dir + "/Bad.nib 2>&1", &out), 1);
  EXPECT_NE(out.find(bad + ":2: bad rectangle"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(run(program + " " + good + " -o " + nib, &out), 0);
  EXPECT_EQ(run(program + " --decompile " + nib, &out), 0);
  EXPECT_EQ(out, gwtest::nibText("Localized"));
  out.clear();
  EXPECT_EQ(run(program + " --decompile " + bad + " 2>&1", &out), 1) << "a text is not an archive";
  EXPECT_EQ(run(program + " 2>/dev/null", &out), 2);
  EXPECT_EQ(run(program + " " + good + " 2>/dev/null", &out), 2) << "no output named";
}

}  // namespace
