// The coder watch: a method list added to KSConnection for a while.
#include "keelson/os/tests/connection_stand_in.h"

std::function<void(KSConcretePortCoder*)> dotest::onCoder;

namespace {

void handlePortCoder(KSConnection*, SEL, KSConcretePortCoder* coder) {
  struct Invalidate {
    KSConcretePortCoder* coder;
    ~Invalidate() { coder->invalidate(); }
  } done{coder};
  if (dotest::onCoder) dotest::onCoder(coder);
}

obrt_method_list* watchMethods() {
  static obrt_method_list* list = ks::makeMethodList({ks::method<handlePortCoder>("handlePortCoder:")});
  return list;
}

}  // namespace

dotest::CoderWatch::CoderWatch(std::function<void(KSConcretePortCoder*)> watch) {
  onCoder = std::move(watch);
  class_addMethods(KSConnection::class_(), watchMethods());
}

dotest::CoderWatch::~CoderWatch() {
  class_removeMethods(KSConnection::class_(), watchMethods());
  onCoder = nullptr;
}
