// The category Errors of VLApplication: the response for an exception that
// a request handler caught. The exception page of the outside component
// library is used when it is installed; otherwise, and whenever building
// that page fails, the built-in page. The built-in page shows the reason
// only while debugging is on, since a reason can hold paths or SQL; the log
// always gets it.
#include <mutex>

#include "velora/server/VLApplication.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using App = VLApplication;

bool answers(id object, SEL selector) { return object && ks::rootFace(object)->respondsToSelector(selector); }

// The exception page component, when its framework provides one.
VLResponse* exceptionPageResponse(App* self, KSException* exception, id context) {
  id manager = answers(self, sel<"resourceManager">()) ? ks::send<id>(self, sel<"resourceManager">()) : nil;
  if (!answers(manager, sel<"pathForResourceNamed:inFramework:languages:">())) return nil;
  KSString* path = ks::send<KSString*>(manager, sel<"pathForResourceNamed:inFramework:languages:">(),
                                       str<"VLExceptionPage.vl">(), str<"VLExtensions">(), static_cast<id>(nil));
  if (!path || !answers(self, sel<"pageWithName:inContext:">())) return nil;
  id page = ks::send<id>(self, sel<"pageWithName:inContext:">(), str<"VLExceptionPage">(), context);
  ks::send<void>(page, sel<"setException:">(), exception);
  return ks::send<VLResponse*>(page, sel<"generateResponse">());
}

VLResponse* privateHandleExceptionInContext(App* self, SEL, KSException* exception, id context) {
  VLResponse* response = nil;
  KS_DURING
    response = exceptionPageResponse(self, exception, context);
  KS_HANDLER
    response = nil;
  KS_ENDHANDLER
  if (!response) response = _responseForException(self, exception);
  if (id monitor = velora::monitorProxy(self); monitor && answers(self, sel<"_monitorApplicationName">())) {
    KSString* instance = ks::send<KSString*>(self, sel<"_monitorApplicationName">());
    ks::send<void>(monitor, sel<"reportThisException:instanceName:">(), exception, instance);
  }
  return response;
}

std::once_flag warnedOnce;

VLResponse* handleExceptionInContext(App* self, SEL, KSException* exception, id context) {
  if (answers(self, sel<"requiresVLF35RequestHandling">()) &&
      ks::send<BOOL>(self, sel<"requiresVLF35RequestHandling">()) && answers(self, sel<"handleException:">())) {
    std::call_once(warnedOnce, [self] {
      ks::send<void>(self, sel<"raiseIfMT:newAPI:">(), sel<"handleException:">(),
                     str<"/ implement -handleException:inContext: instead when porting to 4.0 request handling.">());
    });
    return ks::send<VLResponse*>(self, sel<"handleException:">(), exception);
  }
  return ks::send<VLResponse*>(self, sel<"_handleException:inContext:">(), exception, context);
}

}  // namespace

extern "C" VLResponse* _responseForException(VLApplication* application, KSException* exception) {
  VLResponse* response = VLResponse::class_()->alloc()->init()->autorelease();
  response->setHeader_forKey(str<"text/html">(), str<"content-type">());
  auto text = [response](const char* piece) { response->appendContentString(KSString::class_()->stringWithCString(piece)); };
  KSString* name = application->name();
  KSString* description = ks::rootFace(exception)->description();
  text("<HTML>\n");
  text("<HEAD><TITLE>Velora Error</TITLE></HEAD>\n");
  text("<BODY>\n");
  text("<HR>\n");
  text("<STRONG>\n");
  text("Application: ");
  response->appendContentHTMLString(name);
  text("<BR>\n");
  text("Error: ");
  response->appendContentHTMLString(exception->name());
  text(" exception<BR>\n");
  if (App::class_()->isDebuggingEnabled()) {
    text("Reason:<BR>\n");
    KSArray* lines = description->componentsSeparatedByString(str<"\n">());
    for (uint32_t i = 0; i < lines->count(); i++) {
      response->appendContentHTMLString(ks::as<KSString>(lines->objectAtIndex(i)));
      text("<BR>\n");
    }
  } else {
    application->logWithFormat(str<"%@ exception: %@">(), exception->name(), description);
  }
  text("</STRONG>\n");
  text("<HR>\n");
  text("</BODY>\n");
  text("</HTML>\n");
  return response;
}

KS_REGISTER_CATEGORY(VLApplication, Errors,
                     {ks::method<handleExceptionInContext>("handleException:inContext:"),
                      ks::method<privateHandleExceptionInContext>("_handleException:inContext:")});
