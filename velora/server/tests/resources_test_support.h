// The resource tests' surroundings: a copy of the fixtures in tests/data
// (an application wrapper Shop.vla, two frameworks holding the same
// resource, a tree of projects) in a temporary directory, made the
// application's main bundle before the application exists; the dynamic
// element the fixtures' templates hold; and requests.
#pragma once

#include <string>

#include "keelson/objects/KSObject.h"
#include "velora/server/tests/engine_test_support.h"

struct KSArray;
struct VLRequest;
struct VLResourceManager;

namespace vltest {

// Copies the fixtures; the application's main bundle is the copy's
// Shop.vla from the next application on. Lives longer than the EngineWorld
// declared after it.
struct ResourceFixtures {
  std::string root;
  ResourceFixtures();
  ~ResourceFixtures();
  KSString* path(const std::string& relative) const;  // root + "/" + relative
  void write(const std::string& relative, const std::string& text) const;
  // Moves the file's modification time seconds into the future.
  void touch(const std::string& relative, int seconds) const;
};

// The fixtures, then the application "Shop" with its resource manager.
struct ResourceWorld {
  ResourceFixtures fixtures;
  EngineWorld world{"Shop"};
  VLResourceManager* manager() const;
  // Makes the frameworks Extras and Tools of the fixtures known to the manager.
  void addFixtureFrameworks() const;
};

KSArray* languages(std::initializer_list<const char*> names);

// A GET request for uri, through the web server when viaWebServer.
VLRequest* resourceRequest(const std::string& uri, bool viaWebServer);

// How many of the fixtures' dynamic elements were made in this process:
// one for each template read.
int templatesParsed();

}  // namespace vltest
