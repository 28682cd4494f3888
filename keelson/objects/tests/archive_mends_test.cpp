// Archives from outside that once could reach freed memory, allocate
// without bound or name the wrong kind of item: each now fails with
// KSInconsistentArchiveException (or the premature-end report) instead.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "archive_test_classes.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSArchiverClassNames.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSTypedStream.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

namespace {

KSData* dataOf(const Bytes& bytes) { return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size())); }

Bytes archived(id root) {
  KSData* data = KSArchiver::class_()->archivedDataWithRootObject(root);
  const auto* p = static_cast<const uint8_t*>(data->bytes());
  return Bytes(p, p + data->length());
}

Raised unarchiving(const Bytes& bytes) {
  return raisedBy([&] { KSUnarchiver::class_()->unarchiveObjectWithData(dataOf(bytes)); });
}

// The class record of an archived class named name, of version, whose superclass is KSObject.
Bytes classNamed(const std::string& name, uint8_t version = 0) {
  return Bytes{0x84, 0x84} + counted(name) + Bytes{version, 0x84, 0x84} + counted("KSObject") + Bytes{0x00, 0x85};
}

const Bytes kObjectType{0x84, 0x01, '@'};

}  // namespace

TEST(ArchiveMends, AnObjectReferredToWhileDecodedMayNotBeReplaced) {
  // Its initializer lets the receiver go (by release, then by dealloc)
  // after a child took a reference to it: the child must not be left
  // holding freed memory, and the archive is reported inconsistent.
  for (int32_t freesItself : {0, 1}) {
    Swapper* swapper = Swapper::class_()->alloc()->init()->autorelease();
    swapper->freesItself = freesItself;
    Pair* child = newPair(nil, nil)->autorelease();
    child->first = swapper;  // the back-reference; not retained, so no cycle
    swapper->child = child;
    Bytes archive = archived(swapper);
    child->first = nil;
    Raised raised = unarchiving(archive);
    EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
    EXPECT_EQ(raised.reason.rfind("*** KSUnarchiver: object 0x", 0), 0u) << raised.reason;
    EXPECT_NE(raised.reason.find("was referred to while it was decoded and then replaced"), std::string::npos);
  }
}

TEST(ArchiveMends, ALibraryCollectionMayNotContainItself) {
  // Once made, a dictionary keyed by itself recursed without end when its
  // key was copied; any such reference is now refused.
  KSMutableArray* array = KSMutableArray::class_()->array();
  array->addObject(ks::str<"x">());
  Bytes archive = archived(array);
  // The element (a new string, 0x84) becomes a reference to the array's own label.
  std::string text(archive.begin(), archive.end());
  size_t element = text.rfind("\x84\x84\x84");
  ASSERT_NE(element, std::string::npos);
  Bytes holding(archive.begin(), archive.begin() + long(element));
  holding = holding + Bytes{0x92, 0x86};
  Raised raised = unarchiving(holding);
  EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
  EXPECT_NE(raised.reason.find("of class KSConcreteMutableArray is referred to from inside itself"), std::string::npos)
      << raised.reason;
}

TEST(ArchiveMends, LabelsMustNameDefinedItemsOfTheKindExpected) {
  const Bytes leaf = Bytes{0x84} + classNamed("Leaf") + Bytes{0x84, 0x01, 'i', 0x01, 0x86};
  struct Case {
    Bytes bytes;
    std::string reason;
  } cases[] = {
      // The object's own label where its class should be.
      {header() + kObjectType + Bytes{0x84, 0x92}, "*** Incorrect archive: label -110 names no class"},
      // A label nothing was given yet.
      {header() + kObjectType + Bytes{0x95}, "*** Incorrect archive: label -107 names no object"},
      // The label of a class (Leaf's, -109) where an object should be.
      {header() + kObjectType + leaf + Bytes{0x92, 0x93}, "*** Incorrect archive: label -109 names no object"},
      // Shared-string labels never defined, for a type and for a class name.
      {header() + Bytes{0x93}, "*** Incorrect archive: unexpected byte"},
      {header() + kObjectType + Bytes{0x84, 0x84, 0x91}, "*** Incorrect archive: unexpected byte"},
      // A tag where an integer belongs.
      {header() + kObjectType + Bytes{0x84, 0x84, 0x86}, "*** Incorrect archive: unexpected byte"},
      {header() + kObjectType + Bytes(leaf.begin(), leaf.begin() + 3), "*** End of archive encountered prematurely at 22"},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy([&] {
      KSUnarchiver* unarchiver = KSUnarchiver::class_()->alloc()->initForReadingWithData(dataOf(c.bytes))->autorelease();
      while (!unarchiver->isAtEnd()) unarchiver->decodeObject();
    });
    EXPECT_EQ(raised.name, "KSInconsistentArchiveException") << c.reason;
    EXPECT_EQ(raised.reason, c.reason);
  }
}

TEST(ArchiveMends, CountsMayNotAskForMoreThanTheBytesLeft) {
  const Bytes huge{0x82, 0xFF, 0xFF, 0xFF, 0x00};
  const Bytes intType{0x84, 0x01, 'i'};
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"data", header() + kObjectType + Bytes{0x84} + classNamed("KSData") + intType + huge},
      {"array", header() + kObjectType + Bytes{0x84} + classNamed("KSArray") + intType + huge},
      {"mutable array", header() + kObjectType + Bytes{0x84} + classNamed("KSMutableArray") + intType + huge},
      {"dictionary", header() + kObjectType + Bytes{0x84} + classNamed("KSDictionary") + intType + huge},
      {"mutable dictionary", header() + kObjectType + Bytes{0x84} + classNamed("KSMutableDictionary") + intType + huge},
      {"string", header() + kObjectType + Bytes{0x84} + classNamed("KSString", 1) + Bytes{0x84, 0x01, '+'} + huge},
  };
  for (const Case& c : cases) {
    Raised raised = unarchiving(c.bytes);
    EXPECT_EQ(raised.name, "KSInconsistentArchiveException") << c.what;
    EXPECT_EQ(raised.reason, "*** End of archive encountered prematurely at " + std::to_string(c.bytes.size())) << c.what;
  }
}

TEST(ArchiveMends, AnAllowListIsAskedBeforeAClassIsLookedUp) {
  static std::vector<std::string> asked;
  asked.clear();
  Bytes archive = archived(newLeaf(4)->autorelease());
  KSSetUnarchiverClassFilter([](const char* name) -> BOOL {
    asked.push_back(name);
    return strcmp(name, "Leaf") != 0;
  });
  Raised raised = unarchiving(archive);
  KSSetUnarchiverClassFilter(nullptr);
  EXPECT_EQ(raised.reason, "*** class error for 'Leaf': class not allowed");
  EXPECT_EQ(asked, std::vector<std::string>{"Leaf"});

  raised = raisedBy([&] {
    KSUnarchiver* unarchiver = KSUnarchiver::class_()->alloc()->initForReadingWithData(dataOf(archive))->autorelease();
    unarchiver->setClassFilter([](const char* name) -> BOOL { return strcmp(name, "KSObject") != 0; });
    unarchiver->decodeObject();
  });
  EXPECT_EQ(raised.reason, "*** class error for 'KSObject': class not allowed");
}

TEST(ArchiveMends, ObjectsNestToABoundedDepth) {
  KSArray* nested = KSArray::class_()->array();
  for (uint32_t i = 0; i < ks::typedstream::kMostObjectNesting + 10; i++) nested = KSArray::class_()->arrayWithObject(nested);
  Raised raised = unarchiving(archived(nested));
  EXPECT_EQ(raised.name, "KSInconsistentArchiveException");
  EXPECT_EQ(raised.reason, "*** KSUnarchiver: objects nested more than 512 deep");
  KSArray* shallow = KSArray::class_()->arrayWithObject(KSArray::class_()->arrayWithObject(ks::str<"x">()));
  EXPECT_TRUE(shallow->isEqual(KSUnarchiver::class_()->unarchiveObjectWithData(dataOf(archived(shallow)))));
}

TEST(ArchiveMends, SubstitutionTablesAreSafeUnderConcurrentUse) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t] {
      std::string name = "Concurrent" + std::to_string(t);
      for (int i = 0; i < 2000; i++) {
        ks::archivenames::setDecodedName(name.c_str(), "Leaf");
        EXPECT_STREQ(ks::archivenames::decodedName(name.c_str()), "Leaf");
        EXPECT_STREQ(ks::archivenames::decodedName("KSTimeZoneDetail"), "KSTimeZoneDetailDecoder");
        ks::archivenames::setDecodedName(name.c_str(), nullptr);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ks::archivenames::decodedName("Concurrent0"), nullptr);
}

// A free is kept back only by the freeing thread's own unarchivers: while
// threads decode at once, each one's referred-to object stays until its
// unarchiver ends (freed at once it would be read after its free), and the
// plain objects they decode and free meanwhile are whole.
TEST(ArchiveMends, ObjectsFreedWhileDecodedAreKeptForTheirOwnThread) {
  Bytes swapping[2], plain;
  for (int32_t freesItself : {0, 1}) {
    Swapper* swapper = Swapper::class_()->alloc()->init()->autorelease();
    swapper->freesItself = freesItself;
    Pair* child = newPair(nil, nil)->autorelease();
    child->first = swapper;
    swapper->child = child;
    swapping[freesItself] = archived(swapper);
    child->first = nil;
  }
  plain = archived(newLeaf(5)->autorelease());
  std::atomic<int> wrong{0};
  onThreads(4, [&](int t) {
    for (int i = 0; i < 150; i++) {
      ks::AutoreleasePool pool;
      Raised raised = unarchiving(swapping[(i + t) % 2]);
      if (raised.name != "KSInconsistentArchiveException") wrong++;
      if (static_cast<Leaf*>(KSUnarchiver::class_()->unarchiveObjectWithData(dataOf(plain)))->value != 5) wrong++;
      newLeaf(t)->release();
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

namespace {

// Counts what the walk hands a coder, touching no bytes.
struct CountingOp {
  uint32_t scalars = 0;
  uint32_t byteRuns = 0;
  void scalar(char, void*) { scalars++; }
  void bytes(void*, uint32_t) { byteRuns++; }
};

}  // namespace

TEST(ArchiveMends, ArraysOfElementsWithoutSizeAreWalkedOnce) {
  struct Case {
    const char* type;
    uint32_t byteRuns;
  };
  const Case cases[] = {{"[1000000000()]", 1}, {"[4000000000{?=}]", 0}, {"[1000000000[0i]]", 0}};
  for (const Case& c : cases) {
    CountingOp op;
    uint8_t place[16] = {};
    const char* end = ks::typedstream::walk(c.type, place, op, c.type);
    EXPECT_EQ(*end, '\0') << c.type;
    EXPECT_EQ(op.scalars, 0u) << c.type;
    EXPECT_EQ(op.byteRuns, c.byteRuns) << c.type;
  }
}
