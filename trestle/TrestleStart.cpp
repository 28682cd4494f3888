// The bridge start, step by step as a table, so the order is read in one
// place. Steps of modules still to come are empty here and say so.
#include "trestle/TrestleStart.h"

#include <mutex>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/os/KSThread.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleLog.h"

namespace {

std::vector<std::string>* stepsRun = new std::vector<std::string>;

struct Step {
  const char* name;
  void (*run)(void);
};

const Step startSteps[] = {
    {"ComplaintInitialization", ComplaintInitialization},
    {"ReflectionInitialization", ReflectionInitialization},
    {"ExceptionInitialization", ExceptionInitialization},
    {"CreateInitialization", CreateInitialization},
    {"ClassgenInitialization", ClassgenInitialization},
    {"MappingInitialization", MappingInitialization},
    {"JavaGCInitialization", JavaGCInitialization},
    {"SelectorInitialization", SelectorInitialization},
    {"SerializeInitialization", SerializeInitialization},
    {"KSJavaNibInitialization", KSJavaNibInitialization},
};

}  // namespace

// Not built yet: archiving.
extern "C" void SerializeInitialization(void) {}
extern "C" void KSJavaNibInitialization(void) {}

extern "C" void _TarvoJavaTableInitialization(void) {
  // A thread that only asks KSObject for its class: from its detach on the
  // base library takes every lock it has.
  KSThread::class_()->detachNewThreadSelectorToTargetWithObject(ks::sel<"class">(),
                                                               ks::classAsObject(KSObject::class_()), nil);
  ks::AutoreleasePool pool;
  _BRIDGEReadConfiguration();
  for (const Step& step : startSteps) {
    step.run();
    stepsRun->push_back(step.name);
  }
  _BRIDGERegisterOwnMappings();
  // JDK 17's String has no constructor sharing a char array, so strings
  // are always copied, whatever the configuration asks.
  if (BRIDGEUseSecretStringConstructor)
    _BRIDGEComplain(0, "BRIDGEUseSecretStringConstructor is set, but this machine's String has no sharing "
                       "constructor: strings are copied");
}

extern "C" void TrestleInitialization(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    ks::AutoreleasePool pool;
    _TarvoJavaTableInitialization();
    _BRIDGERegisterExceptionMapping();
  });
}

namespace trestle {
const std::vector<std::string>& startStepsRun() { return *stepsRun; }
}  // namespace trestle
