// LXSDebugger: the breakpoints and step mode that each statement's prologue
// consults, the four traced aspects ("Statements", "ScriptedMessages",
// "ObrtMessages", "Assignments") written to the log, and the raisers
// through which every script error becomes a KSInvalidArgumentException.
// One shared default debugger is handed to every evaluation, while the
// application switches its aspects and breakpoints from other threads:
// everything it keeps is read and changed under one lock, which a
// statement takes only while something is switched on.
//
//   LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
//   if (debugger->isTracingAspect(ks::str<"Statements">())) debugger->traceFormat(ks::str<"Statement: %@">(), s);
#pragma once

#include <atomic>
#include <mutex>

#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSMutableArray;
struct KSNotification;
struct KSNotificationCenter;
struct LXSScope;
struct LXSStatement;

extern "C" {
// Posted when a script's text changed; the debugger observes it while it
// has breakpoints.
extern KSString* const SourceChangedNotification;
}

struct LXSDebugger : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The shared debugger, made when the class is first used.
    LXSDebugger* defaultDebugger() { return ks::send<LXSDebugger*>(this, ks::sel<"defaultDebugger">()); }
  };
  KS_CLASS_FACE(LXSDebugger)

  KSMutableArray* _breakpoints;      // statements, by identity; made with the first
  KSNotificationCenter* _center;     // retained; nil means the default center
  LXSScope* _scopeWhenToBreakNext;   // retained
  BOOL _stepIntoStatement;
  KSMutableArray* _aspectsTraced;    // made with the first traced aspect
  std::mutex* _lock;                 // guards the four above
  std::atomic<bool>* _anythingOn;    // a breakpoint, an aspect, step mode or a scope to break in

  KSNotificationCenter* notificationCenter() {
    return ks::send<KSNotificationCenter*>(this, ks::sel<"notificationCenter">());
  }
  void setNotificationCenter(KSNotificationCenter* center) {
    ks::send<void>(this, ks::sel<"setNotificationCenter:">(), center);
  }
  // A snapshot; nil before the first breakpoint.
  KSArray* breakpoints() { return ks::send<KSArray*>(this, ks::sel<"breakpoints">()); }
  void addBreakpointAtStatement(LXSStatement* statement) {
    ks::send<void>(this, ks::sel<"addBreakpointAtStatement:">(), statement);
  }
  void removeBreakpointAtStatement(LXSStatement* statement) {
    ks::send<void>(this, ks::sel<"removeBreakpointAtStatement:">(), statement);
  }
  void removeBreakpointsAtStatements(KSArray* statements) {
    ks::send<void>(this, ks::sel<"removeBreakpointsAtStatements:">(), statements);
  }
  void noteSourceChanged(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"noteSourceChanged:">(), notification);
  }
  void reestablishBreakpoints() { ks::send<void>(this, ks::sel<"reestablishBreakpoints">()); }
  LXSScope* scopeWhenToBreakNext() { return ks::send<LXSScope*>(this, ks::sel<"scopeWhenToBreakNext">()); }
  void setBreakNextOnScope(LXSScope* scope) { ks::send<void>(this, ks::sel<"setBreakNextOnScope:">(), scope); }
  BOOL stepIntoStatement() { return ks::send<BOOL>(this, ks::sel<"stepIntoStatement">()); }
  void setStepIntoStatement(BOOL flag) { ks::send<void>(this, ks::sel<"setStepIntoStatement:">(), flag); }
  void breakEncounteredInScope(LXSScope* scope) { ks::send<void>(this, ks::sel<"breakEncounteredInScope:">(), scope); }

  BOOL isTracingAspect(KSString* aspect) { return ks::send<BOOL>(this, ks::sel<"isTracingAspect:">(), aspect); }
  void startTracingAspect(KSString* aspect) { ks::send<void>(this, ks::sel<"startTracingAspect:">(), aspect); }
  void stopTracingAspect(KSString* aspect) { ks::send<void>(this, ks::sel<"stopTracingAspect:">(), aspect); }
  // Writes the formatted text to the log as one line.
  template <class... A>
  void traceFormat(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"traceFormat:">(), format, ks::FormatArgs<A...>(args...).list());
  }

  // The raisers; each raises KSInvalidArgumentException and never returns.
  template <class... A>
  [[noreturn]] void raiseInScope_format(LXSScope* scope, KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"raiseInScope:format:">(), scope, format, ks::FormatArgs<A...>(args...).list());
    __builtin_unreachable();
  }
  template <class... A>
  [[noreturn]] void raiseInScope_notYetImplementedFormat(LXSScope* scope, KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"raiseInScope:notYetImplementedFormat:">(), scope, format,
                   ks::FormatArgs<A...>(args...).list());
    __builtin_unreachable();
  }
  template <class... A>
  [[noreturn]] void raiseInScope_unexpectedTypeForValue_format(LXSScope* scope, id value, KSString* format,
                                                               A... args) {
    ks::send<void>(this, ks::sel<"raiseInScope:unexpectedTypeForValue:format:">(), scope, value, format,
                   ks::FormatArgs<A...>(args...).list());
    __builtin_unreachable();
  }
  [[noreturn]] void raiseInScope_undefinedVariable(LXSScope* scope, KSString* name) {
    ks::send<void>(this, ks::sel<"raiseInScope:undefinedVariable:">(), scope, name);
    __builtin_unreachable();
  }
  [[noreturn]] void raiseInScope_unexpectedNumberOfArguments_ratherThan_forFunction(LXSScope* scope, int given,
                                                                                   int expected, KSString* function) {
    ks::send<void>(this, ks::sel<"raiseInScope:unexpectedNumberOfArguments:ratherThan:forFunction:">(), scope, given,
                   expected, function);
    __builtin_unreachable();
  }
};
