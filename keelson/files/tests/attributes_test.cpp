// File attributes and directory enumeration: the entries of a regular
// file's attributes, the device identifier of devices only, the link flag,
// applying only what a dictionary holds and never through a link, and the
// depth-first walk with skipDescendents and subpaths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/files/KSDirectoryEnumerator.h"
#include "keelson/files/KSFileAttributes.h"

namespace attributes_test {

namespace {

using filetest::S;
using filetest::T;
using filetest::writeFile;

struct stat statOf(const std::string& path) {
  struct stat info{};
  lstat(path.c_str(), &info);
  return info;
}

class Attributes : public filetest::Files {};

TEST_F(Attributes, RegularFileDevicesAndLinks) {
  writeFile(at("f"), "12345");
  chmod(at("f").c_str(), 0640);
  KSDictionary* a = manager->fileAttributesAtPath_traverseLink(P("f"), YES);
  ASSERT_NE(a, nil);
  EXPECT_EQ(a->objectForKey(KSFileDeviceIdentifier), nil);
  EXPECT_EQ(a->objectForKey(KSNumber::class_()->numberWithInt(1)), nil);
  EXPECT_EQ(a->fileSize(), 5u);
  EXPECT_EQ(a->filePosixPermissions(), 0640u);
  EXPECT_TRUE(a->fileType()->isEqualToString(KSFileTypeRegular));
  EXPECT_EQ(a->fileSystemFileNumber(), statOf(at("f")).st_ino);
  EXPECT_EQ(a->count(), 7u);
  EXPECT_EQ(a->fileOwnerAccountName(), nil);
  // The same values through the category every dictionary has.
  KSDictionary* plain = KSDictionary::class_()->dictionaryWithDictionary(a);
  EXPECT_EQ(plain->fileSize(), 5u);
  EXPECT_EQ(plain->filePosixPermissions(), 0640u);
  EXPECT_EQ(plain->fileSystemNumber(), a->fileSystemNumber());
  EXPECT_EQ(plain->fileOwnerAccountNumber(), 0u);
  EXPECT_TRUE(a->isEqual(manager->fileAttributesAtPath_traverseLink(P("f"), NO)));

  KSDictionary* null = manager->fileAttributesAtPath_traverseLink(S("/dev/null"), YES);
  EXPECT_TRUE(null->fileType()->isEqualToString(KSFileTypeCharacterSpecial));
  EXPECT_EQ(ks::as<KSNumber>(null->objectForKey(KSFileDeviceIdentifier))->unsignedLongLongValue(),
            statOf("/dev/null").st_rdev);

  ASSERT_EQ(symlink("f", at("link").c_str()), 0);
  EXPECT_TRUE(manager->fileAttributesAtPath_traverseLink(P("link"), NO)->fileType()->isEqualToString(
      KSFileTypeSymbolicLink));
  EXPECT_TRUE(
      manager->fileAttributesAtPath_traverseLink(P("link"), YES)->fileType()->isEqualToString(KSFileTypeRegular));
  EXPECT_EQ(manager->fileAttributesAtPath_traverseLink(P("missing"), YES), nil);
}

TEST_F(Attributes, OnlyWhatTheDictionaryHoldsIsApplied) {
  writeFile(at("f"), "");
  chmod(at("f").c_str(), 0604);
  KSDate* date = KSDate::class_()->dateWithTimeIntervalSince1970(1234567890.75);
  KSDictionary* change = KSDictionary::class_()->dictionaryWithObject_forKey(date, KSFileModificationDate);
  EXPECT_TRUE(manager->changeFileAttributes_atPath(change, P("f")));
  EXPECT_EQ(statOf(at("f")).st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(statOf(at("f")).st_mode & 07777, 0604u);
  KSDictionary* bits = KSDictionary::class_()->dictionaryWithObject_forKey(
      KSNumber::class_()->numberWithUnsignedShort(0600), KSFilePosixPermissions);
  EXPECT_TRUE(manager->changeFileAttributes_atPath(bits, P("f")));
  EXPECT_EQ(statOf(at("f")).st_mode & 07777, 0600u);
  EXPECT_EQ(statOf(at("f")).st_mtim.tv_sec, 1234567890);

  // A link at the path takes no change to its target.
  ASSERT_EQ(symlink("f", at("link").c_str()), 0);
  KSDictionary* open = KSDictionary::class_()->dictionaryWithObject_forKey(
      KSNumber::class_()->numberWithUnsignedShort(0777), KSFilePosixPermissions);
  EXPECT_FALSE(manager->changeFileAttributes_atPath(open, P("link")));
  EXPECT_EQ(statOf(at("f")).st_mode & 07777, 0600u);
  // A snapshot applies its permissions and modification time.
  KSDictionary* snapshot = manager->fileAttributesAtPath_traverseLink(P("f"), YES);
  writeFile(at("g"), "");
  EXPECT_TRUE(manager->changeFileAttributes_atPath(snapshot, P("g")));
  EXPECT_EQ(statOf(at("g")).st_mode & 07777, 0600u);
  EXPECT_EQ(statOf(at("g")).st_mtim.tv_sec, 1234567890);
}

TEST_F(Attributes, EnumerationIsDepthFirst) {
  ASSERT_EQ(mkdir(at("top").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(at("top/a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(at("top/a/b").c_str(), 0700), 0);
  writeFile(at("top/a/b/c.txt"), "");
  KSArray* all = manager->subpathsAtPath(P("top"));
  ASSERT_EQ(all->count(), 3u);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 3; i++) names.push_back(T(ks::as<KSString>(all->objectAtIndex(i))));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a/b", "a/b/c.txt"}));

  KSDirectoryEnumerator* walk = manager->enumeratorAtPath(P("top"));
  EXPECT_EQ(T(ks::as<KSString>(walk->nextObject())), "a");
  EXPECT_TRUE(walk->fileAttributes()->fileType()->isEqualToString(KSFileTypeDirectory));
  walk->skipDescendents();
  EXPECT_EQ(walk->nextObject(), nil);

  ASSERT_EQ(mkdir(at("empty").c_str(), 0700), 0);
  EXPECT_EQ(manager->subpathsAtPath(P("empty"))->count(), 0u);
  EXPECT_EQ(manager->subpathsAtPath(P("missing")), nil);
}

// A link is answered, never walked into: a loop ends and a link to a
// directory outside adds nothing of that directory.
TEST_F(Attributes, EnumerationDoesNotFollowLinks) {
  ASSERT_EQ(mkdir(at("top").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(at("outside").c_str(), 0700), 0);
  writeFile(at("outside/secret"), "");
  ASSERT_EQ(symlink(at("top").c_str(), at("top/self").c_str()), 0);
  ASSERT_EQ(symlink(at("outside").c_str(), at("top/out").c_str()), 0);
  KSArray* all = manager->subpathsAtPath(P("top"));
  EXPECT_EQ(all->count(), 2u);
}

}  // namespace

}  // namespace attributes_test
