// Tests of the data cluster: the text form and hash, the storage each
// initializer picks (inline up to the platform's figure, pages from one
// page on), mutable growth, copy-on-write copies of mapped files, windows,
// the inline reference count, the range and size checks that must not wrap,
// serialized integers and aligned blocks, files, and URLs.
#include <gtest/gtest.h>
#include <malloc.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "keelson/collections/KSConcreteData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSFileMapper.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt_thread.h"

namespace data_test {

namespace {

using Bytes = std::vector<uint8_t>;

KSData* dataOf(const Bytes& bytes) {
  return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
}

KSMutableData* mutableOf(const Bytes& bytes) {
  return KSMutableData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
}

Bytes bytesOf(KSData* data) {
  auto* p = static_cast<const uint8_t*>(data->bytes());
  return Bytes(p, p + data->length());
}

Bytes patterned(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; i++) bytes[i] = uint8_t(i * 7 + 1);
  return bytes;
}

KSString* str(const std::string& s) { return KSString::class_()->stringWithUTF8String(s.c_str()); }

uint32_t pageSize() { return uint32_t(KSPageSize()); }

struct DataTest : ::testing::Test {
  ks::AutoreleasePool pool;
};

}  // namespace

TEST_F(DataTest, TextFormGroupsFourBytesFollowedByABlank) {
  struct Case {
    Bytes bytes;
    const char* text;
  } cases[] = {
      {{}, "<>"},
      {{1, 2}, "<0102>"},
      {{1, 2, 3, 4}, "<01020304 >"},
      {{1, 2, 3, 4, 5}, "<01020304 05>"},
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, "<00112233 44556677 >"},
      {{0xAB, 0xCD, 0xEF}, "<abcdef>"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8TextOrNil(dataOf(c.bytes)->description()), c.text);
}

TEST_F(DataTest, HashReadsOnlyTheFirstSixteenBytes) {
  EXPECT_EQ(dataOf({})->hash(), 0u);
  Bytes a = patterned(40), b = a;
  b[16] ^= 0xFF;
  b[39] ^= 0xFF;
  EXPECT_EQ(dataOf(a)->hash(), dataOf(b)->hash());
  b[15] ^= 0xFF;
  EXPECT_NE(dataOf(a)->hash(), dataOf(b)->hash());
  // The bytes are taken from the last back to the first: 01 02 is (2 << 4) + 1.
  EXPECT_EQ(dataOf({1, 2})->hash(), 0x21u);
}

TEST_F(DataTest, EqualityComparesBytesAcrossTheCluster) {
  KSData* a = dataOf({1, 2, 3});
  EXPECT_TRUE(a->isEqual(mutableOf({1, 2, 3})));
  EXPECT_TRUE(mutableOf({1, 2, 3})->isEqualToData(a));
  EXPECT_FALSE(a->isEqualToData(dataOf({1, 2})));
  EXPECT_FALSE(a->isEqualToData(dataOf({1, 2, 4})));
  EXPECT_FALSE(a->isEqualToData(nullptr));
  EXPECT_FALSE(a->isEqual(str("abc")));
  EXPECT_TRUE(dataOf({})->isEqualToData(KSMutableData::class_()->data()));
}

// Contents up to the inline figure live in an object of the normal size;
// one byte more enlarges it by exactly that byte; a page lies in a mapping.
TEST_F(DataTest, ImmutableStorageByLength) {
  uint32_t page = pageSize();
  for (uint32_t n : {1u, KSConcreteDataInlineCapacity, KSConcreteDataInlineCapacity + 1, page - 1}) {
    SCOPED_TRACE(n);
    Bytes bytes = patterned(n);
    KSConcreteData* d = ks::as<KSConcreteData>(dataOf(bytes));
    EXPECT_TRUE(d->_state.has(KSDataInline));
    EXPECT_EQ(d->bytes(), static_cast<const void*>(&d->_bytes));
    EXPECT_EQ(d->_capacity, n);
    size_t needed = sizeof(KSConcreteData) + (n > KSConcreteDataInlineCapacity ? n - KSConcreteDataInlineCapacity : 0);
    EXPECT_GE(malloc_usable_size(d), needed);
    EXPECT_EQ(bytesOf(d), bytes);
  }
  Bytes onePage = patterned(page);
  KSConcreteData* d = ks::as<KSConcreteData>(dataOf(onePage));
  EXPECT_FALSE(d->_state.has(KSDataInline));
  EXPECT_TRUE(d->_state.has(KSDataHasVM));
  EXPECT_NE(d->fileMapper(), nullptr);
  EXPECT_EQ(d->_capacity, page);
  EXPECT_EQ(bytesOf(d), onePage);
}

TEST_F(DataTest, NoCopyOfAnEmptyBufferFreesItAtOnce) {
  void* block = malloc(16);
  KSData* d = _KSNewImmutableDataNoCopy(block, 0, nullptr);
  EXPECT_EQ(d->length(), 0u);
  d->release();  // the leak checker sees block freed
}

TEST_F(DataTest, BorrowedBytesAreNeitherCopiedNorFreed) {
  static const char blob[] = "borrowed";
  KSData* d = KSData::class_()->alloc()->initWithBytes_length_copy_freeWhenDone_bytesAreVM(blob, 8, NO, NO, NO);
  EXPECT_EQ(d->bytes(), static_cast<const void*>(blob));
  d->release();
}

TEST_F(DataTest, MutableCapacityRule) {
  KSConcreteMutableData* d = ks::as<KSConcreteMutableData>(KSMutableData::class_()->dataWithCapacity(100));
  EXPECT_EQ(d->_capacity, 128u);
  EXPECT_EQ(d->_bytes, nullptr);
  KSConcreteMutableData* empty = ks::as<KSConcreteMutableData>(KSMutableData::class_()->dataWithCapacity(0));
  EXPECT_EQ(empty->_capacity, 0u);
  EXPECT_EQ(empty->_bytes, nullptr);
}

TEST_F(DataTest, AppendingOneByteAtATimeGrowsByHalves) {
  KSConcreteMutableData* d = ks::as<KSConcreteMutableData>(KSMutableData::class_()->data());
  EXPECT_EQ(d->_capacity, 0u);
  std::vector<uint32_t> capacities;
  for (uint8_t i = 1; i <= 17; i++) {
    d->appendBytes_length(&i, 1);
    capacities.push_back(d->_capacity);
  }
  std::vector<uint32_t> expected = {4, 4, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 28};
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(bytesOf(d)[16], 17);
}

TEST_F(DataTest, GrowthPastAPageMovesToWholePages) {
  uint32_t page = pageSize();
  KSConcreteMutableData* d = ks::as<KSConcreteMutableData>(KSMutableData::class_()->dataWithCapacity(16));
  Bytes bytes = patterned(page + 10);
  d->appendBytes_length(bytes.data(), 20);
  d->appendBytes_length(bytes.data() + 20, page - 10);
  EXPECT_TRUE(d->_state.has(KSMutableDataHasVM));
  EXPECT_EQ(d->_capacity % page, 0u);
  EXPECT_GE(d->_capacity, page + 10);
  EXPECT_EQ(bytesOf(d), bytes);
}

TEST_F(DataTest, SetLengthZeroesWhatItUncovers) {
  KSMutableData* d = mutableOf({1, 2, 3, 4, 5, 6});
  KSConcreteMutableData* c = ks::as<KSConcreteMutableData>(d);
  uint32_t capacity = c->_capacity;
  void* buffer = c->_bytes;
  d->setLength(2);
  EXPECT_EQ(c->_capacity, capacity);
  EXPECT_EQ(c->_bytes, buffer);
  d->setLength(6);
  EXPECT_EQ(bytesOf(d), (Bytes{1, 2, 0, 0, 0, 0}));
}

TEST_F(DataTest, EditsAndTheirBounds) {
  KSMutableData* d = mutableOf({1, 2, 3});
  d->replaceBytesInRange_withBytes(KSRange{3, 2}, "\x09\x08");  // at the end: appends
  EXPECT_EQ(bytesOf(d), (Bytes{1, 2, 3, 9, 8}));
  d->replaceBytesInRange_withBytes(KSRange{4, 3}, "\x07\x07\x07");  // runs past: lengthens
  EXPECT_EQ(bytesOf(d), (Bytes{1, 2, 3, 9, 7, 7, 7}));
  d->resetBytesInRange(KSRange{1, 2});
  EXPECT_EQ(bytesOf(d), (Bytes{1, 0, 0, 9, 7, 7, 7}));
  d->setData(dataOf({5}));
  EXPECT_EQ(bytesOf(d), (Bytes{5}));
  d->appendData(d);
  EXPECT_EQ(bytesOf(d), (Bytes{5, 5}));
  d->increaseLengthBy(2);
  EXPECT_EQ(bytesOf(d), (Bytes{5, 5, 0, 0}));
  Raised r = raisedBy([&] { d->replaceBytesInRange_withBytes(KSRange{5, 1}, "x"); });
  EXPECT_EQ(r.name, "KSRangeException");
  EXPECT_EQ(r.reason, "*** -[KSConcreteMutableData replaceBytesInRange:withBytes:]: location 5 exceeds data length 4");
}

TEST_F(DataTest, ReadsOfRanges) {
  KSData* d = dataOf({1, 2, 3, 4});
  uint8_t buffer[4] = {0, 0, 0, 0};
  d->getBytes_range(buffer, KSRange{2, 10});  // cut at the end
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{3, 4, 0, 0}));
  Raised r = raisedBy([&] { d->getBytes_range(buffer, KSRange{4, 1}); });
  EXPECT_EQ(r.reason, "*** -[KSConcreteData getBytes:range:]: location 4 exceeds data length 4");
  d->getBytes_range(buffer, KSRange{9, 0});  // nothing for an empty range
  uint8_t two[2];
  d->getBytes_length(two, 2);
  EXPECT_EQ(Bytes(two, two + 2), (Bytes{1, 2}));
}

TEST_F(DataTest, SubdataCopiesSmallRangesAndWindowsLargeOnes) {
  Bytes bytes = patterned(300);
  KSData* d = dataOf(bytes);
  KSData* small = d->subdataWithRange(KSRange{5, 10});
  EXPECT_EQ(small->isa, __KSConcreteDataClass);
  EXPECT_EQ(bytesOf(small), Bytes(bytes.begin() + 5, bytes.begin() + 15));
  KSData* window = d->subdataWithRange(KSRange{100, 100});
  EXPECT_EQ(window->isa, KSSubrangeData::class_());
  EXPECT_EQ(window->bytes(), static_cast<const uint8_t*>(d->bytes()) + 100);
  EXPECT_EQ(d->subdataWithRange(KSRange{0, 300}), d);
  EXPECT_EQ(d->subdataWithRange(KSRange{300, 0})->length(), 0u);
  // A mutable receiver copies ranges up to 0x7FFF bytes.
  EXPECT_EQ(mutableOf(bytes)->subdataWithRange(KSRange{100, 100})->isa, __KSConcreteDataClass);
}

TEST_F(DataTest, AWindowOfAWindowReadsLikeADirectWindow) {
  Bytes bytes = patterned(100000);
  KSData* d = dataOf(bytes);
  KSData* outer = d->subdataWithRange(KSRange{100, 80000});
  // Ranges above 0x7FFF of any data are windows.
  KSData* inner = outer->subdataWithRange(KSRange{50, 40000});
  KSData* direct = d->subdataWithRange(KSRange{150, 40000});
  ASSERT_EQ(inner->isa, KSSubrangeData::class_());
  EXPECT_TRUE(inner->isEqualToData(direct));
  EXPECT_EQ(inner->bytes(), direct->bytes());
  EXPECT_EQ(ks::as<KSSubrangeData>(inner)->_data, d);
  EXPECT_EQ(inner->deserializeIntAtIndex(39996), direct->deserializeIntAtIndex(39996));
  KSSubrangeData* made = KSSubrangeData::class_()->alloc()->initWithData_range(outer, KSRange{10, 5});
  EXPECT_EQ(made->_data, d);
  EXPECT_EQ(made->_range.location, 110u);
  made->release();
  Raised r = raisedBy([&] { outer->subdataWithRange(KSRange{70000, 10001}); });
  EXPECT_EQ(r.reason, "*** -[KSSubrangeData subdataWithRange:]: range {70000, 10001} exceeds data length 80000");
}

// Locations and lengths near 2^32 must not wrap round to look small.
TEST_F(DataTest, RangeArithmeticNeverWraps) {
  KSData* d = dataOf(patterned(100));
  KSMutableData* m = mutableOf(patterned(100));
  struct Case {
    const char* what;
    std::function<void()> block;
    const char* name;
  } cases[] = {
      {"subdata", [&] { d->subdataWithRange(KSRange{50, 0xFFFFFFF0u}); }, "KSRangeException"},
      {"getBytes", [&] { uint8_t b; d->getBytes_range(&b, KSRange{0xFFFFFFF0u, 0x20}); }, "KSRangeException"},
      {"replace", [&] { m->replaceBytesInRange_withBytes(KSRange{50, 0xFFFFFFF0u}, "x"); }, "KSInvalidArgumentException"},
      {"reset", [&] { m->resetBytesInRange(KSRange{100, 0xFFFFFFFFu}); }, "KSInvalidArgumentException"},
      {"window", [&] {
         KSSubrangeData::class_()->alloc()->initWithData_range(d, KSRange{60, 0xFFFFFFF0u});
       }, "KSRangeException"},
      {"int at index", [&] { d->deserializeIntAtIndex(0xFFFFFFFEu); }, "KSRangeException"},
      {"ints at index", [&] { uint32_t v[2]; d->deserializeInts_count_atIndex(v, 0x40000001u, 0); }, "KSRangeException"},
      {"int at cursor", [&] { uint32_t c = 98; d->deserializeIntAtCursor(&c); }, "KSRangeException"},
      {"bytes at cursor", [&] { uint32_t c = 10; uint8_t b[4]; d->deserializeBytes_length_atCursor(b, 0xFFFFFFF8u, &c); }, "KSRangeException"},
      {"serialize at index", [&] { m->serializeInt_atIndex(1, 0xFFFFFFFEu); }, "KSInvalidArgumentException"},
      {"append", [&] { m->appendBytes_length("x", 0x3FFFFFC0u); }, "KSInvalidArgumentException"},
      {"increase", [&] { m->increaseLengthBy(0x3FFFFFC0u); }, "KSInvalidArgumentException"},
      {"set length", [&] { m->setLength(0x40000000u); }, "KSInvalidArgumentException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(raisedBy(c.block).name, c.name);
  }
  EXPECT_EQ(m->length(), 100u);
  Raised r = raisedBy([&] { m->increaseLengthBy(0x3FFFFFC0u); });
  EXPECT_EQ(r.reason, "*** -[KSConcreteMutableData increaseLengthBy:]: absurd length: 1073741860");
}

TEST_F(DataTest, InlineReferenceCountSaturates) {
  KSConcreteData* d = ks::as<KSConcreteData>(KSData::class_()->alloc()->initWithBytes_length("ab", 2));
  d->retain();
  EXPECT_EQ(d->retainCount(), 2u);
  d->release();
  d->_state.setCount(0x1FFFFFFE);
  d->retain();
  d->retain();
  EXPECT_EQ(d->retainCount(), 0x20000000u);
  d->release();
  EXPECT_EQ(d->retainCount(), 0x20000000u);
  d->_state.setCount(0);  // let the test free it
  d->release();
}

TEST_F(DataTest, SerializedIntegersAreLittleEndian) {
  KSMutableData* d = KSMutableData::class_()->data();
  d->serializeInt(0x12345678);
  EXPECT_EQ(bytesOf(d), (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(d->deserializeIntAtIndex(0), 0x12345678);
  // A write past the end zeroes the gap before it.
  d->serializeInt_atIndex(-1, 8);
  EXPECT_EQ(bytesOf(d), (Bytes{0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  uint32_t values[3];
  uint32_t cursor = 0;
  d->deserializeInts_count_atCursor(values, 3, &cursor);
  EXPECT_EQ(cursor, 12u);
  EXPECT_EQ(values[2], 0xFFFFFFFFu);
  Raised r = raisedBy([&] { d->deserializeIntAtIndex(10); });
  EXPECT_EQ(r.reason, "*** -[KSConcreteMutableData deserializeIntAtIndex:]: range {10, 4} exceeds data length 12");
}

// Blocks of a page or more start on a page boundary of the data.
TEST_F(DataTest, AlignedBlocks) {
  uint32_t page = pageSize();
  struct Case {
    const char* what;
    uint32_t before;   // bytes already in the data
    uint32_t length;   // of the block
    bool marker;
    uint32_t padding;
  } cases[] = {
      {"five bytes", 0, 5, false, 0},
      {"a page starting page-aligned", page - 4, page, false, 0},
      {"a page into empty data", 0, page, true, page - 12},
      {"a whole page of padding", page - 12, page, true, page},
      {"a page after 100 bytes", 100, page + 1, true, page - 112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KSMutableData* d = KSMutableData::class_()->dataWithLength(c.before);
    Bytes block = patterned(c.length);
    d->serializeAlignedBytes_length(block.data(), c.length);
    uint32_t header = c.marker ? 12 + c.padding : 4;
    uint32_t tail = (4 - c.length % 4) % 4;
    ASSERT_EQ(d->length(), c.before + header + c.length + tail);
    if (c.marker) {
      EXPECT_EQ(uint32_t(d->deserializeIntAtIndex(c.before)), 0x80000000u);
      EXPECT_EQ(uint32_t(d->deserializeIntAtIndex(c.before + 8)), c.padding);
      EXPECT_EQ((c.before + header) % page, 0u);
    }
    uint32_t cursor = c.before;
    EXPECT_EQ(d->deserializeAlignedBytesLengthAtCursor(&cursor), c.length);
    EXPECT_EQ(cursor, c.before + header);
    Bytes read(c.length);
    d->deserializeBytes_length_atCursor(read.data(), c.length, &cursor);
    EXPECT_EQ(read, block);
    Bytes all = bytesOf(d);
    EXPECT_EQ(Bytes(all.end() - tail, all.end()), Bytes(tail, 0));
  }
}

TEST_F(DataTest, AMarkerWhosePaddingRunsPastTheDataRaises) {
  KSMutableData* d = KSMutableData::class_()->data();
  uint32_t header[3] = {0x80000000u, 4, 0xFFFFFFF8u};
  d->serializeInts_count(header, 3);
  uint32_t cursor = 0;
  EXPECT_EQ(raisedBy([&] { d->deserializeAlignedBytesLengthAtCursor(&cursor); }).name, "KSRangeException");
}

struct DataFileTest : DataTest {
  ostest::ScratchDirectory dir;
};

TEST_F(DataFileTest, ReadingAndWritingFiles) {
  std::string path = dir / "bytes.bin";
  EXPECT_EQ(KSData::class_()->dataWithContentsOfFile(str(path)), nullptr);
  ostest::writeFile(path, "");
  KSData* empty = KSData::class_()->dataWithContentsOfFile(str(path));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length(), 0u);
  EXPECT_TRUE(dataOf({1, 2, 3})->writeToFile_atomically(str(path), YES));
  EXPECT_EQ(ostest::readFile(path), std::string("\x01\x02\x03", 3));
  EXPECT_TRUE(KSData::class_()->data()->writeToFile_atomically(str(path), NO));
  EXPECT_EQ(ostest::readFile(path), "");
  EXPECT_FALSE(dataOf({1})->writeToFile_atomically(str(dir / "missing/x"), YES));
  EXPECT_EQ(KSData::class_()->dataWithContentsOfFile(str(dir.path)), nullptr);
}

// A path longer than any fixed buffer of old is used whole.
TEST_F(DataFileTest, LongPathsAreUsedWhole) {
  std::string deep = dir.path;
  for (int i = 0; i < 6; i++) {
    deep += "/" + std::string(60, char('a' + i));
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  std::string path = deep + "/file";
  ASSERT_GT(path.size(), 300u);
  EXPECT_TRUE(dataOf({4, 5})->writeToFile_atomically(str(path), YES));
  KSData* read = KSData::class_()->dataWithContentsOfFile(str(path));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(bytesOf(read), (Bytes{4, 5}));
}

TEST_F(DataFileTest, MappedFileAndItsMutableCopySharePages) {
  std::string path = dir / "mapped.bin";
  Bytes bytes = patterned(3 * pageSize() + 5);
  ostest::writeFile(path, std::string(bytes.begin(), bytes.end()));
  KSConcreteData* mapped = ks::as<KSConcreteData>(KSData::class_()->dataWithContentsOfMappedFile(str(path)));
  ASSERT_NE(mapped, nullptr);
  EXPECT_TRUE(mapped->_state.has(KSDataHasVM));
  EXPECT_EQ(bytesOf(mapped), bytes);
  KSConcreteMutableData* copy = ks::as<KSConcreteMutableData>(mapped->mutableCopy());
  EXPECT_EQ(copy->_fileMapper, mapped->_fileMapper);
  EXPECT_TRUE(copy->_state.has(KSMutableDataIsCopy));
  static_cast<uint8_t*>(copy->mutableBytes())[0] ^= 0xFF;
  copy->appendBytes_length("z", 1);
  EXPECT_EQ(bytesOf(mapped), bytes);
  EXPECT_EQ(ostest::readFile(path), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(bytesOf(copy)[0], uint8_t(bytes[0] ^ 0xFF));
  copy->release();
  // The system's atomic writes rename: the mapping keeps the old file's pages.
  EXPECT_TRUE(dataOf({9, 9, 9})->writeToFile_atomically(str(path), YES));
  EXPECT_EQ(bytesOf(mapped), bytes);
}

TEST_F(DataFileTest, MutableCopiesOfPageStorageAreCopyOnWrite) {
  Bytes bytes = patterned(2 * pageSize());
  KSMutableData* original = mutableOf(bytes);
  KSConcreteMutableData* copy = ks::as<KSConcreteMutableData>(original->mutableCopy());
  EXPECT_TRUE(copy->_state.has(KSMutableDataIsCopy));
  EXPECT_TRUE(ks::as<KSConcreteMutableData>(original)->_state.has(KSMutableDataIsCopy));
  static_cast<uint8_t*>(original->mutableBytes())[1] = 0;
  static_cast<uint8_t*>(copy->mutableBytes())[2] = 0;
  EXPECT_EQ(bytesOf(copy)[1], bytes[1]);
  EXPECT_EQ(bytesOf(original)[2], bytes[2]);
  copy->release();
  // A second copy of the shared original copies its bytes.
  KSMutableData* second = original->mutableCopy();
  EXPECT_TRUE(second->isEqualToData(original));
  second->release();
  KSData* immutable = original->copy();
  EXPECT_TRUE(immutable->isEqualToData(original));
  immutable->release();
}

TEST_F(DataFileTest, MutableMappedFile) {
  std::string path = dir / "m.bin";
  ostest::writeFile(path, "hello");
  KSMutableData* d = KSMutableData::class_()->dataWithContentsOfMappedFile(str(path));
  ASSERT_NE(d, nullptr);
  d->appendBytes_length("!", 1);
  EXPECT_EQ(std::string(static_cast<const char*>(d->bytes()), d->length()), "hello!");
  EXPECT_EQ(ostest::readFile(path), "hello");
  EXPECT_EQ(KSMutableData::class_()->dataWithContentsOfMappedFile(str(dir / "none")), nullptr);
  ostest::writeFile(path, "");
  KSData* empty = KSData::class_()->dataWithContentsOfMappedFile(str(path));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length(), 0u);
  EXPECT_EQ(KSMutableData::class_()->dataWithContentsOfMappedFile(str(path))->length(), 0u);
}

// ---- URLs: a small URL class of the tests answers what data objects ask.

struct TestURL : KSObject {
  KS_CLASS_FACE(TestURL)
  BOOL isFile;
  KSString* pathString;
  KSData* resource;
};
struct TestURLHandle : KSObject {
  KS_CLASS_FACE(TestURLHandle)
  TestURL* url;
};

namespace {
BOOL urlIsFileURL(TestURL* self, SEL) { return self->isFile; }
KSString* urlPath(TestURL* self, SEL) { return self->pathString; }
KSData* urlResourceData(TestURL* self, SEL, BOOL) { return self->resource; }
id urlHandle(TestURL* self, SEL, BOOL) {
  TestURLHandle* handle = TestURLHandle::class_()->alloc()->init();
  handle->url = self;
  return handle->autorelease();
}
BOOL handleWriteData(TestURLHandle* self, SEL, KSData* data) {
  self->url->resource = data;
  return YES;
}

TestURL* newURL(bool isFile, KSString* path, KSData* resource) {
  TestURL* url = TestURL::class_()->alloc()->init();
  url->isFile = isFile;
  url->pathString = path;
  url->resource = resource;
  return url->autorelease();
}
}  // namespace

KS_CLASS_DEFINITION(TestURL, KSObject);
static ks::ClassRegistration<TestURL> testURLRegistration({
    ks::method<urlIsFileURL>("isFileURL"),
    ks::method<urlPath>("path"),
    ks::method<urlResourceData>("resourceDataUsingCache:"),
    ks::method<urlHandle>("URLHandleUsingCache:"),
});
KS_CLASS_DEFINITION(TestURLHandle, KSObject);
static ks::ClassRegistration<TestURLHandle> testURLHandleRegistration({
    ks::method<handleWriteData>("writeData:"),
});

TEST_F(DataFileTest, URLs) {
  std::string path = dir / "u.bin";
  TestURL* file = newURL(true, str(path), nullptr);
  EXPECT_TRUE(dataOf({7, 8})->writeToURL_atomically(file, YES));
  EXPECT_EQ(bytesOf(KSData::class_()->dataWithContentsOfURL(file)), (Bytes{7, 8}));
  TestURL* remote = newURL(false, nullptr, dataOf({1}));
  KSMutableData* fetched = KSMutableData::class_()->dataWithContentsOfURL(remote);
  EXPECT_EQ(bytesOf(fetched), (Bytes{1}));
  KSData* sent = dataOf({3});
  EXPECT_TRUE(sent->writeToURL_atomically(remote, NO));
  EXPECT_EQ(remote->resource, sent);
  EXPECT_EQ(KSData::class_()->dataWithContentsOfURL(newURL(false, nullptr, nullptr)), nullptr);
}

// ---- The abstract classes over a subclass that answers only the primitives.

struct VectorData : KSMutableData {
  KS_CLASS_FACE(VectorData)
  Bytes* vector;
};

namespace {
uint32_t vdLength(VectorData* self, SEL) { return uint32_t(self->vector->size()); }
const void* vdBytes(VectorData* self, SEL) { return self->vector->data(); }
void* vdMutableBytes(VectorData* self, SEL) { return self->vector->data(); }
void vdSetLength(VectorData* self, SEL, uint32_t n) { self->vector->resize(n, 0); }
id vdInitWithCapacity(VectorData* self, SEL, uint32_t) {
  self->vector = new Bytes();
  return self;
}
void vdDealloc(VectorData* self, SEL cmd) {
  delete self->vector;
  ks::sendSuper<void>(&VectorData::_obrt_class, self, cmd);
}
}  // namespace

KS_CLASS_DEFINITION(VectorData, KSMutableData);
static ks::ClassRegistration<VectorData> vectorDataRegistration({
    ks::method<vdLength>("length"),
    ks::method<vdBytes>("bytes"),
    ks::method<vdMutableBytes>("mutableBytes"),
    ks::method<vdSetLength>("setLength:"),
    ks::method<vdInitWithCapacity>("initWithCapacity:"),
    ks::method<vdDealloc>("dealloc"),
});

TEST_F(DataTest, GeneralPathsOverPrimitivesAlone) {
  VectorData* d = ks::as<VectorData>(VectorData::class_()->alloc()->initWithCapacity(0));
  d->appendBytes_length("\x01\x02", 2);
  d->serializeInt(0x0A0B0C0D);
  d->serializeInt_atIndex(7, 2);
  EXPECT_EQ(bytesOf(d), (Bytes{1, 2, 7, 0, 0, 0}));
  EXPECT_EQ(d->deserializeIntAtIndex(2), 7);
  EXPECT_EQ(raisedBy([&] { d->serializeInt_atIndex(1, 7); }).name, "KSRangeException");
  EXPECT_EQ(raisedBy([&] { d->serializeInt_atIndex(1, 0xFFFFFFFEu); }).name, "KSRangeException");
  EXPECT_EQ(raisedBy([&] { d->appendBytes_length("x", 0x3FFFFFFFu); }).name, "KSInvalidArgumentException");
  d->increaseLengthBy(2);
  EXPECT_EQ(d->length(), 8u);
  EXPECT_EQ(utf8TextOrNil(d->description()), "<01020700 00000000 >");
  EXPECT_TRUE(d->isEqual(dataOf({1, 2, 7, 0, 0, 0, 0, 0})));
  KSData* copy = d->copy();
  EXPECT_EQ(copy->isa, __KSConcreteDataClass);
  EXPECT_TRUE(copy->isEqualToData(d));
  copy->release();
  d->release();
  KSData* bare = ks::as<KSData>(KSAllocateObject(KSData::class_(), 0, nullptr));
  EXPECT_EQ(raisedBy([bare] { bare->length(); }).name, "KSInvalidArgumentException");
  KSDeallocateObject(bare);
}

// A file larger than a data object can hold gives nil, never a cut length.
TEST_F(DataFileTest, FilesTooLargeForADataObjectGiveNil) {
  std::string big = dir / "big";
  int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(KSDataMaximumLength) + 1), 0);
  close(fd);
  EXPECT_EQ(KSData::class_()->dataWithContentsOfFile(str(big)), nullptr);
  EXPECT_EQ(KSData::class_()->dataWithContentsOfMappedFile(str(big)), nullptr);
  EXPECT_EQ(KSMutableData::class_()->dataWithContentsOfMappedFile(str(big)), nullptr);
}

// Immutable data objects are shared between threads: their inline counts
// are changed under the data lock while other threads read their bytes, and
// windows retain what they show.
TEST_F(DataTest, EightThreadsShareCountsAndWindows) {
  KSData* shared = KSData::class_()->alloc()->initWithBytes_length(patterned(100000).data(), 100000);
  KSData* small = KSData::class_()->alloc()->initWithBytes_length("inline", 6);
  std::atomic<int> done{0};
  std::atomic<int> misread{0};
  struct Work {
    KSData* shared;
    KSData* small;
    std::atomic<int>* done;
    std::atomic<int>* misread;
  } work{shared, small, &done, &misread};
  for (int t = 0; t < 8; t++)
    cthread_detach(cthread_fork(
        [](void* p) -> void* {
          auto* w = static_cast<Work*>(p);
          {
            ks::AutoreleasePool pool;  // its windows go before the thread reports
            for (int i = 0; i < 2000; i++) {
              w->shared->retain();
              if (i % 2) w->shared->release();
              KSData* window = w->shared->subdataWithRange(KSRange{uint32_t(i), 40000})->retain();
              window->release();
              w->small->retain();
              if (memcmp(w->small->bytes(), "inline", 6) != 0) (*w->misread)++;
              w->small->release();
            }
          }
          (*w->done)++;
          return nullptr;
        },
        &work));
  while (done.load() < 8) std::this_thread::yield();
  EXPECT_EQ(shared->retainCount(), 1u + 8 * 1000);
  EXPECT_EQ(small->retainCount(), 1u);
  EXPECT_EQ(misread.load(), 0);
  for (int i = 0; i < 8 * 1000; i++) shared->release();
  shared->release();
  small->release();
}

// While the process can open no further descriptor, no page mapping is to
// be had: an immutable copy of a page or more answers nil, and mutable
// storage lives (or moves) in heap memory instead.
TEST_F(DataTest, WithoutDescriptorsPageStorageFallsBack) {
  uint32_t page = pageSize();
  Bytes bytes = patterned(3 * page);
  KSMutableData* growing = mutableOf(Bytes(bytes.begin(), bytes.begin() + page));
  ASSERT_TRUE(ks::as<KSConcreteMutableData>(growing)->_state.has(KSMutableDataHasVM));
  ks::releaseKeptMemoryFiles();  // a kept memory file would need no new descriptor
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int lowestFree = 0;
  while (fcntl(lowestFree, F_GETFD) != -1) lowestFree++;
  rlimit none = saved;
  none.rlim_cur = rlim_t(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  KSData* immutable = KSData::class_()->dataWithBytes_length(bytes.data(), page);
  KSMutableData* fresh = mutableOf(bytes);
  growing->appendBytes_length(bytes.data() + page, 2 * page);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(immutable, nullptr);
  EXPECT_FALSE(ks::as<KSConcreteMutableData>(fresh)->_state.has(KSMutableDataHasVM));
  EXPECT_EQ(bytesOf(fresh), bytes);
  EXPECT_FALSE(ks::as<KSConcreteMutableData>(growing)->_state.has(KSMutableDataHasVM));
  EXPECT_EQ(ks::as<KSConcreteMutableData>(growing)->_fileMapper, nullptr);
  EXPECT_EQ(bytesOf(growing), bytes);
}

}  // namespace data_test
