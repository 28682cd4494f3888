// The encoding detector's byte table, with and without a delegate for bytes
// that read as both Japanese encodings, and the data category whose
// per-guess fallback never shows in the shared detector or in another
// thread's guess.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLEncodingDetector.h"

struct VLDetectorTestDelegate : KSObject {
  KS_CLASS_FACE(VLDetectorTestDelegate)
};

namespace {

KSStringEncoding willFallback(VLDetectorTestDelegate*, SEL, VLEncodingDetector*) { return KSUTF8StringEncoding; }

KSData* dataOf(const std::string& bytes) {
  return KSData::class_()->dataWithBytes_length(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

constexpr KSStringEncoding kFallback = KSWindowsCP1252StringEncoding;

struct DetectorCase {
  const char* what;
  std::string bytes;
  KSStringEncoding expected;  // kFallback: no rule decides
  bool both = false;          // valid as Japanese EUC and as Shift-JIS: the delegate decides
};

const DetectorCase kCases[] = {
    {"empty", "", VLNoStringEncoding},
    {"one byte", "\xE9", KSISOLatin1StringEncoding},
    {"two bytes with a zero", std::string("a\0", 2), KSUnicodeStringEncoding},
    {"byte-order mark", "\xFE\xFF", KSUnicodeStringEncoding},
    {"ESC $ B and two more", "\x1B$B0!", KSISO2022JPStringEncoding},
    {"ESC $ with only three after", "\x1B$B0", KSASCIIStringEncoding},
    {"ESC b with three after", "\x1B" "bcd", KSISO2022JPStringEncoding},
    {"ESC near the end", "abc\x1B$B", KSASCIIStringEncoding},
    {"plain ASCII", "plain text, 7 bits", KSASCIIStringEncoding},
    {"Latin-1 with an inner zero byte", std::string("caf\xE9\0au lait", 12), KSUnicodeStringEncoding},
    {"a zero byte last is no Unicode", std::string("\xB1\xB2\0", 3), kFallback, true},
    {"F0 A1: EUC only", "\xF0\xA1", KSJapaneseEUCStringEncoding},
    {"even run of A1..DF: both", "\xB1\xB2\xC3\xC4", kFallback, true},
    {"odd run of A1..DF: Shift-JIS", "\xB1\xB2\xC3", KSShiftJISStringEncoding},
    {"88 9F: Shift-JIS", "\x88\x9F", KSShiftJISStringEncoding},
    {"EUC pairs after ASCII, both", "ab\xA4\xA2\xA4\xA4", kFallback, true},
    {"8E then a byte outside A1..DF", "\x8E\xE0x", KSShiftJISStringEncoding},
    {"FF: neither", "\xFF\xFF\xFF", kFallback},
    {"80 80 80: neither", "\x80\x80\x80", kFallback},
};

class EncodingDetector : public ::testing::Test {
 protected:
  void SetUp() override {
    detector = VLEncodingDetector::class_()->alloc()->init();
    detector->setFallbackEncoding(kFallback);
  }
  void TearDown() override { KSRelease(detector); }
  ks::AutoreleasePool pool;
  VLEncodingDetector* detector = nullptr;
};

}  // namespace

KS_CLASS_DEFINITION(VLDetectorTestDelegate, KSObject);
KS_REGISTER_CLASS(VLDetectorTestDelegate, {ks::method<willFallback>("encodingDetectorWillFallback:")});

TEST_F(EncodingDetector, ByteTableWithoutDelegate) {
  for (const DetectorCase& c : kCases)
    EXPECT_EQ(detector->guessEncodingForData(dataOf(c.bytes)), c.expected) << c.what;
  EXPECT_EQ(detector->guessEncodingForData(nullptr), VLNoStringEncoding);
}

TEST_F(EncodingDetector, DelegateDecidesOnlyWhereBothJapaneseEncodingsFit) {
  VLDetectorTestDelegate* delegate = VLDetectorTestDelegate::class_()->alloc()->init();
  detector->setDelegate(delegate);
  KSRelease(delegate);
  for (const DetectorCase& c : kCases) {
    // Where both tests pass, the delegate answers; "neither" keeps the fallback.
    KSStringEncoding expected = c.both ? KSUTF8StringEncoding : c.expected;
    EXPECT_EQ(detector->guessEncodingForData(dataOf(c.bytes)), expected) << c.what;
  }
  // A delegate that does not answer the operation leaves the fallback.
  detector->setDelegate(KSData::class_()->data());
  EXPECT_EQ(detector->guessEncodingForData(dataOf("\xB1\xB2")), kFallback);
}

TEST_F(EncodingDetector, NewDetectorFallsBackOnTheDefaultCStringEncoding) {
  VLEncodingDetector* fresh = VLEncodingDetector::class_()->alloc()->init();
  EXPECT_EQ(fresh->fallbackEncoding(), ks::defaultCStringEncoding());
  KSRelease(fresh);
  EXPECT_EQ(VLEncodingDetector::class_()->sharedInstance(), VLEncodingDetector::class_()->sharedInstance());
}

TEST_F(EncodingDetector, DataCategoryUsesItsDefaultForThatGuessOnly) {
  VLEncodingDetector* shared = VLEncodingDetector::class_()->sharedInstance();
  KSStringEncoding before = shared->fallbackEncoding();
  KSData* both = dataOf("\xB1\xB2\xC3\xC4");
  EXPECT_EQ(both->detectEncodingWithDefaultEncoding(KSISOLatin2StringEncoding), KSISOLatin2StringEncoding);
  EXPECT_EQ(both->detectEncodingWithDefaultEncoding(KSISOLatin1StringEncoding), KSISOLatin1StringEncoding);
  EXPECT_EQ(dataOf("\x88\x9F")->detectEncodingWithDefaultEncoding(KSISOLatin1StringEncoding),
            KSShiftJISStringEncoding);
  EXPECT_EQ(shared->fallbackEncoding(), before);
}

TEST(EncodingDetectorThreads, EachThreadsGuessKeepsItsOwnDefault) {
  std::atomic<int> wrong{0};
  auto guessMany = [&wrong](KSStringEncoding defaultEncoding) {
    ks::AutoreleasePool pool;
    KSData* both = dataOf("\xB1\xB2\xC3\xC4");
    for (int i = 0; i < 2000; i++) {
      if (both->detectEncodingWithDefaultEncoding(defaultEncoding) != defaultEncoding) wrong++;
      if (i % 64 == 0) std::this_thread::yield();
    }
  };
  _KSBecomeMultiThreaded();
  std::thread a(guessMany, KSISOLatin1StringEncoding);
  std::thread b(guessMany, KSISOLatin2StringEncoding);
  guessMany(KSWindowsCP1251StringEncoding);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}
