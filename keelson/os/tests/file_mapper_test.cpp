// Tests of KSFileMapper: anonymous memory whose read-write views share their
// bytes, files viewed privately so that nothing reaches the file, views
// limited to the mapper's length, and copy-on-write views put in place of
// shared ones at the same address.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSFileMapper.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/text/KSString.h"
#include "os_test_support.h"

namespace file_mapper_test {

namespace {

KSString* str(const std::string& s) { return KSString::class_()->stringWithUTF8String(s.c_str()); }

struct FileMapperTest : ::testing::Test {
  ks::AutoreleasePool pool;
  ostest::ScratchDirectory dir;
};

}  // namespace

TEST_F(FileMapperTest, ViewsOfAnonymousMemoryShareTheirBytes) {
  uint32_t page = uint32_t(KSPageSize());
  KSFileMapper* mapper = KSFileMapper::class_()->emptyFileMapperWithLength(2 * page);
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(mapper->_fileHandle, -1);
  auto* a = static_cast<char*>(mapper->newReadWriteMappingOfLength(2 * page));
  auto* b = static_cast<char*>(mapper->newReadWriteMappingOfLength(page));
  ASSERT_TRUE(a && b);
  strcpy(a, "shared");
  EXPECT_STREQ(b, "shared");
  // Once a's view is copy-on-write, its writes stay its own.
  ASSERT_TRUE(mapper->copyMapping_length(a, page));
  EXPECT_STREQ(a, "shared");
  strcpy(a, "mine");
  EXPECT_STREQ(b, "shared");
  strcpy(b, "theirs");
  EXPECT_STREQ(a, "mine");
  mapper->removeMapping_length(a, 2 * page);
  mapper->removeMapping_length(b, page);
  EXPECT_EQ(KSFileMapper::class_()->emptyFileMapperWithLength(0), nullptr);
}

TEST_F(FileMapperTest, ViewsAreLimitedToTheMappersLength) {
  KSFileMapper* mapper = KSFileMapper::class_()->emptyFileMapperWithLength(100);
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(mapper->newReadOnlyMappingOfLength(0), nullptr);
  EXPECT_EQ(mapper->newReadOnlyMappingOfLength(101), nullptr);
  EXPECT_EQ(mapper->newCopyOnWriteMappingOfLength(101), nullptr);
  void* view = mapper->newReadOnlyMappingOfLength(100);
  EXPECT_NE(view, nullptr);
  EXPECT_FALSE(mapper->copyMapping_length(view, 0));
  EXPECT_FALSE(mapper->copyMapping_length(view, 101));
  mapper->removeMapping_length(view, 100);
}

TEST_F(FileMapperTest, FilesAreNeverWrittenThroughAView) {
  std::string path = dir / "file.txt";
  ostest::writeFile(path, "file bytes");
  KSFileMapper* mapper = KSFileMapper::class_()->fileMapperForPath(str(path));
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(mapper->length(), 10u);
  EXPECT_GE(mapper->_fileHandle, 0);
  auto* view = static_cast<char*>(mapper->newReadWriteMappingOfLength(10));
  auto* copy = static_cast<char*>(mapper->newCopyOnWriteMappingOfLength(10));
  ASSERT_TRUE(view && copy);
  EXPECT_EQ(std::string(view, 10), "file bytes");
  view[0] = 'F';
  copy[0] = 'X';
  EXPECT_EQ(std::string(view, 10), "File bytes");
  EXPECT_EQ(ostest::readFile(path), "file bytes");
  mapper->removeMapping_length(view, 10);
  mapper->removeMapping_length(copy, 10);
}

TEST_F(FileMapperTest, NoMapperForWhatCannotBeMapped) {
  EXPECT_EQ(KSFileMapper::class_()->fileMapperForPath(str(dir.path)), nullptr);
  EXPECT_EQ(KSFileMapper::class_()->fileMapperForPath(str(dir / "missing")), nullptr);
  EXPECT_EQ(KSFileMapper::class_()->alloc()->init(), nullptr);
  // A sparse file of 4 GB: the mapper refuses it rather than cut its length.
  std::string big = dir / "big";
  int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(4) << 30), 0);
  close(fd);
  EXPECT_EQ(KSFileMapper::class_()->fileMapperForPath(str(big)), nullptr);
}

// A memory file whose whole shared view was removed is kept for the next
// empty mapper of its length. Whatever the mapper before it did, a new
// mapper's memory starts zeroed and its read-write views share their bytes;
// a view that had become copy-on-write is never handed out again.
TEST_F(FileMapperTest, RecycledMemoryStartsZeroedAndShared) {
  const uint32_t page = uint32_t(KSPageSize()), length = 3 * page;
  struct Case {
    const char* name;
    bool copyOnWrite;  // the old whole view made copy-on-write before its removal
    bool partialView;  // a second, shorter view written and removed after the whole one
    int othersBefore;  // memory of other lengths freed before, oldest first
    bool reused;       // the old memory file must be the new mapper's
  };
  const Case cases[] = {
      {"whole view removed", false, false, 0, true},
      {"whole view made copy-on-write", true, false, 0, false},
      {"a shorter view outlives the whole one", false, true, 0, true},
      {"the newest is kept when other lengths filled the store", false, false, 6, true},
  };
  // Memory of pages pages, written and freed.
  auto freeMemory = [](uint32_t pages) {
    const uint32_t bytes = pages * uint32_t(KSPageSize());
    KSFileMapper* mapper;
    {
      ks::AutoreleasePool inner;
      mapper = KSFileMapper::class_()->emptyFileMapperWithLength(bytes)->retain();
    }
    void* view = mapper->newReadWriteMappingOfLength(bytes);
    memset(view, 'f', bytes);
    mapper->removeMapping_length(view, bytes);
    mapper->release();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::releaseKeptMemoryFiles();
    for (int i = 0; i < c.othersBefore; i++) freeMemory(4 + i);
    KSFileMapper* old;
    {
      ks::AutoreleasePool inner;  // so that the release below is the last
      old = KSFileMapper::class_()->emptyFileMapperWithLength(length)->retain();
    }
    auto* whole = static_cast<char*>(old->newReadWriteMappingOfLength(length));
    ASSERT_NE(whole, nullptr);
    memset(whole, 'o', length);
    if (c.copyOnWrite) {
      ASSERT_TRUE(old->copyMapping_length(whole, length));
      memset(whole, 'p', length);
    }
    char* partial = c.partialView ? static_cast<char*>(old->newReadWriteMappingOfLength(page)) : nullptr;
    if (partial) partial[0] = 'q';
    old->removeMapping_length(whole, length);
    if (partial) old->removeMapping_length(partial, page);
    struct stat oldFile;
    ASSERT_EQ(fstat(old->_mapHandle, &oldFile), 0);
    old->release();

    KSFileMapper* fresh = KSFileMapper::class_()->emptyFileMapperWithLength(length);
    auto* view = static_cast<char*>(fresh->newReadWriteMappingOfLength(length));
    auto* other = static_cast<char*>(fresh->newReadWriteMappingOfLength(length));
    ASSERT_TRUE(view && other);
    if (c.reused) {
      struct stat freshFile;
      ASSERT_EQ(fstat(fresh->_mapHandle, &freshFile), 0);
      EXPECT_EQ(freshFile.st_ino, oldFile.st_ino);  // new memory files get new numbers
      EXPECT_EQ(view, whole);
    }
    EXPECT_EQ(std::string(view, length), std::string(length, '\0'));
    memset(view + page, 'n', page);
    EXPECT_EQ(std::string(other + page, page), std::string(page, 'n'));
    fresh->removeMapping_length(view, length);
    fresh->removeMapping_length(other, length);
  }
  ks::releaseKeptMemoryFiles();
}

// Threads that make and free memory of one length take kept memory files
// from each other: each must find its memory zeroed and its own while it
// holds it.
TEST(FileMapperThreads, KeptMemoryIsNeverHandedToTwoHolders) {
  const uint32_t length = 2 * uint32_t(KSPageSize());
  std::atomic<int> wrong{0};
  onThreads(4, [&](int t) {
    for (int i = 0; i < 200; i++) {
      ks::AutoreleasePool pool;
      KSFileMapper* mapper = KSFileMapper::class_()->emptyFileMapperWithLength(length);
      auto* view = static_cast<unsigned char*>(mapper ? mapper->newReadWriteMappingOfLength(length) : nullptr);
      if (!view) {
        wrong++;
        continue;
      }
      for (uint32_t at = 0; at < length; at += 512) wrong += view[at] != 0;
      memset(view, 'a' + t, length);
      sched_yield();
      for (uint32_t at = 0; at < length; at += 512) wrong += view[at] != 'a' + t;
      mapper->removeMapping_length(view, length);
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  ks::releaseKeptMemoryFiles();
}

}  // namespace file_mapper_test
