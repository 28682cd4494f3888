// URLs: the nine components, schemes, resolution against a base and back,
// standardising, file URLs and POSIX paths, percent escapes, coding,
// equality, the failures, and the mended faults (validated escapes, dot
// segments written as escapes, "/" or NUL smuggled into a native path, a
// password in a description).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/files/tests/files_fixtures.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSURL.h"
#include "keelson/text/KSString.h"

namespace url_test {

namespace {

using filetest::S;
using filetest::T;

struct Case {
  const char* in;
  const char* out;
};

KSURL* U(const char* text) { return KSURL::class_()->URLWithString(S(text)); }
KSURL* U(const char* text, const char* base) {
  return KSURL::class_()->URLWithString_relativeToURL(S(text), U(base));
}

class URLs : public filetest::Files {};

TEST_F(URLs, NineComponents) {
  const char* text = "http://user:pass@h:80/a;x?q#f";
  KSRange r[KSURLComponentCount];
  EXPECT_TRUE(_KSParseStringToGenericURLComponents(S(text), &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7],
                                                   &r[8]));
  const char* expected[] = {"http", "user", "pass", "h", "80", "/a", "x", "q", "f"};
  for (uint32_t i = 0; i < KSURLComponentCount; i++)
    EXPECT_EQ(std::string(text + r[i].location, r[i].length), expected[i]) << i;

  KSURL* url = U(text);
  EXPECT_TRUE(url->isKindOfClass(KSAbsoluteURL::class_()));
  EXPECT_EQ(T(url->scheme()), "http");
  EXPECT_EQ(T(url->user()), "user");
  EXPECT_EQ(T(url->password()), "pass");
  EXPECT_EQ(T(url->host()), "h");
  EXPECT_EQ(url->port()->intValue(), 80);
  EXPECT_EQ(T(url->path()), "/a");
  EXPECT_EQ(T(url->parameterString()), "x");
  EXPECT_EQ(T(url->query()), "q");
  EXPECT_EQ(T(url->fragment()), "f");
  EXPECT_EQ(T(url->relativeString()), text);
  EXPECT_EQ(T(url->resourceSpecifier()), "//user:pass@h:80/a;x?q#f");
  EXPECT_EQ(url->baseURL(), nil);
  EXPECT_EQ(url->absoluteURL(), url);
}

TEST_F(URLs, AbsentComponentsAreEmptyRangesWhereTheyWouldStand) {
  KSRange user, host, port, path, query, fragment;
  _KSParseStringToGenericURLComponents(S("//h/p"), nullptr, &user, nullptr, &host, &port, &path, nullptr, &query,
                                       &fragment);
  EXPECT_EQ(user.location, 2u);
  EXPECT_EQ(user.length, 0u);
  EXPECT_EQ(host.length, 1u);
  EXPECT_EQ(port.location, 3u);
  EXPECT_EQ(path.location, 3u);
  EXPECT_EQ(query.location, 5u);
  EXPECT_EQ(fragment.location, 5u);
  EXPECT_EQ(fragment.length, 0u);
}

TEST_F(URLs, LongStringsParseLikeShortOnes) {
  std::string tail(600, 'x');
  KSURL* url = U(("http://h:8/" + tail + "?q#f").c_str());
  EXPECT_EQ(T(url->path()), "/" + tail);
  EXPECT_EQ(T(url->query()), "q");
  EXPECT_EQ(url->port()->intValue(), 8);
}

TEST_F(URLs, OnlyLettersAndPlusMinusDotMakeAScheme) {
  struct SchemeCase {
    const char* text;
    const char* scheme;  // null: a relative URL
  };
  for (SchemeCase c : {SchemeCase{"1x:y", nullptr}, {"a+b-c.d:x", "a+b-c.d"}, {"a1:y", nullptr}, {"a/b:c", nullptr},
                       {"a#b:c", nullptr}, {"mailto:a@b", "mailto"}, {"x", nullptr}}) {
    KSURL* url = U(c.text);
    EXPECT_EQ(url->isKindOfClass(KSAbsoluteURL::class_()), c.scheme != nullptr) << c.text;
    EXPECT_EQ(T(url->scheme()), c.scheme ? c.scheme : "<nil>") << c.text;
    EXPECT_EQ(T(url->relativeString()), c.text) << c.text;
  }
}

TEST_F(URLs, ResolutionAgainstABase) {
  struct Resolution {
    const char* relative;
    const char* base;
    const char* absolute;
  };
  for (Resolution c : {Resolution{"b/c", "http://h/a/d", "http://h/a/b/c"},
                       {"../x", "http://h/a/b/c", "http://h/a/x"},
                       {"#z", "http://h/p?q#f", "http://h/p?q#z"},
                       {"?y", "http://h/p;x?q", "http://h/p;x?y"},
                       {"//other/p", "http://h/a", "http://other/p"},
                       {"/abs?q", "http://h/a/b", "http://h/abs?q"},
                       {";p?q", "http://h/a;x?y", "http://h/a;p?q"},
                       {"", "http://h/p?q#f", "http://h/p?q"},
                       {"x", "http://h", "http://h/x"},
                       {"c?q#f", "http://h/a/b;p?y", "http://h/a/c?q#f"},
                       {"%2e%2e/%2E/x", "http://h/a/b/c", "http://h/a/x"},
                       {"../../../x", "http://h/a/b", "http://h/x"}}) {
    KSURL* url = U(c.relative, c.base);
    EXPECT_FALSE(url->isKindOfClass(KSAbsoluteURL::class_())) << c.relative;
    EXPECT_EQ(T(url->absoluteString()), c.absolute) << c.relative << " against " << c.base;
    EXPECT_EQ(T(url->absoluteURL()->relativeString()), c.absolute) << c.relative;
    EXPECT_EQ(T(url->relativeString()), c.relative);
  }
  // A base without a scheme resolves too; its absolute URL has no base.
  KSURL* underRelative = U("c", "a/b");
  EXPECT_EQ(T(underRelative->absoluteString()), "a/c");
  EXPECT_EQ(T(underRelative->absoluteURL()->relativeString()), "a/c");
  EXPECT_EQ(underRelative->absoluteURL()->baseURL(), nil);
  // A string with a scheme ignores the base.
  KSURL* absolute = U("ftp://x/y", "http://h/a");
  EXPECT_TRUE(absolute->isKindOfClass(KSAbsoluteURL::class_()));
  EXPECT_EQ(absolute->baseURL(), nil);
}

TEST_F(URLs, ARelativeURLTakesTheAuthorityOfItsBase) {
  KSURL* url = U("b/c?q", "http://us%65r:p%41ss@Host%41:81/a;x");
  EXPECT_EQ(T(url->scheme()), "http");
  EXPECT_EQ(T(url->host()), "HostA");
  EXPECT_EQ(url->port()->intValue(), 81);
  EXPECT_EQ(T(url->user()), "user");
  EXPECT_EQ(T(url->password()), "p%41ss");  // never unescaped
  EXPECT_EQ(url->parameterString(), nil);   // the path stands before where it would be
  EXPECT_EQ(T(url->query()), "q");
  EXPECT_EQ(T(url->path()), "/b/c");
  EXPECT_EQ(T(url->relativePath()), "b/c");
  EXPECT_EQ(T(url->baseURL()->relativeString()), "http://us%65r:p%41ss@Host%41:81/a;x");

  KSURL* other = U("//other/p", "http://u@h:81/a");
  EXPECT_EQ(T(other->host()), "other");
  EXPECT_EQ(other->port(), nil);
  EXPECT_EQ(other->user(), nil);

  KSURL* fragmentOnly = U("#z", "http://h/p;x?q#f");
  EXPECT_EQ(T(fragmentOnly->parameterString()), "x");
  EXPECT_EQ(T(fragmentOnly->query()), "q");
  EXPECT_EQ(T(fragmentOnly->fragment()), "z");
  EXPECT_EQ(U("", "http://h/p#f")->fragment(), nil);  // never from the base
}

TEST_F(URLs, StandardizingRemovesDotSegmentsAlsoWhenEscaped) {
  for (Case c : {Case{"http://h/a/b/%2e%2e/c", "http://h/a/c"},
                 {"http://h/a/./b/../c/", "http://h/a/c/"},
                 {"http://h/a/%2E/b?x=../y#../z", "http://h/a/b?x=../y#../z"},
                 {"http://h/a/..", "http://h/"},
                 {"http://h/../x", "http://h/x"},
                 {"http://h", "http://h"},
                 {"http://h/", "http://h/"},
                 {"http://h/a/%2e%2e%2e/b", "http://h/a/%2e%2e%2e/b"},
                 {"file:/..//x", "file:/.//x"},
                 {"a/..", "."},
                 {"a/../", "./"},
                 {"../a/./b", "../a/b"},
                 {"a/../../b", "../b"}})
    EXPECT_EQ(T(U(c.in)->standardizedURL()->absoluteString()), c.out) << c.in;
  EXPECT_EQ(T(U("../c/./d", "http://h/a/b")->standardizedURL()->relativeString()), "http://h/c/d");
  // Without an authority a path never turns into one.
  KSURL* noAuthority = U("../..//x", "file:/a/b");
  EXPECT_EQ(T(noAuthority->absoluteString()), "file:/.//x");
  EXPECT_EQ(noAuthority->host(), nil);
  EXPECT_EQ(U("file:/..//x")->standardizedURL()->host(), nil);
}

TEST_F(URLs, FileURLsAndPOSIXPaths) {
  KSURL* url = KSURL::class_()->fileURLWithPath(S("/dir/file"));
  EXPECT_EQ(T(url->absoluteString()), "file://localhost/dir/file");
  EXPECT_EQ(T(url->path()), "/dir/file");
  EXPECT_EQ(T(url->host()), "localhost");
  EXPECT_TRUE(url->isFileURL());

  KSURL* spaced = KSURL::class_()->fileURLWithPath(S("/a b/c%d?#"));
  EXPECT_EQ(T(spaced->absoluteString()), "file://localhost/a%20b/c%25d%3F%23");
  EXPECT_EQ(T(spaced->path()), "/a b/c%d?#");

  KSURL* directory = KSURL::class_()->fileURLWithPath(S(dir));
  EXPECT_EQ(T(directory->absoluteString()), "file://localhost" + dir + "/");
  EXPECT_EQ(T(directory->path()), dir + "/");

  filetest::ScopedVariable home("HOME", "/home/ann");
  KSHomeDirectoryForUser(nil);
  EXPECT_EQ(T(KSURL::class_()->fileURLWithPath(S("~/x"))->absoluteString()), "file://localhost/home/ann/x");

  KSURL* relative = KSURL::class_()->fileURLWithPath(S("a b/c"));
  EXPECT_FALSE(relative->isKindOfClass(KSAbsoluteURL::class_()));
  EXPECT_EQ(T(relative->relativeString()), "a%20b/c");
  EXPECT_EQ(T(relative->path()), "a b/c");
  EXPECT_FALSE(relative->isFileURL());

  EXPECT_EQ(T(U("file:///x/y")->path()), "/x/y");
  EXPECT_EQ(T(U("http://h")->path()), "/");
  EXPECT_EQ(U("mailto:a@b")->host(), nil);

  KSURL* made = KSURL::class_()->alloc()->initWithScheme_host_path(S("http"), S("h:8"), S("/a b"));
  EXPECT_EQ(T(made->absoluteString()), "http://h%3A8/a%20b");
  made->release();
}

TEST_F(URLs, ANativePathRefusesWhatDecodingWouldSmuggleIn) {
  for (const char* text : {"http://h/a%2Fb", "http://h/a%2fb/c", "http://h/a%00b", "file://localhost/etc%2F..%2Fx"}) {
    KSURL* url = U(text);
    EXPECT_EQ(url->path(), nil) << text;
    EXPECT_EQ(url->relativePath(), nil) << text;
  }
  EXPECT_EQ(U("c/%2F", "http://h/a/")->path(), nil);
  for (Case c : {Case{"a%2Fb", "<nil>"}, {"/a%00", "<nil>"}, {"/a%20b/", "/a b/"}, {"", ""}, {"/", "/"},
                 {"/a%zz", "/a%zz"}, {"/%C3%A9", "/\xC3\xA9"}})
    EXPECT_EQ(T(S(c.in)->standardizedNativePath()), c.out) << c.in;
}

TEST_F(URLs, PercentEscapes) {
  EXPECT_EQ(T(S("a b/c")->stringByAddingPercentEscapes()), "a%20b%2Fc");
  KSString* plain = S("Az09-.+$_!*'(),");
  EXPECT_EQ(plain->stringByAddingPercentEscapes(), plain);
  EXPECT_EQ(T(S(":;?@&=~%\xC3\xA9")->stringByAddingPercentEscapes()), "%3A%3B%3F%40%26%3D%7E%25%C3%A9");
  EXPECT_EQ(T(S("a\xFF")->stringByAddingPercentEscapes()), "a%FF");  // a byte that is no UTF-8 goes as it was

  // Only "%" and two hexadecimal digits is an escape.
  for (Case c : {Case{"a%2", "a%2"}, {"%", "%"}, {"%zz%4", "%zz%4"}, {"%g1%41", "%g1A"}, {"%41%62", "Ab"},
                 {"%C3%A9", "\xC3\xA9"}, {"%FF", "\xFF"}, {"100%", "100%"}, {"%%41", "%A"}})
    EXPECT_EQ(T(S(c.in)->stringByRemovingPercentEscapes()), c.out) << c.in;
  KSString* unescaped = S("nothing");
  EXPECT_EQ(unescaped->stringByRemovingPercentEscapes(), unescaped);
  EXPECT_EQ(T(_KSURLEscapeSequenceForCharacter(0x1FA)), "%FA");
  EXPECT_EQ(T(_KSURLEscapeSequenceForCharacter(' ')), "%20");
}

TEST_F(URLs, URLPathOperations) {
  for (Case c : {Case{"/", "/"}, {"/a b/", "/a%20b/"}, {"", ""}, {"//a//b", "/a/b"}, {"~x/y", "%7Ex/y"}})
    EXPECT_EQ(T(S(c.in)->standardizedURLPath()), c.out) << c.in;
  KSString* same = S("a/b");
  EXPECT_EQ(same->standardizedURLPath(), same);

  for (Case c : {Case{"/a/b/", "/a/"}, {"/a/b", "/a/"}, {"a", ""}, {"/", ""}, {"", ""}})
    EXPECT_EQ(T(S(c.in)->urlPathByDeletingLastComponent()), c.out) << c.in;

  struct Append {
    const char* path;
    const char* component;
    const char* result;
  };
  for (Append c : {Append{"/a/b/", "c", "/a/b/c"}, {"/a/b", "c", "/a/c"}, {"/a/b/c", "../x", "/a/x"},
                   {"/a/b/", "..", "/a/"}, {"/a/", "//x", "/a/x"}, {"/a/b/c/", "../../y", "/a/y"}})
    EXPECT_EQ(T(S(c.path)->urlPathByAppendingComponent(S(c.component))), c.result) << c.path << " + " << c.component;
}

// A URL made relative to a base resolves back against that base to the
// same place; the unrelated stay as they were.
TEST_F(URLs, RelativeToABaseAndBack) {
  struct Pair {
    const char* url;
    const char* base;
    const char* relative;
  };
  for (Pair c : {Pair{"http://h/a/b/c", "http://h/a/d", "b/c"},
                 {"http://h/a/b/c", "http://h/a/b", "b/c"},
                 {"http://h/a/b/c", "http://h/a/b/", "c"},
                 {"http://h/a/b", "http://h/a/b/c", "../b"},
                 {"http://h/a", "http://h/a/b/c", "../../a"},
                 {"http://h/a/", "http://h/a/x", "./"},
                 {"http://h/x?q#f", "http://h/y", "x?q#f"},
                 {"http://h/a%3Fb", "http://h/", "/a%3Fb"},
                 {"http://h/x/y", "http://h/p/q", "../x/y"},
                 {"HTTP://H/a/c", "http://h/a/b", "c"}}) {
    KSURL* base = U(c.base);
    KSURL* relative = U(c.url)->URLRelativeToBaseURL(base);
    EXPECT_EQ(T(relative->relativeString()), c.relative) << c.url << " against " << c.base;
    EXPECT_EQ(relative->baseURL(), base->absoluteURL());
    KSURL* expected = U(c.url)->standardizedURL();
    EXPECT_EQ(T(relative->standardizedURL()->path()), T(expected->path())) << c.url;
    EXPECT_EQ(T(relative->query()), T(expected->query())) << c.url;
  }
  KSURL* other = U("http://other/x");
  EXPECT_EQ(other->URLRelativeToBaseURL(U("http://h/x")), other);
  EXPECT_EQ(other->URLRelativeToBaseURL(U("ftp://other/x")), other);
  EXPECT_EQ(other->URLRelativeToBaseURL(U("http://other/x")), other);
}

TEST_F(URLs, DescriptionHidesThePassword) {
  KSURL* url = U("http://u:s%65cret@h/a");
  EXPECT_EQ(T(url->description()), "http://u:***@h/a");
  EXPECT_EQ(T(url->relativeString()), "http://u:s%65cret@h/a");
  EXPECT_EQ(T(url->absoluteString()), "http://u:s%65cret@h/a");
  EXPECT_EQ(T(U("//v:pw@o/x", "http://u:secret@h/a")->description()), "//v:***@o/x -- http://u:***@h/a");
  EXPECT_EQ(T(U("http://u@h/a")->description()), "http://u@h/a");
  EXPECT_EQ(T(U("b", "http://h/a")->description()), "b -- http://h/a");
}

TEST_F(URLs, EqualityCopiesAndHash) {
  KSURL* a = U("b", "http://h/a");
  KSURL* b = U("b", "http://h/a");
  EXPECT_TRUE(a->isEqual(b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(U("b", "http://h/c")));
  EXPECT_FALSE(a->isEqual(U("b")));
  EXPECT_FALSE(a->isEqual(U("http://h/b")));
  EXPECT_FALSE(a->isEqual(S("b")));
  EXPECT_TRUE(U("http://h/b")->isEqual(U("http://h/b")));
  KSURL* copy = a->copy();
  EXPECT_EQ(copy, a);
  copy->release();
}

TEST_F(URLs, CodingKeepsTheStringAndTheBase) {
  for (KSURL* url : {U("http://u:p@h/a?q"), U("../b?x#y", "http://h/a/c"), U("plain")}) {
    KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(url);
    id back = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
    ASSERT_TRUE(ks::rootFace(back)->isKindOfClass(url->getClass())) << T(url->description());
    EXPECT_TRUE(url->isEqual(back)) << T(url->description());
    EXPECT_EQ(T(ks::as<KSURL>(back)->absoluteString()), T(url->absoluteString()));
  }
  // An archived absolute URL whose string lost its scheme decodes to nil,
  // without an exception and without leaking the half-made object.
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(U("ab:x"));
  std::string bytes(static_cast<const char*>(archive->bytes()), archive->length());
  size_t at = bytes.find("ab:x");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 2] = '/';
  KSData* patched = KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
  Raised raised = raisedBy([&] { EXPECT_EQ(KSUnarchiver::class_()->unarchiveObjectWithData(patched), nil); });
  EXPECT_EQ(raised.name, "");
}

TEST_F(URLs, FailuresRaiseInvalidArgument) {
  struct Failure {
    std::function<void()> block;
    const char* reason;
  };
  Failure failures[] = {
      {[] { KSURL::class_()->URLWithString(nil); }, "nil string parameter"},
      {[] { KSURL::class_()->fileURLWithPath(S("")); }, "must supply a non=empty path"},
      {[] { KSURL::class_()->fileURLWithPath(nil); }, "must supply a non=empty path"},
      {[] { KSURL::class_()->alloc()->initWithScheme_host_path(S("http"), S("h"), S("a/b")); },
       "path a/b is not absolute."},
      {[] { KSAbsoluteURL::class_()->alloc()->initWithString_relativeToURL(S("http://h"), U("http://b")); },
       "illegal to provide a non-nil base URL parameter when creating an absolute URL."},
      {[] { KSAbsoluteURL::class_()->alloc()->initWithString(S("//h/a")); },
       "must provide a scheme when creating an absolute URL"},
  };
  for (const Failure& f : failures) {
    Raised raised = raisedBy(f.block);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_NE(raised.reason.find(f.reason), std::string::npos) << raised.reason;
    EXPECT_EQ(raised.reason.rfind("*** -[", 0), 0u) << raised.reason;
  }
}

}  // namespace

}  // namespace url_test
