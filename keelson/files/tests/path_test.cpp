// The path rules as tables in POSIX form: standardising, components,
// extensions, appending, the tilde, path <-> file URL, links resolved as
// far as the path exists, and a path longer than a path may be refused
// whole instead of cut into another one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "files_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/files/KSPathPrimitives.h"
#include "keelson/files/KSPathStore2.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/KSConstantString.h"

namespace path_test {

namespace {

using filetest::S;
using filetest::T;

struct Case {
  const char* in;
  const char* out;
};

class Paths : public filetest::Files {};

TEST_F(Paths, Standardising) {
  filetest::ScopedHome home("/home/ann");
  for (Case c : {Case{"/a//b/./c/", "/a/b/c"}, {"./a/b", "a/b"}, {"/a/../b", "/b"}, {"/a/b/../..", "/"},
                 {"/../b", "/b"}, {"/..", "/"}, {"a/../b", "a/../b"}, {"/a/./.", "/a"}, {"/.", "/"},
                 {"~/x/../y", "/home/ann/y"}, {"", ""}, {"/", "/"}, {"//", "/"}}) {
    KSString* result = S(c.in)->stringByStandardizingPath();
    EXPECT_EQ(T(result), c.out) << c.in;
    EXPECT_TRUE(result->isKindOfClass(KSPathStore2::class_())) << c.in;
  }
}

TEST_F(Paths, ComponentsAndDeleting) {
  for (Case c : {Case{"/", "/"}, {"/a/", "a"}, {"a", "a"}, {"/a/b", "b"}, {"", ""}})
    EXPECT_EQ(T(S(c.in)->lastPathComponent()), c.out) << c.in;
  for (Case c : {Case{"/a", "/"}, {"a", ""}, {"/a/b/", "/a"}, {"a/b", "a"}, {"/", ""}})
    EXPECT_EQ(T(S(c.in)->stringByDeletingLastPathComponent()), c.out) << c.in;
  KSArray* parts = S("/a//b/")->pathComponents();
  ASSERT_EQ(parts->count(), 3u);
  EXPECT_EQ(T(ks::as<KSString>(parts->objectAtIndex(0))), "/");
  EXPECT_EQ(T(ks::as<KSString>(parts->objectAtIndex(2))), "b");
  EXPECT_EQ(S("a/b")->pathComponents()->count(), 2u);
  EXPECT_EQ(T(KSString::class_()->pathWithComponents(parts)), "/a/b");
  EXPECT_TRUE(S("/x")->isAbsolutePath());
  EXPECT_TRUE(S("~x")->isAbsolutePath());
  EXPECT_FALSE(S("x/y")->isAbsolutePath());
}

TEST_F(Paths, Extensions) {
  struct Ext {
    const char* path;
    const char* extension;
    const char* without;
  };
  for (Ext c : {Ext{"a.b.c", "c", "a.b"}, {".profile", "", ".profile"}, {"dir.x/file", "", "dir.x/file"},
                {"a.", "", "a"}, {"/x/y.txt/", "txt", "/x/y"}}) {
    EXPECT_EQ(T(S(c.path)->pathExtension()), c.extension) << c.path;
    EXPECT_EQ(T(S(c.path)->stringByDeletingPathExtension()), c.without) << c.path;
  }
}

TEST_F(Paths, AppendingExtensionsAndComponents) {
  filetest::ScopedHome home("/home/ann");
  for (const char* refused : {"/", "~", "", "~bob"}) {
    testing::internal::CaptureStderr();
    KSString* receiver = S(refused);
    EXPECT_EQ(receiver->stringByAppendingPathExtension(ks::str<"txt">()), receiver) << refused;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot append extension 'txt' to path"),
              std::string::npos);
  }
  EXPECT_EQ(T(S("~/a")->stringByAppendingPathExtension(ks::str<"txt">())), "~/a.txt");
  EXPECT_EQ(T(S("/a/b/")->stringByAppendingPathExtension(ks::str<"txt">())), "/a/b.txt");
  for (Case c : {Case{"", "b"}, {"/", "/b"}, {"a/", "a/b"}, {"a", "a/b"}, {"/a//", "/a/b"}})
    EXPECT_EQ(T(S(c.in)->stringByAppendingPathComponent(ks::str<"b">())), c.out) << c.in;
  EXPECT_EQ(T(S("a")->stringByAppendingPathComponent(ks::str<"/b/">())), "a/b");
}

TEST_F(Paths, ArraysOfPaths) {
  KSArray* paths = KSArray::class_()->arrayWithObjects(S("a.txt"), S("b"), S("c.TXT"), S("d.txt"));
  KSArray* kept = paths->pathsMatchingExtensions(KSArray::class_()->arrayWithObjects(S("txt"), S("")));
  ASSERT_EQ(kept->count(), 2u);
  EXPECT_EQ(T(ks::as<KSString>(kept->objectAtIndex(1))), "d.txt");
  KSArray* appended = paths->stringsByAppendingPathComponent(S("z"));
  EXPECT_EQ(T(ks::as<KSString>(appended->objectAtIndex(1))), "b/z");
  KSArray* given = KSArray::class_()->arrayWithObjects(S("x/"), S("y"));
  EXPECT_TRUE(S("")->stringsByAppendingPaths(given)->isEqual(given));
  EXPECT_EQ(T(ks::as<KSString>(S("/r")->stringsByAppendingPaths(given)->objectAtIndex(0))), "/r/x");
}

TEST_F(Paths, Tilde) {
  filetest::ScopedHome home("/home/ann");
  for (Case c : {Case{"/home/ann", "~"}, {"/home/ann/x", "~/x"}, {"/home/anne", "/home/anne"}, {"/", "/"}})
    EXPECT_EQ(T(S(c.in)->stringByAbbreviatingWithTildeInPath()), c.out) << c.in;
  EXPECT_EQ(T(S("~/x/")->stringByExpandingTildeInPath()), "/home/ann/x");
  EXPECT_EQ(T(S("~no-such-user-here/x")->stringByExpandingTildeInPath()), "~no-such-user-here/x");
  EXPECT_EQ(T(S("~daemon/x")->stringByExpandingTildeInPath()), "/usr/sbin/x");
}

TEST_F(Paths, FileURLs) {
  for (Case c : {Case{"/a/b", "file://localhost/a/b"}, {"/a/b/", "file://localhost/a/b/"}, {"/a/./b", "file://localhost/a/b"}})
    EXPECT_EQ(T(S(c.in)->stringByConvertingPathToURL()), c.out) << c.in;
  for (Case c : {Case{"file://localhost/a/b", "/a/b"}, {"file:///a/b/", "/a/b"}, {"/a//b", "/a/b"}})
    EXPECT_EQ(T(S(c.in)->stringByConvertingURLToPath()), c.out) << c.in;
  for (const char* refused : {"file:/a", "file://elsewhere/a", "http://localhost/a"})
    EXPECT_EQ(S(refused)->stringByConvertingURLToPath(), nil) << refused;
}

TEST_F(Paths, SymbolicLinksResolvedAsFarAsThePathExists) {
  ASSERT_EQ(mkdir(at("real").c_str(), 0700), 0);
  ASSERT_EQ(symlink(at("real").c_str(), at("link").c_str()), 0);
  std::string real = T(P("real")->stringByResolvingSymlinksInPath());
  EXPECT_EQ(T(P("link/missing/../more")->stringByResolvingSymlinksInPath()), real + "/more");
  EXPECT_EQ(T(S("relative/x")->stringByResolvingSymlinksInPath()), "relative/x");
}

TEST_F(Paths, Completion) {
  for (const char* name : {"apex.txt", "apricot.txt", "Apt.c", "banana"}) filetest::writeFile(at(name), "");
  ASSERT_EQ(mkdir(at("only").c_str(), 0700), 0);
  filetest::writeFile(at("only/inner.c"), "");
  KSString* completed = nil;
  KSArray* matches = nil;
  EXPECT_EQ(P("ap")->completePathIntoString_caseSensitive_matchesIntoArray_filterTypes(&completed, YES, &matches, nil),
            2u);
  EXPECT_EQ(T(completed), at("ap"));
  EXPECT_EQ(matches->count(), 2u);
  EXPECT_EQ(P("ba")->completePathIntoString_caseSensitive_matchesIntoArray_filterTypes(&completed, YES, &matches, nil),
            1u);
  EXPECT_EQ(T(completed), at("banana"));
  // A single directory is descended into while it has one match.
  EXPECT_EQ(P("on")->completePathIntoString_caseSensitive_matchesIntoArray_filterTypes(&completed, YES, &matches, nil),
            1u);
  EXPECT_EQ(T(completed), at("only/inner.c"));
  KSArray* types = KSArray::class_()->arrayWithObject(S("c"));
  EXPECT_EQ(P("")->completePathIntoString_caseSensitive_matchesIntoArray_filterTypes(
                &completed, YES, &matches, types),
            2u);  // Apt.c and the directory only
  EXPECT_EQ(P("zz")->completePathIntoString_caseSensitive_matchesIntoArray_filterTypes(&completed, YES, &matches, nil),
            0u);
  EXPECT_EQ(S("~nobody")->completePathIntoString_caseSensitive_matchesIntoArray_filterTypes(nullptr, YES, nullptr, nil),
            0u);
}

// A path beyond what the system takes is refused whole: the rewriting
// operations answer the receiver, appending logs, and no path store holds it.
TEST_F(Paths, PathBeyondTheLimitIsRefusedNotCut) {
  std::string longest(ks::paths::kMostPathCharacters, 'a');
  longest[0] = '/';
  KSString* fits = S(longest);
  EXPECT_EQ(fits->stringByStandardizingPath()->length(), ks::paths::kMostPathCharacters);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fits->stringByAppendingPathComponent(S("b")), fits);
  EXPECT_EQ(fits->stringByAppendingPathExtension(S("b")), fits);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("cannot append path 'b' to path"), std::string::npos);
  EXPECT_NE(log.find("cannot append extension 'b' to path"), std::string::npos);

  KSString* beyond = S(longest + "/x/../y");
  EXPECT_EQ(beyond->stringByStandardizingPath(), beyond);
  EXPECT_EQ(beyond->stringByExpandingTildeInPath(), beyond);
  EXPECT_EQ(KSPathStore2::class_()->pathStoreWithCharacters_length(nullptr, ks::paths::kMostPathCharacters + 1), nil);
  testing::internal::CaptureStderr();
  EXPECT_EQ(KSString::class_()->pathWithComponents(KSArray::class_()->arrayWithObjects(fits, S("more"))), nil);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot append path 'more'"), std::string::npos);
}

TEST_F(Paths, PathStoreCountsAndBounds) {
  const unichar slashes[] = {'/', 'a', '/', '/'};
  KSPathStore2* store = KSPathStore2::class_()->pathStoreWithCharacters_length(slashes, 4);
  EXPECT_EQ(T(store), "/a");
  EXPECT_TRUE(store->isEqualToString(ks::str<"/a">()));
  EXPECT_EQ(store->hash(), ks::str<"/a">()->hash());
  store->retain();
  EXPECT_EQ(store->retainCount(), 2u);
  EXPECT_EQ(store->copy(), store);
  store->release();
  store->release();
  EXPECT_EQ(store->retainCount(), 1u);
  Raised r = raisedBy([&] { store->characterAtIndex(2); });
  EXPECT_EQ(r.name, "KSRangeException");
  EXPECT_NE(r.reason.find("index (2) beyond bounds (2)"), std::string::npos);
}

}  // namespace

}  // namespace path_test
