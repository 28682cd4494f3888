// The fuzz target's seed archives read with leak detection on: the inputs
// that once leaked (named "..._leaked": initializers that raised without
// freeing their receiver, a class defined twice) must now leave nothing
// behind; those named "bad_..." must fail and the others decode.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "objects_test_support.h"

namespace {

std::string sourceRoot() { return TARVO_SOURCE_DIR; }

}  // namespace

TEST(ArchiveCorpus, SeedsDecodeOrFailCleanly) {
  std::string dir = sourceRoot() + "/fuzz/corpus/typed_stream";
  DIR* listing = opendir(dir.c_str());
  ASSERT_NE(listing, nullptr) << dir;
  int seen = 0, decoded = 0;
  LogCapture quiet;
  while (dirent* e = readdir(listing)) {
    std::string name = e->d_name;
    if (name[0] == '.') continue;
    std::ifstream file(dir + "/" + name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    KSData* data = KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
    bool failed = false;
    KS_DURING
      // Every object of the archive, not only the first.
      KSUnarchiver* unarchiver = KSUnarchiver::class_()->alloc()->initForReadingWithData(data)->autorelease();
      while (unarchiver && !unarchiver->isAtEnd()) unarchiver->decodeObject();
    KS_HANDLER
      failed = true;
    KS_ENDHANDLER
    seen++;
    decoded += !failed;
    EXPECT_EQ(failed, name.rfind("bad_", 0) == 0) << name;
  }
  closedir(listing);
  EXPECT_GE(seen, 9);
  EXPECT_GE(decoded, 7);
}
