// The category Tracing of VLApplication: switches for the script tracer's
// aspects on the shared script debugger. trace: sets the four aspects in
// turn; each switch stays as set until changed.
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "velora/server/VLApplication.h"

namespace {

using ks::sel;
using ks::str;
using App = VLApplication;

void setTracingAspect(App*, SEL, KSString* aspect, BOOL enabled) {
  LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
  if (enabled)
    debugger->startTracingAspect(aspect);
  else
    debugger->stopTracingAspect(aspect);
}

void setAspect(App* self, KSString* aspect, BOOL flag) {
  ks::send<void>(self, sel<"_setTracingAspect:enabled:">(), aspect, flag);
}

void traceScriptedMessages(App* self, SEL, BOOL flag) { setAspect(self, str<"ScriptedMessages">(), flag); }
void traceAssignments(App* self, SEL, BOOL flag) { setAspect(self, str<"Assignments">(), flag); }
void traceStatements(App* self, SEL, BOOL flag) { setAspect(self, str<"Statements">(), flag); }
void traceObrtMessages(App* self, SEL, BOOL flag) { setAspect(self, str<"ObrtMessages">(), flag); }

void trace(App* self, SEL, BOOL flag) {
  for (const char* name : {"traceScriptedMessages:", "traceAssignments:", "traceStatements:", "traceObrtMessages:"})
    ks::send<void>(self, sel_registerName(name), flag);
}

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, Tracing,
                     {
                         ks::method<trace>("trace:"),
                         ks::method<traceScriptedMessages>("traceScriptedMessages:"),
                         ks::method<traceAssignments>("traceAssignments:"),
                         ks::method<traceStatements>("traceStatements:"),
                         ks::method<traceObrtMessages>("traceObrtMessages:"),
                         ks::method<setTracingAspect>("_setTracingAspect:enabled:"),
                     },
                     {});
