// The session tests' surroundings: the engine tests' application, a page
// object that answers _isPage, a statistics store that records what
// sessions tell it, and requests for the application "Shop" and its URLs' prefix.
#pragma once

#include <string>
#include <vector>

#include "keelson/objects/KSObject.h"
#include "velora/server/VLRequest.h"
#include "velora/server/tests/engine_test_support.h"

struct KSMutableArray;

// A page element: a plain object with a name that answers _isPage as set,
// counting the request phases it was sent.
struct VLTestPage : KSObject {
  KS_CLASS_FACE(VLTestPage)
  KSString* _name;
  BOOL _page;
  int _phases;
};

// What a statistics store hears from sessions; describes every response
// as "response <n>" and, while _logFile is set, formats it as "<text>\n".
struct VLTestStatisticsStore : KSObject {
  KS_CLASS_FACE(VLTestStatisticsStore)
  KSString* _logFile;
  int _created, _terminated, _recorded, _described;
};

namespace vltest {

// The path of Shop's URLs: adaptor and application name.
inline constexpr const char* kShopPrefix = "/cgi-bin/Velora.exe/Shop.vla";

// An EngineWorld whose application is "Shop".
struct SessionWorld : EngineWorld {
  SessionWorld();
  ~SessionWorld();
  VLApplication* app() const;
};

// A new autoreleased page named name.
VLTestPage* page(const char* name, BOOL isPage = YES);

// A GET request for uri with these header lines ("name", "value").
VLRequest* request(const std::string& uri, std::initializer_list<std::pair<const char*, const char*>> headers = {});

}  // namespace vltest
