// The file manager: listings by extension, copy, move and remove with the
// handler protocol (failures injected through the removal seam, since
// permissions do not stop root), comparison, links handled as links, the
// sticky-directory rule, the file-system form and names that are not valid
// UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/files/KSFileManagerPrivate.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/KSConstantString.h"

namespace file_manager_test {

// Records what the file manager tells it and answers errors with proceed.
struct RecordingHandler : KSObject {
  KS_CLASS_FACE(RecordingHandler)
  BOOL proceed;
};

namespace {

std::vector<std::string> willProcess, errors;

void fileManagerWillProcessPath(RecordingHandler*, SEL, KSFileManager*, KSString* path) {
  willProcess.push_back(filetest::T(path));
}

BOOL fileManagerShouldProceedAfterError(RecordingHandler* self, SEL, KSFileManager*, KSDictionary* info) {
  std::string entry = filetest::T(ks::as<KSString>(info->objectForKey(ks::str<"Error">()))) + ": " +
                      filetest::T(ks::as<KSString>(info->objectForKey(ks::str<"Path">())));
  if (KSString* to = ks::as<KSString>(info->objectForKey(ks::str<"ToPath">()))) entry += " -> " + filetest::T(to);
  errors.push_back(entry);
  return self->proceed;
}

}  // namespace

KS_CLASS_DEFINITION(RecordingHandler, KSObject);
KS_REGISTER_CLASS(RecordingHandler,
                  {ks::method<fileManagerWillProcessPath>("fileManager:willProcessPath:"),
                   ks::method<fileManagerShouldProceedAfterError>("fileManager:shouldProceedAfterError:")},
                  {}, {ks::ivar<&RecordingHandler::proceed>("proceed")});

namespace {

using filetest::readFile;
using filetest::S;
using filetest::T;
using filetest::writeFile;

std::vector<std::string> sorted(KSArray* names) {
  std::vector<std::string> out;
  for (uint32_t i = 0; names && i < names->count(); i++) out.push_back(T(ks::as<KSString>(names->objectAtIndex(i))));
  std::sort(out.begin(), out.end());
  return out;
}

struct stat statOf(const std::string& path) {
  struct stat info{};
  lstat(path.c_str(), &info);
  return info;
}

void setModificationTime(const std::string& path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class FileManager : public filetest::Files {
 protected:
  RecordingHandler* handler = nullptr;
  void SetUp() override {
    Files::SetUp();
    willProcess.clear();
    errors.clear();
    handler = RecordingHandler::class_()->alloc()->init()->autorelease();
  }
  void TearDown() override {
    ks::files::removeEntryCall = unlinkat;
    Files::TearDown();
  }
};

TEST_F(FileManager, ListingsByExtension) {
  for (const char* name : {"a.txt", "B.Txt", "c.TXT.bak", "txt", "d.text"}) writeFile(at(name), "");
  EXPECT_EQ(sorted(manager->directoryContentsAtPath_matchingExtension_options_keepExtension(S(dir), S("TXT"), 1, YES)),
            (std::vector<std::string>{"B.Txt", "a.txt"}));
  EXPECT_EQ(sorted(manager->directoryContentsAtPath_matchingExtension_options_keepExtension(S(dir), S("TXT"), 0, YES)),
            std::vector<std::string>{});
  EXPECT_EQ(sorted(manager->directoryContentsAtPath_matchingExtension_options_keepExtension(S(dir), S("TXT"), 1, NO)),
            (std::vector<std::string>{"B", "a"}));
  EXPECT_EQ(sorted(manager->directoryContentsAtPath(S(dir))).size(), 5u);
  ASSERT_EQ(mkdir(at("empty").c_str(), 0700), 0);
  EXPECT_EQ(manager->directoryContentsAtPath(P("empty"))->count(), 0u);
  EXPECT_EQ(manager->directoryContentsAtPath(P("missing")), nil);
}

// A name whose bytes are not UTF-8 has a string that turns back into the
// same bytes: it is listed, found and removed with its tree.
TEST_F(FileManager, NamesThatAreNotUTF8AreKeptWhole) {
  const std::string odd = "bad\xff\xfe-\xc3(";
  ASSERT_EQ(mkdir(at("tree").c_str(), 0700), 0);
  writeFile(at("tree/" + odd), "x");
  KSArray* names = manager->directoryContentsAtPath(P("tree"));
  ASSERT_EQ(names->count(), 1u);
  KSString* name = ks::as<KSString>(names->objectAtIndex(0));
  EXPECT_EQ(T(name), odd);
  EXPECT_TRUE(manager->fileExistsAtPath(P("tree")->stringByAppendingPathComponent(name)));
  EXPECT_STREQ(manager->fileSystemRepresentationWithPath(name), odd.c_str());
  EXPECT_TRUE(manager->removeFileAtPath_handler(P("tree"), nil));
  EXPECT_NE(access(at("tree").c_str(), F_OK), 0);
}

TEST_F(FileManager, FileSystemForms) {
  Raised r = raisedBy([&] { manager->fileSystemRepresentationWithPath(S("")); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  EXPECT_NE(r.reason.find("]: empty string path parameter"), std::string::npos);
  EXPECT_NE(raisedBy([&] { manager->fileSystemRepresentationWithPath(nil); }).reason.find("nil path parameter"),
            std::string::npos);
  const unichar withZero[] = {'a', 0, 'b'};
  EXPECT_NE(raisedBy([&] {
              manager->fileSystemRepresentationWithPath(KSString::class_()->stringWithCharacters_length(withZero, 3));
            }).reason.find("conversion failed"),
            std::string::npos);
  char buffer[8];
  EXPECT_TRUE(manager->getFileSystemRepresentation_maxLength_withPath(buffer, 7, S("/abc/\xc3\xa9")));
  EXPECT_STREQ(buffer, "/abc/\xc3\xa9");
  EXPECT_FALSE(manager->getFileSystemRepresentation_maxLength_withPath(buffer, 7, S("/abcdefgh")));
  EXPECT_STREQ(buffer, "");
}

TEST_F(FileManager, CopiedTreeKeepsBitsTimesAndContents) {
  ASSERT_EQ(mkdir(at("src").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(at("src/sub").c_str(), 0700), 0);
  writeFile(at("src/sub/f"), "contents");
  writeFile(at("src/g"), "more");
  chmod(at("src/g").c_str(), 0640);
  ASSERT_EQ(symlink("sub/f", at("src/link").c_str()), 0);
  setModificationTime(at("src/sub/f"), 1000000);
  setModificationTime(at("src/sub"), 2000000);
  setModificationTime(at("src"), 3000000);
  ASSERT_TRUE(manager->copyPath_toPath_handler(P("src"), P("dst"), handler));
  for (const char* name : {"", "/sub", "/sub/f", "/g"}) {
    struct stat a = statOf(at("src") + name), b = statOf(at("dst") + name);
    EXPECT_EQ(a.st_mode, b.st_mode) << name;
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << name;
  }
  EXPECT_EQ(readFile(at("dst/sub/f")), "contents");
  EXPECT_TRUE(S_ISLNK(statOf(at("dst/link")).st_mode));
  EXPECT_TRUE(manager->contentsEqualAtPath_andPath(P("src"), P("dst")));
  writeFile(at("dst/g"), "diff");
  EXPECT_FALSE(manager->contentsEqualAtPath_andPath(P("src"), P("dst")));
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(manager->copyPath_toPath_handler(P("missing"), P("dst2"), handler));
  EXPECT_EQ(errors, std::vector<std::string>{"Doesn't Exist: " + at("missing")});
}

TEST_F(FileManager, MoveNeverReplaces) {
  writeFile(at("a"), "a");
  writeFile(at("b"), "b");
  EXPECT_FALSE(manager->movePath_toPath_handler(P("a"), P("b"), handler));
  EXPECT_EQ(errors, std::vector<std::string>{"Already Exists: " + at("a")});
  EXPECT_EQ(readFile(at("b")), "b");
  EXPECT_TRUE(manager->movePath_toPath_handler(P("a"), P("c"), handler));
  EXPECT_EQ(readFile(at("c")), "a");
  EXPECT_NE(access(at("a").c_str(), F_OK), 0);
  EXPECT_EQ(willProcess, (std::vector<std::string>{at("b"), at("c")}));
}

// Across file systems the move copies to a random name made exclusively
// beside the destination, renames it into place and removes the source.
TEST_F(FileManager, MoveAcrossFileSystems) {
  char pattern[] = "/dev/shm/ks_files_test_XXXXXX";
  if (!mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm";
  std::string other = pattern;
  if (statOf(other).st_dev == statOf(dir).st_dev) {
    rmdir(pattern);
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  ASSERT_EQ(mkdir(at("tree").c_str(), 0750), 0);
  writeFile(at("tree/f"), "moved");
  EXPECT_TRUE(manager->movePath_toPath_handler(P("tree"), S(other + "/tree"), handler));
  EXPECT_EQ(readFile(other + "/tree/f"), "moved");
  EXPECT_EQ(statOf(other + "/tree").st_mode & 07777, 0750u);
  EXPECT_NE(access(at("tree").c_str(), F_OK), 0);
  EXPECT_EQ(sorted(manager->directoryContentsAtPath(S(other))), std::vector<std::string>{"tree"});
  writeFile(at("again"), "x");
  EXPECT_FALSE(manager->movePath_toPath_handler(P("again"), S(other + "/tree"), handler));
  EXPECT_EQ(readFile(other + "/tree/f"), "moved");
  manager->removeFileAtPath_handler(S(other), nil);
}

TEST_F(FileManager, ReadOnlyFilesAndDirectoriesAreRemoved) {
  ASSERT_EQ(mkdir(at("ro").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(at("ro/inner").c_str(), 0700), 0);
  writeFile(at("ro/inner/f"), "x");
  chmod(at("ro/inner/f").c_str(), 0400);
  chmod(at("ro/inner").c_str(), 0500);
  chmod(at("ro").c_str(), 0500);
  EXPECT_TRUE(manager->removeFileAtPath_handler(P("ro"), handler));
  EXPECT_NE(access(at("ro").c_str(), F_OK), 0);
  Raised r = raisedBy([&] { manager->removeFileAtPath_handler(S(".."), nil); });
  EXPECT_EQ(r.reason, "attempting to remove \".\" or \"..\"");
  EXPECT_FALSE(manager->removeFileAtPath_handler(P("missing"), handler));
  EXPECT_FALSE(manager->removeFileAtPath_handler(nil, handler));
  EXPECT_EQ(errors, (std::vector<std::string>{"Error removing: " + at("missing"), "Error removing: <nil>"}));
}

int failsOnVictim(int directory, const char* name, int flags) {
  if (strcmp(name, "victim") == 0) {
    errno = EBUSY;
    return -1;
  }
  return unlinkat(directory, name, flags);
}

// A file that cannot be removed is reported once for itself and once for
// its directory; the handler's answer decides the result.
TEST_F(FileManager, RemovalErrorsGoToTheHandler) {
  struct Case {
    BOOL proceed;
    BOOL answer;
  };
  for (Case c : {Case{YES, YES}, Case{NO, NO}}) {
    errors.clear();
    ASSERT_EQ(mkdir(at("t").c_str(), 0700), 0);
    writeFile(at("t/victim"), "x");
    writeFile(at("t/other"), "y");
    ks::files::removeEntryCall = failsOnVictim;
    handler->proceed = c.proceed;
    EXPECT_EQ(manager->removeFileAtPath_handler(P("t"), handler), c.answer);
    EXPECT_EQ(errors, (std::vector<std::string>{"Error removing: " + at("t/victim"), "Error removing: " + at("t")}));
    if (c.proceed) {
      EXPECT_EQ(access(at("t/other").c_str(), F_OK), -1);
    }
    EXPECT_FALSE(manager->removeFileAtPath_handler(P("t"), nil));
    ks::files::removeEntryCall = unlinkat;
    ASSERT_TRUE(manager->removeFileAtPath_handler(P("t"), nil));
  }
}

// Links are handled as links: removing or copying a tree that holds a link
// to a directory leaves the target as it was, and a loop of links ends.
TEST_F(FileManager, LinksAreHandledAsLinks) {
  ASSERT_EQ(mkdir(at("outside").c_str(), 0700), 0);
  writeFile(at("outside/keep"), "keep");
  ASSERT_EQ(mkdir(at("tree").c_str(), 0700), 0);
  ASSERT_EQ(symlink(at("outside").c_str(), at("tree/link").c_str()), 0);
  ASSERT_EQ(symlink("loop", at("tree/loop").c_str()), 0);
  chmod(at("outside").c_str(), 0500);
  EXPECT_TRUE(manager->copyPath_toPath_handler(P("tree"), P("copy"), handler));
  EXPECT_EQ(T(manager->pathContentOfSymbolicLinkAtPath(P("copy/link"))), at("outside"));
  EXPECT_TRUE(manager->contentsEqualAtPath_andPath(P("tree"), P("copy")));
  EXPECT_TRUE(manager->removeFileAtPath_handler(P("tree"), handler));
  EXPECT_EQ(readFile(at("outside/keep")), "keep");
  EXPECT_EQ(statOf(at("outside")).st_mode & 07777, 0500u);

  EXPECT_TRUE(manager->createSymbolicLinkAtPath_pathContent(P("made"), S("outside/keep")));
  EXPECT_EQ(T(manager->pathContentOfSymbolicLinkAtPath(P("made"))), "outside/keep");
  EXPECT_TRUE(manager->linkPath_toPath_handler(P("outside/keep"), P("hard"), handler));
  EXPECT_EQ(statOf(at("hard")).st_ino, statOf(at("outside/keep")).st_ino);
  EXPECT_EQ(manager->pathContentOfSymbolicLinkAtPath(P("hard")), nil);
}

std::string swapRoot;

// Before the first removal, swaps both directories of the tree for links to
// the directory outside; at least one of them has not been reached yet.
int swapsDirectoriesForLinks(int directory, const char* name, int flags) {
  if (!swapRoot.empty()) {
    std::string root = swapRoot;
    swapRoot.clear();
    for (const char* d : {"/tree/d1", "/tree/d2"}) {
      rename((root + d).c_str(), (root + d + ".moved").c_str());
      symlink((root + "/outside").c_str(), (root + d).c_str());
    }
  }
  return unlinkat(directory, name, flags);
}

// Directories swapped for links while the tree is being removed are not
// followed: whichever entry goes first, nothing outside the tree goes.
TEST_F(FileManager, DirectoriesSwappedForLinksMidWalkAreNotFollowed) {
  ASSERT_EQ(mkdir(at("outside").c_str(), 0700), 0);
  writeFile(at("outside/keep"), "keep");
  ASSERT_EQ(mkdir(at("tree").c_str(), 0700), 0);
  for (const char* d : {"tree/d1", "tree/d2"}) {
    ASSERT_EQ(mkdir(at(d).c_str(), 0700), 0);
    writeFile(at(d) + "/x", "");
  }
  swapRoot = dir;
  ks::files::removeEntryCall = swapsDirectoriesForLinks;
  handler->proceed = YES;  // the walk goes on after the swapped directory fails
  manager->removeFileAtPath_handler(P("tree"), handler);
  EXPECT_TRUE(swapRoot.empty());
  EXPECT_EQ(readFile(at("outside/keep")), "keep");
}

// The same path is equal without a byte read: a named pipe, which
// comparing by contents would refuse, compares with itself.
TEST_F(FileManager, ComparingAPathWithItselfReadsNothing) {
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  EXPECT_TRUE(manager->contentsEqualAtPath_andPath(P("pipe"), P("pipe")));
  ASSERT_EQ(mkfifo(at("pipe2").c_str(), 0600), 0);
  EXPECT_EQ(raisedBy([&] { manager->contentsEqualAtPath_andPath(P("pipe"), P("pipe2")); }).name,
            "KSInternalInconsistencyException");
  writeFile(at("a"), "same");
  writeFile(at("b"), "same");
  writeFile(at("c"), "diff");
  EXPECT_TRUE(manager->contentsEqualAtPath_andPath(P("a"), P("b")));
  EXPECT_FALSE(manager->contentsEqualAtPath_andPath(P("a"), P("c")));
  EXPECT_FALSE(manager->contentsEqualAtPath_andPath(P("a"), P("missing")));
}

TEST_F(FileManager, StickyDirectoryRule) {
  struct Case {
    uid_t user, fileOwner, directoryOwner;
    bool allowed;
  };
  for (Case c : {Case{0, 5, 6, true}, {5, 5, 6, true}, {6, 5, 6, true}, {7, 5, 6, false}, {5, 0, 0, false}})
    EXPECT_EQ(ks::files::stickyDirectoryAllowsRemoval(c.user, c.fileOwner, c.directoryOwner), c.allowed)
        << c.user << " " << c.fileOwner << " " << c.directoryOwner;
  ASSERT_EQ(mkdir(at("sticky").c_str(), 01777), 0);
  chmod(at("sticky").c_str(), 01777);
  writeFile(at("sticky/f"), "");
  EXPECT_TRUE(manager->isDeletableFileAtPath(P("sticky/f")));
  EXPECT_FALSE(manager->isDeletableFileAtPath(P("missing-dir/f")));
}

TEST_F(FileManager, MakingAndReading) {
  EXPECT_TRUE(manager->createFileAtPath_contents_attributes(P("f"), nil, nil));
  EXPECT_EQ(manager->contentsAtPath(P("f"))->length(), 0u);
  KSData* bytes = KSData::class_()->dataWithBytes_length("abc", 3);
  EXPECT_TRUE(manager->createFileAtPath_contents_attributes(P("f"), bytes, nil));
  EXPECT_EQ(readFile(at("f")), "abc");
  EXPECT_TRUE(manager->createDirectoryAtPath_attributes(P("d"), nil));
  EXPECT_FALSE(manager->createDirectoryAtPath_attributes(P("d"), nil));
  BOOL isDirectory = NO;
  EXPECT_TRUE(manager->fileExistsAtPath_isDirectory(P("d"), &isDirectory));
  EXPECT_TRUE(isDirectory);
  EXPECT_TRUE(manager->directoryCanBeCreatedAtPath(P("d")));
  EXPECT_TRUE(manager->directoryCanBeCreatedAtPath(P("new")));
  EXPECT_FALSE(manager->fileExistsAtPath(P("new")));
  EXPECT_FALSE(manager->directoryCanBeCreatedAtPath(P("missing/new")));
  KSArray* parts = manager->_posixPathComponentsWithPath(S("/a/b"));
  EXPECT_EQ(sorted(parts), (std::vector<std::string>{"/", "a", "b"}));
}

}  // namespace

}  // namespace file_manager_test
