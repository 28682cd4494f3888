// The category SessionErrors of VLApplication: what the user sees when a
// session cannot be created or restored, or the page a request names has
// left the session's page cache. The outside component library's page is
// used when its framework has one; otherwise, and whenever building it
// raises, the built-in page, whose text is fixed.
#include <mutex>
#include <string>

#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using App = VLApplication;

std::once_flag warnedCreation, warnedRestoration, warnedPage;

VLResponse* builtIn(const char* title, const std::string& message) {
  VLResponse* response = VLResponse::class_()->alloc()->init()->autorelease();
  response->setHeader_forKey(str<"text/html">(), str<"content-type">());
  for (const std::string& piece : {std::string("<HTML>\n"), std::string(title), std::string("<BODY>\n"),
                                   std::string("<HR>\n"), std::string("<STRONG>\n"), message,
                                   std::string("</STRONG>\n"), std::string("<HR>\n"), std::string("</BODY>\n"),
                                   std::string("</HTML>\n")})
    response->appendContentString(KSString::class_()->stringWithCString(piece.c_str()));
  return response;
}

// The outside library's page of that name, or nil.
VLResponse* libraryPage(App* self, KSString* pageName, VLContext* context) {
  VLResponse* response = nil;
  KS_DURING
    VLResourceManager* manager = self->resourceManager();
    KSString* file = pageName->stringByAppendingPathExtension(str<"vl">());
    if (manager && manager->pathForResourceNamed_inFramework_languages(file, str<"VLExtensions">(), nil)) {
      id page = ks::send<id>(self, sel<"pageWithName:inContext:">(), pageName, context);
      response = ks::send<VLResponse*>(page, sel<"generateResponse">());
    }
  KS_HANDLER
    response = nil;
  KS_ENDHANDLER
  return response;
}

struct ErrorPage {
  const char* pageName;
  const char* older;
  const char* warning;
};

constexpr ErrorPage kCreation{"VLSessionCreationErrorPage", "handleSessionCreationError",
                              "/ implement -handleSessionCreationErrorInContext: instead when porting to 4.0 "
                              "request handling."};
constexpr ErrorPage kRestoration{"VLSessionRestorationErrorPage", "handleSessionRestorationError",
                                 "/ implement -handleSessionRestorationErrorInContext: instead when porting to 4.0 "
                                 "request handling."};
constexpr ErrorPage kPage{"VLPageRestorationErrorPage", "handlePageRestorationError",
                          "/ implement -handlePageRestorationErrorInContext: instead when porting to 4.0 request "
                          "handling."};

// The older operation's answer when the application asks for it, else the current one's.
VLResponse* answer(App* self, const ErrorPage& page, std::once_flag& flag, SEL current, VLContext* context) {
  SEL older = sel_registerName(page.older);
  if (velora::useEarlierRelease(self, flag, older, page.warning)) return ks::send<VLResponse*>(self, older);
  return ks::send<VLResponse*>(self, current, context);
}

VLResponse* privateCreationError(App* self, SEL, VLContext* context) {
  VLResponse* page = libraryPage(self, KSString::class_()->stringWithCString(kCreation.pageName), context);
  return page ? page : _responseForSessionCreationErrror();
}

VLResponse* privateRestorationError(App* self, SEL, VLContext* context) {
  VLResponse* page = libraryPage(self, KSString::class_()->stringWithCString(kRestoration.pageName), context);
  return page ? page : _responseForSessionRestorationError();
}

VLResponse* privatePageError(App* self, SEL, VLContext* context) {
  VLResponse* page = libraryPage(self, KSString::class_()->stringWithCString(kPage.pageName), context);
  return page ? page : _responseForPageRestorationError(self);
}

VLResponse* creationError(App* self, SEL, VLContext* context) {
  return answer(self, kCreation, warnedCreation, sel<"_handleSessionCreationErrorInContext:">(), context);
}
VLResponse* restorationError(App* self, SEL, VLContext* context) {
  return answer(self, kRestoration, warnedRestoration, sel<"_handleSessionRestorationErrorInContext:">(), context);
}
VLResponse* pageError(App* self, SEL, VLContext* context) {
  return answer(self, kPage, warnedPage, sel<"_handlePageRestorationErrorInContext:">(), context);
}

}  // namespace

extern "C" {

VLResponse* _responseForSessionCreationErrror(void) {
  return builtIn("<HEAD><TITLE>Session Creation Error</TITLE></HEAD>\n", "Your session could not be created.");
}

VLResponse* _responseForSessionRestorationError(void) {
  return builtIn("<HEAD><TITLE>Missing Session Error</TITLE></HEAD>\n", "Your session has timed out.");
}

VLResponse* _responseForPageRestorationError(VLApplication* application) {
  return builtIn("<HEAD><TITLE>Missing Page Error</TITLE></HEAD>\n",
                 "You backtracked too far.\nThe application backtracking limit of " +
                     std::to_string(static_cast<int>(application->pageCacheSize())) + " has been exceeded.\n");
}

}  // extern "C"

KS_REGISTER_CATEGORY(VLApplication, SessionErrors,
                     {ks::method<creationError>("handleSessionCreationErrorInContext:"),
                      ks::method<privateCreationError>("_handleSessionCreationErrorInContext:"),
                      ks::method<restorationError>("handleSessionRestorationErrorInContext:"),
                      ks::method<privateRestorationError>("_handleSessionRestorationErrorInContext:"),
                      ks::method<pageError>("handlePageRestorationErrorInContext:"),
                      ks::method<privatePageError>("_handlePageRestorationErrorInContext:")});
