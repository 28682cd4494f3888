// The category KSLoggingHelper: the class operations logString: and
// debugString: on VLComponent, VLSession, VLDirectAction and VLApplication
// (one behaviour on all four), and logToMonitorString: on VLApplication,
// which Java's natives and runtime code reach. The text is always an
// argument of "%@", never a format: "%d" in it is written as "%d".
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLDirectAction.h"
#include "velora/server/VLSession.h"

namespace {

using ks::str;

void logString(Class, SEL, KSString* text) { KSLog(str<"%@">(), text); }

// Only while the application's class has debugging enabled, which the
// application's own _debugWithString: asks; nothing without an application.
void debugString(Class, SEL, KSString* text) {
  VLApplication* app = VLApplication::class_()->application();
  if (app) app->_debugWithString(text);
}

// The local log line, and the monitor's while one is connected.
void logToMonitorString(Class, SEL, KSString* text) {
  VLApplication* app = VLApplication::class_()->application();
  if (!app) return;
  ks::send<void>(app, ks::sel<"logToMonitorWithFormat:">(), str<"%@">(), ks::FormatArgs<KSString*>(text).list());
}

}  // namespace

KS_REGISTER_CATEGORY(VLComponent, KSLoggingHelper, {},
                     {ks::method<logString>("logString:"), ks::method<debugString>("debugString:")});
KS_REGISTER_CATEGORY(VLSession, KSLoggingHelper, {},
                     {ks::method<logString>("logString:"), ks::method<debugString>("debugString:")});
KS_REGISTER_CATEGORY(VLDirectAction, KSLoggingHelper, {},
                     {ks::method<logString>("logString:"), ks::method<debugString>("debugString:")});
KS_REGISTER_CATEGORY(VLApplication, KSLoggingHelper, {},
                     {ks::method<logString>("logString:"), ks::method<debugString>("debugString:"),
                      ks::method<logToMonitorString>("logToMonitorString:")});
