// The engine tests' application and surroundings: an application class of
// the tests' own, a VLApplication (named by name(), echoing each request's method, URL,
// headers and body, with the count of its form values for "/form", answering nothing
// for "/empty" and raising for "/raise"), a temporary
// directory that holds the registry (with TEMP pointing into it) and
// "Velora.conf", and the adaptor's arguments as a dictionary.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSObject.h"
#include "velora/server/VLApplication.h"

struct VLDefaultAdaptor;

struct VLEchoApplication : VLApplication {
  KS_CLASS_FACE(VLEchoApplication)
  KSString* _name;
  std::atomic<int> _dispatched;
};

namespace vltest {

// A directory that lives for the test: the registry store and TEMP point
// into it; the application (VLApp) is a new VLEchoApplication named name.
struct EngineWorld {
  std::string directory;
  explicit EngineWorld(const char* name = "Shop", bool withTemp = true);
  ~EngineWorld();
  std::string conf() const;  // the text of Velora.conf, "" when missing
};

// Registers the user defaults given as name/value pairs (registration
// domain), inside an EngineWorld: when the world ends, each name has its
// value from before again.
void setDefaults(const std::vector<std::pair<const char*, id>>& values);

// Adaptor arguments: port (0: absent), worker count (absent when absentCount).
KSDictionary* arguments(int port, int workers, bool absentCount = false);

// A new default adaptor (retained by the caller).
VLDefaultAdaptor* makeAdaptor(KSDictionary* args);

// Serves until the client's text holds until (single-threaded adaptors are
// driven with runOnce here); the text received.
std::string exchange(VLDefaultAdaptor* adaptor, int client, const std::string& request, const std::string& until,
                     int limitMs = 5000);

}  // namespace vltest
