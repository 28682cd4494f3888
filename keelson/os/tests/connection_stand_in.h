// A small stand-in of the class KSConnection, registered by this test
// program only until the real connection exists: the two ports, the
// class-version table, a delegate, and a handler that takes each received
// coder and then invalidates it, as a connection does when it is done.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "keelson/os/KSPortCoder.h"

struct KSPort;

struct KSConnection : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* connectionWithReceivePort_sendPort(KSPort* receivePort, KSPort* sendPort) {
      return ks::send<Self*>(this, ks::sel<"connectionWithReceivePort:sendPort:">(), receivePort, sendPort);
    }
  };
  KS_CLASS_FACE(KSConnection)

  KSPort* receivePort_;
  KSPort* sendPort_;
  std::map<std::string, uint32_t>* versions_;
  id delegate_;

  uint32_t versionForClassNamed(KSString* name) {
    return ks::send<uint32_t>(this, ks::sel<"versionForClassNamed:">(), name);
  }
};

namespace dotest {

// Called with every coder a connection is handed, on the thread that
// received it; the coder is invalidated afterwards.
extern std::function<void(KSConcretePortCoder*)> onCoder;
// How often +doQueuedWork ran.
extern std::atomic<int> queuedWorkRuns;

}  // namespace dotest
