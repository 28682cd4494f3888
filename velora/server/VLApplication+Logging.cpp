// The category Logging of VLApplication: the application's log lines and its
// debug lines, which appear only while the debugging default is on. Each
// message becomes exactly one log line: a newline is added unless the
// message already ends with one.
#include "velora/server/VLApplication.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"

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

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, Logging,
                     {ks::method<logWithFormat>("logWithFormat:"),
                      ks::method<privateLogWithFormatArguments>("_logWithFormat:arguments:"),
                      ks::method<debugWithFormat>("debugWithFormat:"),
                      ks::method<privateDebugWithFormatArguments>("_debugWithFormat:arguments:"),
                      ks::method<privateDebugWithString>("_debugWithString:")},
                     {ks::method<classDebugWithFormat>("_debugWithFormat:")});
