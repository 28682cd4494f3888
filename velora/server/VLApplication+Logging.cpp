// The category Logging of VLApplication: the application's log lines and its
// debug lines, which appear only while the debugging default is on. Each
// message becomes exactly one log line: a newline is added unless the
// message already ends with one. Also the binding log of the associations,
// and the lines a newcomer reads first: where the application listens and
// which URLs are its, at start and when a request's URL is refused.
#include "velora/server/VLApplication.h"

#include <cstdint>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSURL.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLInstanceNumber.h"

namespace {

using ks::str;
using App = VLApplication;

void logMessage(KSString* message) {
  if (message->hasSuffix(str<"\n">())) KSLog(str<"%@">(), message);
  else KSLog(str<"%@\n">(), message);
}

void logFormatArguments(KSString* format, KSArgList arguments) {
  KSString* message = KSString::class_()->alloc()->initWithFormat_arguments(format, arguments);
  logMessage(message);
  KSRelease(message);
}

void privateLogWithFormatArguments(App*, SEL, KSString* format, KSArgList arguments) {
  logFormatArguments(format, arguments);
}

void logWithFormat(App* self, SEL, KSString* format, KSArgList arguments) {
  self->_logWithFormat_arguments(format, arguments);
}

void debugWithFormat(App* self, SEL, KSString* format, KSArgList arguments) {
  if (App::class_()->isDebuggingEnabled()) self->_logWithFormat_arguments(format, arguments);
}

void privateDebugWithFormatArguments(App* self, SEL, KSString* format, KSArgList arguments) {
  if (App::class_()->isDebuggingEnabled()) self->_logWithFormat_arguments(format, arguments);
}

void privateDebugWithString(App*, SEL, KSString* message) {
  if (App::class_()->isDebuggingEnabled() && message) logMessage(message);
}

void classDebugWithFormat(Class, SEL, KSString* format, KSArgList arguments) {
  if (App::class_()->isDebuggingEnabled()) logFormatArguments(format, arguments);
}

// A string value is quoted so that an empty or blank one shows in the line.
id loggedValue(id value) {
  if (value && ks::rootFace(value)->isKindOfClass(KSString::class_())) return ks::format("\"%@\"", value);
  return value;
}

void logTakeValue(App*, SEL, KSString* declaration, KSString* type, KSString* binding, KSString* association,
                  id value) {
  logMessage(ks::format("[%@:%@] %@ <== (%@: %@)", declaration, type, binding, association, loggedValue(value)));
}

void logSetValue(App*, SEL, KSString* declaration, KSString* type, KSString* binding, KSString* association,
                 id value) {
  logMessage(ks::format("[%@:%@] (%@: %@) ==> %@", declaration, type, binding, association, loggedValue(value)));
}

// The refusal body is sent as UTF-8, and a URL may hold any character.
std::string text(KSString* s) { return s ? std::string(s->UTF8String()) : std::string(); }

}  // namespace

namespace velora {

KSString* applicationURLPrefix(VLApplication* app) {
  KSString* name = app ? app->name() : nil;
  KSString* adaptorURL = App::class_()->cgiAdaptorURL();
  KSString* path = adaptorURL && adaptorURL->length() ? KSURL::class_()->URLWithString(adaptorURL)->path() : nil;
  // Any path ending in "/Velora" (or "/Velora.exe") serves; the shortest is named.
  if (!path) return ks::format("/Velora/%@.vla", name);
  if (path->hasSuffix(str<"/">())) path = path->substringToIndex(path->length() - 1);
  return ks::format("%@/%@.vla", path, name);
}

void logListening(VLApplication* app, id adaptor) {
  int port = ks::send<int>(adaptor, ks::sel<"port">());
  if (port <= 0) return;
  KSString* address = ks::rootFace(adaptor)->isKindOfClass(VLDefaultAdaptor::class_())
                          ? ks::as<VLDefaultAdaptor>(adaptor)->_listenAddress
                          : nil;
  // An instance with a number says it, as a web server in front routes its sessions' URLs by it.
  if (int32_t number = assignedInstanceNumber(); number >= 0)
    app->logWithFormat(str<"Listening on %@:%d as instance %d; the application's URLs begin with %@, its "
                           "sessions' with %@/%d">(),
                       address ? address : str<"*">(), port, number, applicationURLPrefix(app),
                       applicationURLPrefix(app), number);
  else
    app->logWithFormat(str<"Listening on %@:%d; the application's URLs begin with %@">(),
                       address ? address : str<"*">(), port, applicationURLPrefix(app));
}

std::string refusedURLText(KSString* uri) {
  std::string prefix = text(applicationURLPrefix(ks::as<VLApplication>(VLApp)));
  if (!uri) return "Bad Request: the request names no URL; this application's URLs begin with " + prefix + "\n";
  return "Bad Request: " + text(uri) + " is not a URL of this application, whose URLs begin with " + prefix + "\n";
}

void logRefusedURL(KSString* uri) {
  KSLog(str<"Refused a request for %@: not a URL of this application, whose URLs begin with %@">(),
        uri ? uri : str<"(no URL)">(), applicationURLPrefix(ks::as<VLApplication>(VLApp)));
}

}  // namespace velora

KS_REGISTER_CATEGORY(VLApplication, Logging,
                     {ks::method<logWithFormat>("logWithFormat:"),
                      ks::method<privateLogWithFormatArguments>("_logWithFormat:arguments:"),
                      ks::method<debugWithFormat>("debugWithFormat:"),
                      ks::method<privateDebugWithFormatArguments>("_debugWithFormat:arguments:"),
                      ks::method<privateDebugWithString>("_debugWithString:"),
                      ks::method<logTakeValue>(
                          "logTakeValueForDeclarationNamed:type:bindingNamed:associationDescription:value:"),
                      ks::method<logSetValue>(
                          "logSetValueForDeclarationNamed:type:bindingNamed:associationDescription:value:")},
                     {ks::method<classDebugWithFormat>("_debugWithFormat:")});
