// gw-nibc, the build-time compiler of interface descriptions:
//
//   gw-nibc <description> -o <Name.nib>      compile
//   gw-nibc --decompile <Name.nib> [-o <file>]  write the description back
//   --load <library> (repeatable) loads a library first, as "libraries" does
//
// Exit 0 when written, 1 for a description or archive error (reported as
// "<file>:<line>: <message>"), 2 for bad arguments. It measures and draws
// nothing, so it starts no pango thread.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWNibCompiler.h"
#include "platform/glasswork/GWNibReading.h"
#include "platform/glasswork/GWNibText.h"
#include "platform/glasswork/KSNibContents.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: gw-nibc [--load <library>]... <description> -o <file.nib>\n"
                       "       gw-nibc [--load <library>]... --decompile <file.nib> [-o <file>]\n");
  return 2;
}

bool readFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

int compile(const std::string& input, const std::string& output) {
  std::string text;
  if (!readFile(input, &text)) {
    std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
    return 1;
  }
  try {
    gw::nibtext::Node description = gw::nibtext::parse(text);
    for (const std::string& library : gw::nib::librariesOf(description)) {
      std::string why = gw::nib::loadLibrary(library);
      if (!why.empty()) throw gw::nibtext::Error{description.find("libraries")->line, "library " + library + ": " + why};
    }
    KSNibContents* contents = gw::nib::compile(description);
    if (!contents->writeToFile(KSString::class_()->stringWithCString(output.c_str()))) {
      std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
      return 1;
    }
  } catch (const gw::nibtext::Error& e) {
    std::fprintf(stderr, "%s:%d: %s\n", input.c_str(), e.line, e.message.c_str());
    return 1;
  }
  return 0;
}

int decompile(const std::string& input, const std::string& output) {
  KSData* data = KSData::class_()->dataWithContentsOfFile(KSString::class_()->stringWithCString(input.c_str()));
  if (!data) {
    std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
    return 1;
  }
  std::string text, reason;
  gw::nib::ReadingForText forText;
  KS_DURING
    id root = KSUnarchiver::class_()->unarchiveObjectWithData(data);
    KSNibContents* contents = ks::asIfInstance<KSNibContents>(root);
    if (!contents) {
      reason = "not an interface file";
    } else {
      try {
        text = gw::nibtext::write(gw::nib::decompile(contents));
      } catch (const gw::nibtext::Error& e) {
        reason = e.message;
      }
    }
  KS_HANDLER
    reason = localException->reason()->cString();
  KS_ENDHANDLER
  if (!reason.empty()) {
    std::fprintf(stderr, "%s: %s\n", input.c_str(), reason.c_str());
    return 1;
  }
  if (output.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::ofstream out(output, std::ios::binary);
  out << text;
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ks::AutoreleasePool pool;
  std::string input, output;
  bool decompiling = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--decompile") {
      decompiling = true;
    } else if ((a == "-o" || a == "--load") && i + 1 < argc) {
      std::string v = argv[++i];
      if (a == "-o") {
        output = v;
        continue;
      }
      std::string why = gw::nib::loadLibrary(v);
      if (!why.empty()) {
        std::fprintf(stderr, "gw-nibc: library %s: %s\n", v.c_str(), why.c_str());
        return 1;
      }
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      return usage();
    }
  }
  if (input.empty() || (!decompiling && output.empty())) return usage();
  return decompiling ? decompile(input, output) : compile(input, output);
}
