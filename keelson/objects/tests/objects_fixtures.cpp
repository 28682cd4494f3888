#include "objects_fixtures.h"

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"

int countedDeallocs = 0;

namespace {

void countedDealloc(Counted* self, SEL) {
  countedDeallocs++;
  ks::sendSuper<void>(&Counted::_obrt_class, self, ks::sel<"dealloc">());
}

std::string textOrEmpty(KSString* s) { return s ? s->cString() : ""; }

}  // namespace

KS_CLASS_DEFINITION(Counted, KSObject);
KS_REGISTER_CLASS(Counted, {ks::method<countedDealloc>("dealloc")});

Raised raisedBy(const std::function<void()>& block) {
  Raised raised;
  KS_DURING {
    block();
  }
  KS_HANDLER {
    raised.name = textOrEmpty(localException->name());
    raised.reason = textOrEmpty(localException->reason());
  }
  KS_ENDHANDLER
  return raised;
}
