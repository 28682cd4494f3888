// Threads reading the regions of the same map files at once, through both
// caches (the image-map lock taken before the geometric one), while one
// of them keeps moving a file's time stamp so that the others read it
// again and replace its cache entries under their feet.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLGeometricRegion.h"
#include "velora/pages/dynamic/VLImagemapRegion.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLApplication.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;
using vltest::text;

TEST(VLImageMapThreads, ThreadsReadTheSameMapFilesThroughBothCaches) {
  ks::AutoreleasePool pool;
  vltest::SessionWorld world;
  char pattern[] = "/tmp/velora-map-threads-XXXXXX";
  std::string directory = mkdtemp(pattern);
  const int kFiles = 3;
  std::string paths[kFiles];
  for (int f = 0; f < kFiles; ++f) {
    paths[f] = directory + "/m" + std::to_string(f) + ".map";
    std::ofstream(paths[f]) << "rect r" << f << " 0,0 10,10\ncircle c" << f << " 50,50 50,60\npoly p" << f
                            << " 100,100 120,100 120,120\n";
  }
  for (BOOL caching : {NO, YES}) {
    world.app()->setCachingEnabled(caching);
    std::atomic<int> wrong{0};
    vltest::onThreads(4, [&](int index) {
      ks::AutoreleasePool threadPool;
      for (int i = 0; i < 150; ++i) {
        ks::AutoreleasePool turn;
        int f = (index + i) % kFiles;
        KSString* path = S(paths[f].c_str());
        // The last thread moves a stamp now and then: with caching off the
        // others read that file again.
        if (index == 3 && i % 3 == 0) {
          struct stat info;
          stat(paths[f].c_str(), &info);
          struct utimbuf times = {info.st_atime, info.st_mtime + 1};
          utime(paths[f].c_str(), &times);
        }
        KSArray* regions = (index + i) % 2 ? VLImagemapRegion::class_()->imagemapRegionsWithFile(path)
                                           : VLGeometricRegion::class_()->geometricRegionsWithFile(path);
        // Held a moment: meanwhile another thread may replace its cache entry.
        usleep(50);
        if (!regions || regions->count() != 3) {
          wrong++;
          continue;
        }
        VLIntPoint inCircle{52, 53};
        id second = regions->objectAtIndex(1);
        std::string name = (index + i) % 2
                               ? text(ks::as<VLImagemapRegion>(second)->hitTest(&inCircle)->_keyPath())
                               : text(ks::as<VLGeometricRegion>(second)->hitTest(&inCircle)
                                          ? ks::as<VLGeometricRegion>(second)->userDefinedString()
                                          : nil);
        if (name != "c" + std::to_string(f)) wrong++;
      }
    });
    EXPECT_EQ(wrong.load(), 0) << "caching " << int(caching);
  }
}

}  // namespace
