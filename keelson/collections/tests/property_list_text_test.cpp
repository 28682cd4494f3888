// The text forms of arrays and dictionaries and their files: the one-line
// rule, sorted keys, nesting, the strings-file form, writing and reading
// back, the mutable readers, the sample property list kept in the
// repository, and descriptions written on several threads at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include "collection_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace property_list_text_test {

namespace {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

std::string sourceRoot() { return TARVO_SOURCE_DIR; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file name in a fresh directory, removed with it.
struct ScratchFile {
  std::string dir, path;
  ScratchFile() {
    char pattern[] = "/tmp/ks_plist_XXXXXX";
    dir = mkdtemp(pattern);
    path = dir + "/file.plist";
  }
  ~ScratchFile() {
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
  void write(const std::string& contents) const { std::ofstream(path, std::ios::binary) << contents; }
};

KSArray* words(std::initializer_list<const char*> list) {
  KSMutableArray* a = KSMutableArray::class_()->arrayWithCapacity(4);
  for (const char* w : list) a->addObject(S(w));
  return a;
}

}  // namespace

TEST(PropertyListText, ArraysOnOneLineOrSeveral) {
  // Seven elements of ten characters: 2 + 7 * 10 + 6 * 2 = 84 on one line;
  // six of them and a shorter one make exactly 79 or 80.
  std::string ten(10, 'x');
  auto ofLength = [&](uint32_t n, uint32_t last) {
    KSMutableArray* a = KSMutableArray::class_()->arrayWithCapacity(8);
    for (uint32_t i = 0; i + 1 < n; i++) a->addObject(S(ten));
    a->addObject(S(std::string(last, 'y')));
    return a;
  };
  const struct {
    KSArray* array;
    std::string expected;
  } cases[] = {
      {KSArray::class_()->array(), "()"},
      {words({"a", "b", "c"}), "(a, b, c)"},
      {words({"a b", "", "-1", "x//y", "a/b"}), "(\"a b\", \"\", \"-1\", \"x//y\", a/b)"},
      {ofLength(7, 5), "(" + std::string("xxxxxxxxxx, ") + "xxxxxxxxxx, xxxxxxxxxx, xxxxxxxxxx, xxxxxxxxxx, xxxxxxxxxx, yyyyy)"},
      {ofLength(7, 6),
       "(\n    xxxxxxxxxx, \n    xxxxxxxxxx, \n    xxxxxxxxxx, \n    xxxxxxxxxx, \n    xxxxxxxxxx, \n    xxxxxxxxxx, \n"
       "    yyyyyy\n)"},
  };
  for (const auto& c : cases) EXPECT_EQ(cTextOrNil(c.array->description()), c.expected);
  EXPECT_EQ(ofLength(7, 5)->description()->length(), 79u);
}

TEST(PropertyListText, NestedArrayIndentation) {
  std::string ten(10, 'x');
  KSArray* inner = words({"aaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbb", "cccccccccccccccccccc", "dddddddddddddddddddd"});
  KSArray* outer = KSArray::class_()->arrayWithObjects(S("a"), inner);
  EXPECT_EQ(cTextOrNil(outer->description()),
            "(\n    a, \n    (\n        aaaaaaaaaaaaaaaaaaaa, \n        bbbbbbbbbbbbbbbbbbbb, \n"
            "        cccccccccccccccccccc, \n        dddddddddddddddddddd\n    )\n)");
  EXPECT_EQ(cTextOrNil(KSArray::class_()->arrayWithObject(words({"a", "b"}))->description()), "((a, b))");
}

TEST(PropertyListText, DictionariesSortTheirKeys) {
  KSDictionary* d = KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("2"), S("b"), S("1"), S("a"));
  EXPECT_EQ(cTextOrNil(d->description()), "{a = 1; b = 2; }");
  EXPECT_EQ(cTextOrNil(KSDictionary::class_()->dictionary()->description()), "{}");
  KSDictionary* nested = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      d, S("inner"), words({"x"}), S("list"), S("a long value that makes the whole too long for one line"), S("z"));
  EXPECT_EQ(cTextOrNil(nested->description()),
            "{\n    inner = {a = 1; b = 2; }; \n    list = (x); \n"
            "    z = \"a long value that makes the whole too long for one line\"; \n}");
  EXPECT_EQ(cTextOrNil(d->descriptionInStringsFileFormat()).size(), std::string("\"a\" = \"1\";\n\"b\" = \"2\";\n").size());
  EXPECT_EQ(cTextOrNil(KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("hello"), S("greeting"))
                     ->descriptionInStringsFileFormat()),
            "\"greeting\" = \"hello\";\n");
}

TEST(PropertyListText, KeysThatCannotCompareKeepTheirOrder) {
  // TestKey does not answer compare:.
  TestKey* k1 = newKey(1);
  TestKey* k2 = newKey(2);
  TestKey* k3 = newKey(3);
  KSDictionary* d =
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("v3"), k3, S("v1"), k1, S("v2"), k2);
  std::string expected = "{";
  KSArray* keys = d->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++)
    expected += cTextOrNil(ks::rootFace(keys->objectAtIndex(i))->description()) + " = " +
                cTextOrNil(ks::as<KSString>(d->objectForKey(keys->objectAtIndex(i)))) + "; ";
  EXPECT_EQ(cTextOrNil(d->description()), expected + "}");
  for (TestKey* k : {k1, k2, k3}) k->release();
}

TEST(PropertyListText, WrittenFilesReadBack) {
  ScratchFile file;
  KSArray* array = KSArray::class_()->arrayWithObjects(words({"a", "b c"}), S("\n"), KSData::class_()->dataWithBytes_length("\x01\x02\x03\x04\x05", 5));
  ASSERT_TRUE(array->writeToFile_atomically(S(file.path), YES));
  std::string written = readFile(file.path);
  EXPECT_EQ(written, "((a, \"b c\"), \"\\n\", <01020304 05>)\n");
  KSArray* back = KSArray::class_()->arrayWithContentsOfFile(S(file.path));
  ASSERT_NE(back, nil);
  EXPECT_TRUE(back->isEqualToArray(array));

  // Only the top level of a mutable read is mutable.
  KSMutableArray* mutableBack = KSMutableArray::class_()->alloc()->initWithContentsOfFile(S(file.path))->autorelease();
  ASSERT_NE(mutableBack, nil);
  EXPECT_TRUE(mutableBack->isKindOfClass(KSMutableArray::class_()));
  EXPECT_FALSE(ks::rootFace(mutableBack->objectAtIndex(0))->isKindOfClass(KSMutableArray::class_()));
  // A dictionary file is no array, and an array file no dictionary.
  EXPECT_EQ(KSDictionary::class_()->dictionaryWithContentsOfFile(S(file.path)), nil);

  KSDictionary* d = KSDictionary::class_()->dictionaryWithObjectsAndKeys(S("1"), S("a"));
  ASSERT_TRUE(d->writeToFile_atomically(S(file.path), NO));
  EXPECT_EQ(readFile(file.path), "{a = 1; }\n");
  EXPECT_EQ(KSArray::class_()->arrayWithContentsOfFile(S(file.path)), nil);
  KSMutableDictionary* md = KSMutableDictionary::class_()->alloc()->initWithContentsOfFile(S(file.path))->autorelease();
  ASSERT_NE(md, nil);
  md->setObject_forKey(S("2"), S("b"));
  EXPECT_EQ(md->count(), 2u);

  file.write("(a, ");
  EXPECT_EQ(KSArray::class_()->arrayWithContentsOfFile(S(file.path)), nil);
  EXPECT_EQ(KSArray::class_()->arrayWithContentsOfFile(S(file.dir + "/absent")), nil);
  EXPECT_FALSE(array->writeToFile_atomically(S(file.dir + "/no/such/dir"), YES));
}

TEST(PropertyListText, SampleReadsAndWritesBackCanonically) {
  std::string path = sourceRoot() + "/keelson/collections/tests/data/sample.plist";
  std::string canonical = readFile(path);
  ASSERT_FALSE(canonical.empty()) << path;
  KSDictionary* sample = KSDictionary::class_()->dictionaryWithContentsOfFile(S(path));
  ASSERT_NE(sample, nil);
  EXPECT_EQ(cTextOrNil(sample->_stringToWrite()), canonical);

  // The same text damaged: a value without its "=".
  std::string damaged = canonical;
  damaged.replace(damaged.find(" = "), 3, " ");
  id value = nil;
  std::string reason;
  KS_DURING
    value = S(damaged)->propertyList();
  KS_HANDLER
    reason = cTextOrNil(localException->reason());
  KS_ENDHANDLER
  EXPECT_EQ(value, nil);
  EXPECT_EQ(reason.rfind("*** Separator '=' expected;\nParse error line 2 (position ", 0), 0u) << reason;
  EXPECT_NE(reason.find("for units: (xObject, Dictionary, parseDictionary);"), std::string::npos) << reason;
}

TEST(PropertyListTextThreads, IndentationCacheGrowsUnderConcurrentWriters) {
  // Each thread writes arrays nested deeper than any before, so every one
  // of them may be the thread that grows the indentation cache.
  std::atomic<int> good{0};
  onThreads(4, [&](int index) {
    ks::AutoreleasePool pool;
    for (uint32_t depth = 3; depth < 40; depth++) {
      id nested = words({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"});
      for (uint32_t i = 0; i < depth; i++) nested = KSArray::class_()->arrayWithObject(nested);
      KSString* t = ks::as<KSArray>(nested)->description();
      std::string expected = std::string(4 * (depth + 1), ' ') + "aaaa";
      if (cTextOrNil(t).find("\n" + expected) != std::string::npos && index >= 0) good++;
    }
  });
  EXPECT_EQ(good.load(), 4 * 37);
  EXPECT_EQ(cTextOrNil(_KSIndentSpace(7)).size(), 28u);
}

}  // namespace property_list_text_test
