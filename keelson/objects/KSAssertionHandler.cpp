// The per-thread assertion handler. The thread's record holds the one retain
// of its handler; +currentHandler makes it when the record has none.
#include "keelson/objects/KSAssertionHandler.h"

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSPerThread.h"
#include "keelson/text/KSConstantString.h"

namespace {

using ks::sel;

id currentHandler(Class self, SEL) {
  KSThreadRecord* thread = _KSCurrentThreadRecord();
  if (!thread->assertionHandler) {
    id handler = ks::send<id>(ks::send<id>(self, sel<"alloc">()), sel<"init">());
    thread->assertionHandler = handler;
    ks::armThreadEnd();
  }
  return thread->assertionHandler;
}

void raiseFailure(KSString* format, KSArgList arguments) {
  KSException::class_()->raise_format_arguments(KSInternalInconsistencyException, format, arguments);
}

void handleFailureInMethod(id, SEL, SEL method, id object, KSString* file, int line, KSString* format,
                           KSArgList arguments) {
  ks::log("*** Assertion failure in %@, %@:%d", _KSFullMethodName(object, method), file, line);
  raiseFailure(format, arguments);
}

void handleFailureInFunction(id, SEL, KSString* function, KSString* file, int line, KSString* format,
                             KSArgList arguments) {
  ks::log("*** Assertion failure in %@(), %@:%d", function, file, line);
  raiseFailure(format, arguments);
}

}  // namespace

KS_CLASS_DEFINITION(KSAssertionHandler, KSObject);
KS_REGISTER_CLASS(KSAssertionHandler,
                  {
                      ks::method<handleFailureInMethod>("handleFailureInMethod:object:file:lineNumber:description:"),
                      ks::method<handleFailureInFunction>("handleFailureInFunction:file:lineNumber:description:"),
                  },
                  {ks::method<currentHandler>("currentHandler")},
                  {ks::ivar<&KSAssertionHandler::_reserved>("_reserved")});
