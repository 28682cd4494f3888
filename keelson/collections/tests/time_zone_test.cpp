// Tests of KSTimeZone: the compiled-in table (resource directory empty),
// offsets before 2038 and after it from the footer rule, fixed-offset
// zones, the checks on zone data, names that would leave the resource
// directory, equality, archiving (a version-0 archive holding only an
// abbreviation), the name tables following their files, and the choice of
// the system zone in a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/collections/KSTimeZoneTable.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace time_zone_test {

namespace {

using Bytes = std::vector<uint8_t>;

KSString* string(const char* s) { return KSString::class_()->stringWithUTF8String(s); }

// Seconds since the reference date of a UTC calendar instant.
double utc(int y, int m, int d) {
  struct tm t = {};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = 12;
  return double(timegm(&t)) - KSTimeIntervalSince1970;
}

KSDate* dateAt(double t) { return KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(t); }

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Version-1 zone data: transitions (seconds since 1970, type index), types
// (offset, flag, abbreviation index) and the abbreviation characters.
Bytes zoneData(const std::vector<std::pair<int32_t, uint8_t>>& transitions,
               const std::vector<std::tuple<int32_t, uint8_t, uint8_t>>& types, const std::string& chars) {
  Bytes b(44, 0);
  memcpy(b.data(), "TZif", 4);
  put32(b, 32, uint32_t(transitions.size()));
  put32(b, 36, uint32_t(types.size()));
  put32(b, 40, uint32_t(chars.size()));
  for (auto& t : transitions) {
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, uint32_t(t.first));
  }
  for (auto& t : transitions) b.push_back(t.second);
  for (auto& [offset, flag, index] : types) {
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, uint32_t(offset));
    b.push_back(flag);
    b.push_back(index);
  }
  b.insert(b.end(), chars.begin(), chars.end());
  return b;
}

KSTimeZone* zoneOf(const Bytes& b) {
  KSData* data = KSData::class_()->dataWithBytes_length(b.data(), uint32_t(b.size()));
  return KSTimeZone::class_()->timeZoneWithName_data(ks::str<"Test/Zone">(), data);
}

}  // namespace

// Archives as a zone of the older form: only an abbreviation.
struct OldZoneStandIn : KSObject {
  KS_CLASS_FACE(OldZoneStandIn)
};

namespace {

Class standInClassForCoder(KSObject*, SEL) { return KSTimeZone::class_(); }
void standInEncode(KSObject*, SEL, KSCoder* coder) { ks::send<void>(coder, ks::sel<"encodeObject:">(), ks::str<"PST">()); }

}  // namespace

KS_CLASS_DEFINITION(OldZoneStandIn, KSObject);
KS_REGISTER_CLASS(OldZoneStandIn, {ks::method<standInClassForCoder>("classForCoder"),
                                   ks::method<standInEncode>("encodeWithCoder:")});

namespace {

class TimeZoneTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::string savedRoot;
  char emptyRoot[64] = "/tmp/tz_test_XXXXXX";

  void SetUp() override {
    const char* root = getenv("TARVO_ROOT");
    savedRoot = root ? root : "";
    ASSERT_NE(mkdtemp(emptyRoot), nullptr);
  }
  void TearDown() override {
    setenv("TARVO_ROOT", savedRoot.c_str(), 1);
    rmdir(emptyRoot);
  }
  void withoutResources() { setenv("TARVO_ROOT", emptyRoot, 1); }
  static KSTimeZone* named(const char* name) { return KSTimeZone::class_()->timeZoneWithName(string(name)); }
};

TEST_F(TimeZoneTest, CompiledInZonesGiveOffsetsBeforeAndAfter2038) {
  withoutResources();
  struct Case {
    const char* zone;
    int y, m, d;
    int32_t offset;
    const char* abbreviation;
  } cases[] = {
      {"Europe/Berlin", 1999, 1, 15, 3600, "CET"},        {"Europe/Berlin", 1999, 7, 15, 7200, "CEST"},
      {"Europe/Berlin", 2040, 7, 15, 7200, "CEST"},       {"Europe/Berlin", 2040, 1, 15, 3600, "CET"},
      {"America/New_York", 2050, 7, 1, -14400, "EDT"},    {"America/New_York", 2050, 12, 1, -18000, "EST"},
      {"Australia/Sydney", 2045, 1, 10, 39600, "AEDT"},   {"Australia/Sydney", 2045, 7, 10, 36000, "AEST"},
      {"Asia/Tokyo", 2100, 6, 1, 32400, "JST"},
  };
  for (const Case& c : cases) {
    KSTimeZone* zone = named(c.zone);
    ASSERT_NE(zone, nil) << c.zone;
    KSDate* d = dateAt(utc(c.y, c.m, c.d));
    EXPECT_EQ(zone->secondsFromGMTForDate(d), c.offset) << c.zone << " " << c.y << "-" << c.m;
    EXPECT_EQ(utf8TextOrNil(zone->abbreviationForDate(d)), c.abbreviation) << c.zone << " " << c.y << "-" << c.m;
  }
}

TEST_F(TimeZoneTest, FixedOffsetZones) {
  withoutResources();
  struct Case {
    int32_t seconds;
    const char* name;
  } cases[] = {{3600, "Etc/GMT-1"}, {-18000, "Etc/GMT+5"}, {19800, "GMT-05:30"},
               {0, "GMT"},          {46800, "GMT-13:00"},  {-12600, "GMT+03:30"}};
  for (const Case& c : cases) {
    KSTimeZone* zone = KSTimeZone::class_()->timeZoneForSecondsFromGMT(c.seconds);
    ASSERT_NE(zone, nil) << c.seconds;
    EXPECT_EQ(utf8TextOrNil(zone->name()), c.name);
    EXPECT_EQ(zone->secondsFromGMTForDate(dateAt(0)), c.seconds) << c.name;
  }
}

TEST_F(TimeZoneTest, DataIsCheckedAgainstItsCounts) {
  Bytes good = zoneData({{0, 1}}, {{100, 0, 0}, {200, 1, 4}}, std::string("AAA\0BBB\0", 8));
  Bytes tooManyTransitions = good;
  put32(tooManyTransitions, 32, 0x40000000);  // 5 * this wraps to 0 in 32 bits
  Bytes hugeChars = good;
  put32(hugeChars, 40, 0xFFFFFFF0);
  Bytes noTypes = zoneData({}, {}, "");
  Bytes badIndex = zoneData({{0, 2}}, {{100, 0, 0}}, std::string("AAA\0", 4));
  Bytes badFlag = zoneData({}, {{100, 2, 0}}, std::string("AAA\0", 4));
  Bytes badAbbreviation = zoneData({}, {{100, 0, 5}}, std::string("AAA\0", 4));
  Bytes shortData(43, 0);
  Bytes truncated(good.begin(), good.end() - 1);
  struct Case {
    const char* what;
    const Bytes& data;
    bool valid;
  } cases[] = {
      {"well formed", good, true},
      {"43 bytes", shortData, false},
      {"a type count of 0", noTypes, false},
      {"transition count larger than the data", tooManyTransitions, false},
      {"character count larger than the data", hugeChars, false},
      {"one byte short", truncated, false},
      {"type index out of range", badIndex, false},
      {"daylight flag not 0 or 1", badFlag, false},
      {"abbreviation index beyond the characters", badAbbreviation, false},
  };
  for (const Case& c : cases) EXPECT_EQ(zoneOf(c.data) != nil, c.valid) << c.what;
}

TEST_F(TimeZoneTest, PeriodsBeforeTheFirstTransitionAndWithoutAny) {
  KSTimeZone* zone = zoneOf(zoneData({{1000, 1}, {2000, 0}}, {{100, 0, 0}, {200, 1, 4}}, std::string("AAA\0BBB\0", 8)));
  ASSERT_NE(zone, nil);
  struct Case {
    double unixTime;
    int32_t offset;
    const char* abbreviation;
    bool daylight;
  } cases[] = {{-1e9, 200, "BBB", true}, {999, 200, "BBB", true}, {1000, 200, "BBB", true},
               {1999, 200, "BBB", true}, {2000, 100, "AAA", false}, {1e9, 100, "AAA", false}};
  for (const Case& c : cases) {
    KSDate* d = dateAt(c.unixTime - KSTimeIntervalSince1970);
    EXPECT_EQ(zone->secondsFromGMTForDate(d), c.offset) << c.unixTime;
    EXPECT_EQ(utf8TextOrNil(zone->abbreviationForDate(d)), c.abbreviation) << c.unixTime;
    EXPECT_EQ(bool(zone->isDaylightSavingTimeForDate(d)), c.daylight) << c.unixTime;
  }
  KSTimeZone* fixed = zoneOf(zoneData({}, {{-3600, 0, 0}}, std::string("XYZ\0", 4)));
  ASSERT_NE(fixed, nil);
  auto* concrete = ks::as<KSConcreteTimeZone>(fixed);
  ASSERT_NE(concrete, nil);
  EXPECT_EQ(concrete->timeZonePeriodsCount, 1u);
  EXPECT_EQ(concrete->timeZonePeriods[0].start, KSDistantPastInterval - 1);
  EXPECT_EQ(fixed->secondsFromGMTForDate(KSDate::class_()->distantPast()), -3600);
}

TEST_F(TimeZoneTest, NamesThatLeaveTheResourceDirectoryGiveNil) {
  const char* names[] = {"../x", "/etc/localtime", "/usr/share/zoneinfo/Europe/Berlin", "Europe/../Europe/Berlin",
                         "..", ""};
  for (const char* n : names) {
    EXPECT_EQ(KSTimeZone::class_()->dataForTimeZone(string(n)), nil) << n;
    EXPECT_EQ(named(n), nil) << n;
  }
  EXPECT_NE(KSTimeZone::class_()->dataForTimeZone(ks::str<"Europe/Berlin">()), nil);
  EXPECT_EQ(KSTimeZone::class_()->dataForTimeZone(nil), nil);
}

TEST_F(TimeZoneTest, EqualZonesHashAlike) {
  KSTimeZone* a = named("Europe/Paris");
  KSTimeZone* b = KSTimeZone::class_()->timeZoneWithName_data(a->name(), a->data());
  ASSERT_NE(b, nil);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->isEqual(b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(named("Europe/Berlin")));
}

TEST_F(TimeZoneTest, LocalZoneFollowsTheDefault) {
  KSTimeZone* local = KSTimeZone::class_()->localTimeZone();
  KSTimeZone* saved = KSRetain(KSTimeZone::class_()->defaultTimeZone());
  KSDate* summer = dateAt(utc(2001, 7, 1));
  for (const char* n : {"Asia/Tokyo", "America/Chicago"}) {
    KSTimeZone* zone = named(n);
    KSTimeZone::class_()->setDefaultTimeZone(zone);
    EXPECT_NE(local, zone);
    EXPECT_EQ(local->secondsFromGMTForDate(summer), zone->secondsFromGMTForDate(summer)) << n;
    EXPECT_EQ(utf8TextOrNil(local->name()), n);
  }
  KSTimeZone::class_()->setDefaultTimeZone(saved);
  KSRelease(saved);
}

TEST_F(TimeZoneTest, ArchivesRoundTripAndVersionZeroHoldsAnAbbreviation) {
  KSTimeZone* berlin = named("Europe/Berlin");
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(berlin);
  auto* back = ks::as<KSTimeZone>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(back, nil);
  EXPECT_TRUE(back->isEqual(berlin));

  // An older archive: class version 0 and one abbreviation for the zone.
  KSTimeZone::class_()->setVersion(0);
  KSObject* standIn = KSAutorelease(static_cast<KSObject*>(KSAllocateObject(OldZoneStandIn::class_(), 0, nullptr)));
  KSData* old = KSArchiver::class_()->archivedDataWithRootObject(standIn);
  KSTimeZone::class_()->setVersion(1);
  auto* decoded = ks::as<KSTimeZone>(KSUnarchiver::class_()->unarchiveObjectWithData(old));
  KSTimeZone* expected = KSTimeZone::class_()->timeZoneWithAbbreviation(ks::str<"PST">());
  ASSERT_NE(expected, nil);
  ASSERT_NE(decoded, nil);
  EXPECT_TRUE(decoded->isEqual(expected));
  EXPECT_EQ(utf8TextOrNil(decoded->name()), "America/Los_Angeles");
}

// Runs body in a child with the environment variables set; the child's exit
// status is the test's result.
int inChild(const std::vector<std::pair<const char*, const char*>>& env, const char* expectedName) {
  pid_t pid = fork();
  if (pid == 0) {
    for (auto& [k, v] : env) setenv(k, v, 1);
    ks::AutoreleasePool pool;
    KSTimeZone::class_()->resetSystemTimeZone();
    KSTimeZone* zone = KSTimeZone::class_()->systemTimeZone();
    _exit(zone && strcmp(zone->name()->UTF8String(), expectedName) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

TEST_F(TimeZoneTest, EnvironmentChoosesTheSystemZone) {
  EXPECT_EQ(inChild({{"TZFILE", "Asia/Tokyo"}, {"TZ", "Europe/Berlin"}}, "Asia/Tokyo"), 0);
  EXPECT_EQ(inChild({{"TZ", "Europe/Berlin"}}, "Europe/Berlin"), 0);
  EXPECT_EQ(inChild({{"TZ", ":America/Chicago"}}, "America/Chicago"), 0);
  EXPECT_EQ(inChild({{"TZFILE", "/usr/share/zoneinfo/Asia/Tokyo"}}, "Asia/Tokyo"), 0);
}

TEST_F(TimeZoneTest, ResetForgetsTheSystemZoneAndTheDefaultTakenFromIt) {
  KSTimeZone* saved = KSRetain(KSTimeZone::class_()->defaultTimeZone());
  KSTimeZone::class_()->setDefaultTimeZone(nil);
  KSTimeZone* system = KSRetain(KSTimeZone::class_()->systemTimeZone());
  EXPECT_EQ(KSTimeZone::class_()->defaultTimeZone(), system);
  ks::send<void>(ks::classAsObject(KSTimeZone::class_()), ks::sel<"_resetTimeZones">());
  KSTimeZone* again = KSTimeZone::class_()->defaultTimeZone();
  EXPECT_NE(again, system);
  EXPECT_TRUE(again->isEqual(system));
  // A default set by hand survives a reset.
  KSTimeZone* tokyo = named("Asia/Tokyo");
  KSTimeZone::class_()->setDefaultTimeZone(tokyo);
  ks::send<void>(ks::classAsObject(KSTimeZone::class_()), ks::sel<"_resetTimeZones">());
  EXPECT_EQ(KSTimeZone::class_()->defaultTimeZone(), tokyo);
  KSTimeZone::class_()->setDefaultTimeZone(saved);
  KSRelease(saved);
  KSRelease(system);
}

TEST_F(TimeZoneTest, OlderInterface) {
  auto* groups = ks::as<KSArray>(ks::send<id>(ks::classAsObject(KSTimeZone::class_()), ks::sel<"timeZoneArray">()));
  ASSERT_NE(groups, nil);
  EXPECT_EQ(groups->count(), 26u);
  EXPECT_EQ(utf8TextOrNil(ks::as<KSString>(ks::as<KSArray>(groups->objectAtIndex(0))->objectAtIndex(0))), "GMT-10");
  EXPECT_EQ(ks::as<KSArray>(groups->objectAtIndex(14))->count(), 0u);
  KSTimeZone* berlin = named("Europe/Berlin");
  KSDate* summer = dateAt(utc(2001, 7, 1));
  KSTimeZone* fixed = berlin->timeZoneForDate(summer);
  EXPECT_EQ(utf8TextOrNil(fixed->name()), "CEST");
  EXPECT_EQ(fixed->secondsFromGMTForDate(dateAt(utc(2001, 1, 1))), 7200);
  EXPECT_TRUE(fixed->isDaylightSavingTimeForDate(dateAt(0)));
}

// The base library's resource directory under a root of its own, holding
// name tables of one entry each.
struct TableRoot {
  std::string root;
  std::string dir;

  TableRoot() {
    char made[] = "/tmp/tz_tables_XXXXXX";
    if (mkdtemp(made)) root = made;
    dir = root + "/Frameworks/Keelson.framework/Resources/TimeZoneInfo";
    std::filesystem::create_directories(dir);
  }
  ~TableRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // Writes the table "from" = "to" with the given modification time: over
  // the file itself (its inode kept), or as a new file renamed over it.
  void write(const char* file, const char* from, const char* to, bool inPlace, time_t modified) const {
    std::string path = dir + "/" + file, written = inPlace ? path : path + ".new";
    FILE* f = fopen(written.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "{ \"%s\" = \"%s\"; }\n", from, to);
    fclose(f);
    struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, written.c_str(), times, 0), 0);
    if (!inPlace) {
      ASSERT_EQ(rename(written.c_str(), path.c_str()), 0);
    }
  }
};

TEST_F(TimeZoneTest, NameTablesFollowTheirFiles) {
  TableRoot first, second;
  const char* old = "OldTZToNewTZ.table";
  const char* windows = "WindowsName.table";
  first.write(windows, "Test Standard Time", "Old/Zone", true, 1000000000);
  first.write(old, "Old/Zone", "Europe/Berlin", true, 1000000000);
  second.write(windows, "Test Standard Time", "Old/Zone", true, 1000000000);
  second.write(old, "Old/Zone", "Europe/Prague", true, 1000000000);
  auto mapped = [](const char* name) {
    return utf8TextOrNil(KSTimeZone::class_()->replacementTimeZoneNameForName(string(name)));
  };
  setenv("TARVO_ROOT", first.root.c_str(), 1);
  EXPECT_EQ(mapped("Old/Zone"), "Europe/Berlin");
  EXPECT_EQ(mapped("Test Standard Time"), "Europe/Berlin");
  // Each change of a table's file shows at the next call, whatever of the
  // file it changes; the same-sized texts differ only in what they map to.
  struct Step {
    const TableRoot* root;
    const char* file;
    const char* from;
    const char* to;
    bool inPlace;
    time_t modified;
    const char* name;
    const char* expected;
  } steps[] = {
      {&first, old, "Old/Zone", "Europe/Prague", true, 1000000100, "Old/Zone", "Europe/Prague"},
      {&first, old, "Old/Zone", "Europe/Berlin", false, 1000000100, "Old/Zone", "Europe/Berlin"},
      {&first, old, "Old/Zone", "Asia/Tokyo", true, 1000000100, "Old/Zone", "Asia/Tokyo"},
      {&first, windows, "Test Standard Time", "Asia/Seoul", true, 1000000200, "Test Standard Time", "Asia/Seoul"},
      {&first, windows, "Test Standard Time", "Asia/Tokyo", false, 1000000200, "Test Standard Time", "Asia/Tokyo"},
      {&second, nullptr, nullptr, nullptr, true, 0, "Test Standard Time", "Europe/Prague"},
      {&first, nullptr, nullptr, nullptr, true, 0, "Old/Zone", "Asia/Tokyo"},
  };
  for (const Step& step : steps) {
    if (step.file) step.root->write(step.file, step.from, step.to, step.inPlace, step.modified);
    setenv("TARVO_ROOT", step.root->root.c_str(), 1);
    EXPECT_EQ(mapped(step.name), step.expected) << (step.file ? step.file : "root") << " -> " << step.expected;
    EXPECT_EQ(mapped(step.name), step.expected) << "read again";
  }
  // A table whose file went away maps nothing, and its zone is not found.
  ASSERT_EQ(unlink((first.dir + "/" + old).c_str()), 0);
  EXPECT_EQ(mapped("Old/Zone"), "Old/Zone");
  EXPECT_EQ(KSTimeZone::class_()->timeZoneWithName(ks::str<"Old/Zone">()), nil);
  first.write(old, "Old/Zone", "Europe/Berlin", true, 1000000000);
  EXPECT_EQ(utf8TextOrNil(KSTimeZone::class_()->timeZoneWithName(ks::str<"Old/Zone">())->name()), "Europe/Berlin");
}

TEST_F(TimeZoneTest, KnownNamesAreTheCompiledInOnes) {
  KSArray* names = KSTimeZone::class_()->knownTimeZoneNames();
  EXPECT_GE(names->count(), ks::tz::compiledZoneCount());
  EXPECT_TRUE(names->containsObject(ks::str<"Europe/Berlin">()));
}

}  // namespace

}  // namespace time_zone_test
