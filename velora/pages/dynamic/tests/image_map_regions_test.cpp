// Image-map regions: what a map file reads as (and the lines it refuses),
// which points each shape holds, the caches with caching on and off, and
// the request's category that application code reads clicks with.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLGeometricRegion.h"
#include "velora/pages/dynamic/VLImagemapRegion.h"
#include "velora/pages/dynamic/VLRequest+VXImageMapHandling.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/tests/resources_test_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;
using vltest::text;

// A new map file of its own path: the caches live as long as the process.
std::string mapFile(const std::string& contents) {
  static std::string directory = [] {
    char pattern[] = "/tmp/velora-maps-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  static int made = 0;
  std::string path = directory + "/m" + std::to_string(++made) + ".map";
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

void shiftModificationTime(const std::string& path, int seconds) {
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  struct utimbuf times = {info.st_atime + seconds, info.st_mtime + seconds};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// The regions as "<description>" joined by " / ".
std::string described(KSArray* regions) {
  if (!regions) return "(nil)";
  std::string out;
  for (uint32_t i = 0; i < regions->count(); ++i)
    out += (i ? " / " : "") + text(ks::rootFace(regions->objectAtIndex(i))->description());
  return out;
}

VLGeometricRegion* region(const char* shape, const char* coordinates, const char* name = "a") {
  return VLGeometricRegion::class_()->regionWithShape_coordinates_userDefinedString(S(shape), S(coordinates), S(name));
}

class VLImageMapRegionsTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  void SetUp() override { world.app()->setCachingEnabled(NO); }
};

TEST_F(VLImageMapRegionsTest, MapFilesReadAsTheirRegionLinesOrRaise) {
  struct Case {
    const char* file;
    const char* regions;  // the regions' descriptions, or "raises: <name>: <reason>"
  } cases[] = {
      {"# the navigation bar\nrect goHome 0,0 99,39\ncircle showHelp 150,20 150,35\npoly goOn 200,0 260,20 "
       "200,39\ndefault whatever\n",
       "<VLRectangularRegion: userDefinedString: goHome, [rectangular region origin=(0,0) width=99, height=39]> / "
       "<VLCircularRegion: userDefinedString: showHelp, [circular region center=(150,20) edgePoint=(150,35)]> / "
       "<VLPolygonRegion: userDefinedString: goOn, [polygonal region]>"},
      {"RECT a 1,2 3,4", "<VLRectangularRegion: userDefinedString: a, [rectangular region origin=(1,2) width=2, "
                         "height=2]>"},
      // Leading white space, CR LF lines, names with any character but
      // blanks, signs and blanks around commas, text after the pairs.
      {"  \t rect x/y#z:1 -1 , +2\t3,4 and more\r\n\r\n", "<VLRectangularRegion: userDefinedString: x/y#z:1, "
                                                            "[rectangular region origin=(-1,2) width=4, height=2]>"},
      {"rectangle a 1,2 3,4", "raises: KSInvalidArgumentException: VLRectangularRegion: VLRectangularRegion: "
                              "Invalid format for rectangle: a 1,2 3,4"},
      {"rect a 1,2,3,4", "raises: KSInvalidArgumentException: VLRectangularRegion: VLRectangularRegion: Invalid "
                         "format for rectangle: 1,2,3,4"},
      {"circle c 1,2", "raises: KSInvalidArgumentException: VLCircularRegion: VLCircularRegion: Invalid format for "
                       "circle: 1,2"},
      {"poly p 0,0 10,0", "raises: KSInvalidArgumentException: VLPolygonRegion: VLPolygonRegion: Not enough points "
                          "for polygon: 0,0 10,0"},
      {"poly p 0,0 10,0 10,x", "raises: KSInvalidArgumentException: VLPolygonRegion: VLPolygonRegion: Invalid "
                               "format for polygon: 0,0 10,0 10,x"},
      // A number beyond 32 bits is no number, rather than a clamped or wrapped one.
      {"rect a 0,0 4294967306,10", "raises: KSInvalidArgumentException: VLRectangularRegion: VLRectangularRegion: "
                                   "Invalid format for rectangle: 0,0 4294967306,10"},
      {"rect a -2147483648,0 2147483647,10",
       "<VLRectangularRegion: userDefinedString: a, [rectangular region origin=(-2147483648,0) width=-1, "
       "height=10]>"},
      // An error anywhere ends the whole read.
      {"rect good 0,0 1,1\nrect bad 0,0\n", "raises: KSInvalidArgumentException: VLRectangularRegion: "
                                            "VLRectangularRegion: Invalid format for rectangle: 0,0"},
      // No name or no coordinates: skipped without a word.
      {"default someAction\nrect\nrect name\ncircle   \n# poly a 0,0 1,1 2,2\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    KSString* path = S(mapFile(c.file).c_str());
    std::string got;
    std::string raised = vltest::raised([&] { got = described(VLGeometricRegion::class_()->geometricRegionsWithFile(path)); });
    EXPECT_EQ(raised.empty() ? got : "raises: " + raised, c.regions) << c.file;
  }
}

TEST_F(VLImageMapRegionsTest, APolygonKeepsItsFirst99Pairs) {
  std::string line = "poly p";
  for (int i = 0; i < 120; ++i) line += " " + std::to_string(i) + "," + std::to_string(i % 2 ? 100 : 0);
  KSArray* regions = VLGeometricRegion::class_()->geometricRegionsWithFile(S(mapFile(line).c_str()));
  ASSERT_EQ(regions->count(), 1u);
  auto* polygon = ks::as<VLPolygonRegion>(regions->objectAtIndex(0));
  EXPECT_EQ(vl::polygonVertexCount(polygon), 99);
  EXPECT_EQ(polygon->_poly[98].x, 98.0);
  EXPECT_EQ(polygon->_poly[99].x, -1.0);
}

TEST_F(VLImageMapRegionsTest, UnreadableFilesRaiseNamingThePathAndNilPathsAnswerNil) {
  std::string missing = mapFile("") + ".gone";
  for (BOOL caching : {NO, YES}) {
    world.app()->setCachingEnabled(caching);
    for (const std::string& path : {missing, std::string("/tmp")}) {
      std::string expected = "KSInvalidArgumentException: VLGeometricRegion: cannot read the map file '" + path + "'";
      EXPECT_EQ(vltest::raised([&] { VLGeometricRegion::class_()->geometricRegionsWithFile(S(path.c_str())); }),
                expected);
      EXPECT_EQ(vltest::raised([&] { VLImagemapRegion::class_()->imagemapRegionsWithFile(S(path.c_str())); }),
                expected);
    }
    EXPECT_EQ(VLGeometricRegion::class_()->geometricRegionsWithFile(nil), nil);
    EXPECT_EQ(VLImagemapRegion::class_()->imagemapRegionsWithFile(nil), nil);
  }
  // Nothing was cached and both locks were let go: the file, once there, is read.
  std::ofstream(missing) << "rect a 0,0 1,1\n";
  EXPECT_EQ(VLImagemapRegion::class_()->imagemapRegionsWithFile(S(missing.c_str()))->count(), 1u);
  EXPECT_EQ(VLGeometricRegion::class_()->_geometricRegionsWithFile(S("/no/such/file.map")), nil);
}

TEST_F(VLImageMapRegionsTest, ShapesHoldTheirPoints) {
  struct Case {
    const char* shape;
    const char* coordinates;
    std::vector<std::pair<int32_t, int32_t>> inside, outside;
  } cases[] = {
      {"rect", "10,10 20,20", {{10, 10}, {20, 20}, {15, 20}}, {{21, 15}, {9, 15}}},
      {"rect", "20,20 10,10", {}, {{15, 15}, {20, 20}, {10, 10}, {0, 0}}},
      {"circle", "10,10 10,15", {{15, 10}, {13, 14}, {10, 10}}, {{14, 14}, {10, 16}}},
      {"poly", "0,0 10,0 10,10 0,10", {{5, 5}, {1, 9}}, {{15, 5}, {-1, 5}, {5, 11}}},
      // A negative coordinate counts as a very large one in a rectangle.
      {"rect", "0,0 10,10", {}, {{-1, 5}}},
      // Far points: the squared distances need more than 32 bits (and more
      // than 64 for their sum), where wrapping products would call them inside.
      {"circle", "0,0 3,4", {{3, 4}}, {{65536, 0}, {-2147483647 - 1, -2147483647 - 1}, {2147483647, 2147483647}}},
      {"circle", "-2147483648,-2147483648 2147483647,2147483647", {{0, 0}, {2147483647, -2147483647 - 1}}, {}},
      // A vertex of x -1 ends the polygon: fewer than three vertices hold nothing.
      {"poly", "-1,0 10,0 10,10 0,10", {}, {{5, 5}, {0, 0}}},
      {"poly", "0,0 10,0 -1,10 0,10", {}, {{5, 0}, {1, 1}}},
      {"poly", "0,0 10,0 10,10 -1,10", {{9, 1}}, {{1, 9}}},
  };
  for (const Case& c : cases) {
    VLGeometricRegion* r = region(c.shape, c.coordinates);
    for (auto [x, y] : c.inside) {
      VLIntPoint p{x, y};
      EXPECT_TRUE(r->hitTest(&p)) << c.shape << " " << c.coordinates << " (" << x << "," << y << ")";
    }
    for (auto [x, y] : c.outside) {
      VLIntPoint p{x, y};
      EXPECT_FALSE(r->hitTest(&p)) << c.shape << " " << c.coordinates << " (" << x << "," << y << ")";
    }
  }
  EXPECT_EQ(vltest::raised([] { region("square", "0,0 1,1"); }),
            "KSInvalidArgumentException: VLGeometricRegion: unrecognized shape:square");
  EXPECT_EQ(text(region("Circle", "1,2 3,4")->_subclassDescription()),
            "[circular region center=(1,2) edgePoint=(3,4)]");
}

TEST_F(VLImageMapRegionsTest, TheFirstRegionHoldingThePointWins) {
  KSString* path = S(mapFile("rect first 0,0 10,10\ncircle second 5,5 5,15\nrect third 100,100 110,110\n").c_str());
  KSArray* areas = VLGeometricRegion::class_()->geometricRegionsWithFile(path);
  KSArray* regions = VLImagemapRegion::class_()->imagemapRegionsWithFile(path);
  struct Case {
    int32_t x, y;
    const char* hit;
  } cases[] = {{5, 5, "first"}, {5, 14, "second"}, {105, 105, "third"}, {50, 50, "(nil)"}};
  for (const Case& c : cases) {
    VLGeometricRegion* area = _regionFromImageMapAndCoords(areas, c.x, c.y);
    EXPECT_EQ(text(area ? area->userDefinedString() : nil), c.hit);
    VLIntPoint p{c.x, c.y};
    VLAssociation* action = nil;
    for (uint32_t i = 0; i < regions->count() && !action; ++i)
      action = ks::as<VLImagemapRegion>(regions->objectAtIndex(i))->hitTest(&p);
    EXPECT_EQ(text(action ? action->_keyPath() : nil), c.hit);
  }
  EXPECT_EQ(_regionFromImageMapAndCoords(nil, 5, 5), nil);
  EXPECT_EQ(vltest::raised([] {
              VLImagemapRegion::class_()->regionWithAction_geometricArea(nil, region("rect", "0,0 1,1"));
            }),
            "KSInvalidArgumentException: VLImagemapRegion: VLImagemapRegion: nil arguments.");
}

TEST_F(VLImageMapRegionsTest, CachingOnReadsAFileOnceAndOffReadsItAgainWhenItChanged) {
  struct Case {
    BOOL caching;
    bool changed;  // the file's time stamp moves
    bool readAgain;
  } cases[] = {{YES, true, false}, {NO, true, true}, {NO, false, false}};
  for (const Case& c : cases) {
    world.app()->setCachingEnabled(c.caching);
    std::string path = mapFile("rect before 0,0 1,1\n");
    KSString* name = S(path.c_str());
    KSArray* firstAreas = VLGeometricRegion::class_()->geometricRegionsWithFile(name);
    KSArray* firstRegions = VLImagemapRegion::class_()->imagemapRegionsWithFile(name);
    std::ofstream(path, std::ios::trunc) << "rect after 0,0 1,1\nrect more 2,2 3,3\n";
    if (c.changed) shiftModificationTime(path, 10);
    KSArray* areas = VLGeometricRegion::class_()->geometricRegionsWithFile(name);
    KSArray* regions = VLImagemapRegion::class_()->imagemapRegionsWithFile(name);
    EXPECT_EQ(areas->count(), c.readAgain ? 2u : 1u) << c.caching << c.changed;
    EXPECT_EQ(regions->count(), c.readAgain ? 2u : 1u) << c.caching << c.changed;
    EXPECT_EQ(areas == firstAreas, !c.readAgain);
    EXPECT_EQ(regions == firstRegions, !c.readAgain);
  }
}

// The fixtures' application holds nav.map: "rect home 0,0 10,10" and
// "circle help 50,50 50,60".
class VLImageMapHandlingTest : public ::testing::Test {
 protected:
  vltest::ResourceWorld world;
};

TEST_F(VLImageMapHandlingTest, RequestsAnswerTheClickAndTheRegionItHit) {
  struct Case {
    const char* query;
    const char* x;
    const char* y;
    const char* button;
    const char* value;
  } cases[] = {
      {"?go.x=3&go.y=4", "3", "4", "go", "home"},
      {"?go.x=55&go.y=50&other=1", "55", "50", "go", "help"},
      {"?go.x=30&go.y=30", "30", "30", "go", "(nil)"},
      // Without a click the point (0,0) is tested.
      {"?other=1", "(nil)", "(nil)", "(nil)", "home"},
  };
  for (const Case& c : cases) {
    VLRequest* request = vltest::request(std::string("/cgi-bin/Velora.exe/Shop.vla/vc/1.0") + c.query);
    EXPECT_EQ(text(request->xCoord()), c.x) << c.query;
    EXPECT_EQ(text(request->yCoord()), c.y) << c.query;
    EXPECT_EQ(text(request->selectedButtonName()), c.button) << c.query;
    EXPECT_EQ(text(request->valueFromImageMapNamed(S("nav.map"))), c.value) << c.query;
    EXPECT_EQ(text(request->valueFromImageMapNamed_inFramework(S("nav.map"), nil)), c.value) << c.query;
    KSString* path = VLApplication::class_()->application()->resourceManager()->pathForResourceNamed_inFramework_languages(
        S("nav.map"), nil, nil);
    EXPECT_EQ(text(request->valueFromImageMap(VLGeometricRegion::class_()->geometricRegionsWithFile(path))), c.value);
  }
  VLRequest* request = vltest::request("/cgi-bin/Velora.exe/Shop.vla/vc/1.0?a=1&a=2&b=3&c=");
  KSMutableDictionary* picked = request->dictionaryWithKeys(S("a"), S("b"), S("missing"));
  EXPECT_EQ(picked->count(), 2u);
  EXPECT_EQ(text(ks::as<KSString>(picked->objectForKey(S("a")))), "1");
  EXPECT_EQ(text(ks::as<KSString>(picked->objectForKey(S("b")))), "3");
  EXPECT_EQ(_regionArrayWithFileNameInFramework(S("none.map"), nil), nil);
}

}  // namespace
