// The test program's handling of received coders on KSConnection.
#include "keelson/os/tests/connection_stand_in.h"

std::function<void(KSConcretePortCoder*)> dotest::onCoder;
std::atomic<int> dotest::queuedWorkRuns{0};

namespace {

void handlePortCoder(KSConnection*, SEL, KSConcretePortCoder* coder) {
  struct Invalidate {
    KSConcretePortCoder* coder;
    ~Invalidate() { coder->invalidate(); }
  } done{coder};
  if (dotest::onCoder) dotest::onCoder(coder);
}

void doQueuedWork(Class, SEL) { dotest::queuedWorkRuns++; }

}  // namespace

KS_REGISTER_CATEGORY(KSConnection, TestHandling, {ks::method<handlePortCoder>("handlePortCoder:")},
                     {ks::method<doQueuedWork>("doQueuedWork")});
