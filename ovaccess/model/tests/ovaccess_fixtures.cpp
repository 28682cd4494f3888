#include "ovaccess_fixtures.h"

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"

Raised raisedBy(const std::function<void()>& block) {
  Raised raised;
  KS_DURING {
    block();
  }
  KS_HANDLER {
    raised.name = text(localException->name());
    raised.reason = text(localException->reason());
    raised.userInfo = KSAutorelease(KSRetain(localException->userInfo()));
  }
  KS_ENDHANDLER
  return raised;
}

std::string text(KSString* string) { return string ? string->cString() : ""; }

std::string describe(id object) { return object ? text(ks::rootFace(object)->description()) : "nil"; }

std::filesystem::path sourceDirectoryOf(const char* file) {
  return (std::filesystem::path(TARVO_TEST_BUILD_DIR) / file).parent_path();
}
