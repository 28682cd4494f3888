// The methods of LXSDebugger and the statement prologue and epilogue that
// consult it. The prologue reads one atomic flag and takes the lock only
// while a breakpoint, a traced aspect, step mode or a scope to break in
// is set; logging and releasing happen outside the lock.
#include "lexorin/LXSDebugger.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSStatement.h"
#include "lexorin/VLScope.h"
#include "runtime/obrt.h"

KS_DEFINE_CONSTANT_STRING(SourceChangedNotification);

namespace {

using ks::sel;
using ks::str;
using Hold = std::lock_guard<std::mutex>;

LXSDebugger* TheDefaultDebugger = nullptr;

void initialize(Class self, SEL) {
  if (self == &LXSDebugger::_obrt_class) TheDefaultDebugger = LXSDebugger::class_()->alloc()->init();
}

LXSDebugger* defaultDebugger(Class, SEL) { return TheDefaultDebugger; }

LXSDebugger* init(LXSDebugger* self, SEL cmd) {
  self = ks::sendSuper<LXSDebugger*>(&LXSDebugger::_obrt_class, self, cmd);
  if (!self) return self;
  self->_lock = new std::mutex;
  self->_anythingOn = new std::atomic<bool>(false);
  return self;
}

void dealloc(LXSDebugger* self, SEL) {
  if (self->_breakpoints) self->notificationCenter()->removeObserver(self);
  KSRelease(self->_breakpoints);
  KSRelease(self->_center);
  KSRelease(self->_scopeWhenToBreakNext);
  KSRelease(self->_aspectsTraced);
  delete self->_lock;
  delete self->_anythingOn;
  ks::sendSuper<void>(&LXSDebugger::_obrt_class, self, sel<"dealloc">());
}

// Called with the lock held after every change.
void noteState(LXSDebugger* self) {
  bool on = (self->_breakpoints && self->_breakpoints->count() > 0) || self->_stepIntoStatement ||
            self->_scopeWhenToBreakNext || (self->_aspectsTraced && self->_aspectsTraced->count() > 0);
  self->_anythingOn->store(on, std::memory_order_release);
}

bool anythingOn(LXSDebugger* self) { return self->_anythingOn->load(std::memory_order_acquire); }

KSNotificationCenter* notificationCenter(LXSDebugger* self, SEL) {
  return self->_center ? self->_center : KSNotificationCenter::class_()->defaultCenter();
}

void setNotificationCenter(LXSDebugger* self, SEL, KSNotificationCenter* center) {
  KSAutorelease(self->_center);
  self->_center = KSRetain(center);
}

// ---- Breakpoints

KSArray* breakpoints(LXSDebugger* self, SEL) {
  Hold hold(*self->_lock);
  return self->_breakpoints ? KSArray::class_()->arrayWithArray(self->_breakpoints) : nullptr;
}

void addBreakpointAtStatement(LXSDebugger* self, SEL, LXSStatement* statement) {
  bool first = false;
  {
    Hold hold(*self->_lock);
    if (!self->_breakpoints) {
      self->_breakpoints = KSMutableArray::class_()->allocWithZone(self->zone())->init();
      first = true;
    }
  }
  if (first)
    self->notificationCenter()->addObserver_selector_name_object(self, sel<"noteSourceChanged:">(),
                                                                 SourceChangedNotification, nullptr);
  ks::log("Adding breakpoint in %@ on %@", statement->source(), statement);
  Hold hold(*self->_lock);
  self->_breakpoints->addObject(statement);
  noteState(self);
}

void removeBreakpointAtStatement(LXSDebugger* self, SEL, LXSStatement* statement) {
  ks::log("Removing breakpoint in %@ on %@", statement->source(), statement);
  Hold hold(*self->_lock);
  if (self->_breakpoints) self->_breakpoints->removeObjectIdenticalTo(statement);
  noteState(self);
}

void removeBreakpointsAtStatements(LXSDebugger* self, SEL, KSArray* statements) {
  for (uint32_t i = statements->count(); i-- > 0;)
    self->removeBreakpointAtStatement(ks::as<LXSStatement>(statements->objectAtIndex(i)));
}

void noteSourceChanged(LXSDebugger* self, SEL, KSNotification*) { self->reestablishBreakpoints(); }
void reestablishBreakpoints(LXSDebugger*, SEL) { ks::log("Some Source changed"); }

LXSScope* scopeWhenToBreakNext(LXSDebugger* self, SEL) {
  Hold hold(*self->_lock);
  return self->_scopeWhenToBreakNext;
}

void setBreakNextOnScope(LXSDebugger* self, SEL, LXSScope* scope) {
  LXSScope* old;
  {
    Hold hold(*self->_lock);
    old = self->_scopeWhenToBreakNext;
    self->_scopeWhenToBreakNext = KSRetain(scope);
    noteState(self);
  }
  KSAutorelease(old);
}

BOOL stepIntoStatement(LXSDebugger* self, SEL) {
  Hold hold(*self->_lock);
  return self->_stepIntoStatement;
}

void setStepIntoStatement(LXSDebugger* self, SEL, BOOL flag) {
  Hold hold(*self->_lock);
  self->_stepIntoStatement = flag;
  noteState(self);
}

void breakEncounteredInScope(LXSDebugger*, SEL, LXSScope*) { ks::log("Breakpoint encountered; continuing"); }

// ---- Aspects

BOOL isTracingAspect(LXSDebugger* self, SEL, KSString* aspect) {
  if (!anythingOn(self)) return NO;
  Hold hold(*self->_lock);
  return self->_aspectsTraced && self->_aspectsTraced->containsObject(aspect);
}

void startTracingAspect(LXSDebugger* self, SEL, KSString* aspect) {
  Hold hold(*self->_lock);
  if (!self->_aspectsTraced) self->_aspectsTraced = KSMutableArray::class_()->allocWithZone(self->zone())->init();
  if (!self->_aspectsTraced->containsObject(aspect)) self->_aspectsTraced->addObject(aspect);
  noteState(self);
}

void stopTracingAspect(LXSDebugger* self, SEL, KSString* aspect) {
  Hold hold(*self->_lock);
  if (self->_aspectsTraced) self->_aspectsTraced->removeObject(aspect);
  noteState(self);
}

KSString* formatted(KSString* format, KSArgList arguments) {
  return KSString::class_()->alloc()->initWithFormat_arguments(format, arguments)->autorelease();
}

void traceFormat(LXSDebugger*, SEL, KSString* format, KSArgList arguments) {
  ks::log("%@", formatted(format, arguments));
}

// ---- Raisers

[[noreturn]] void raiseReason(KSString* reason) {
  KSException::class_()->raise_format(KSInvalidArgumentException, str<"%@">(), reason);
  __builtin_unreachable();
}

void raiseFormat(LXSDebugger*, SEL, LXSScope*, KSString* format, KSArgList arguments) {
  raiseReason(formatted(format, arguments));
}

void raiseNotYetImplemented(LXSDebugger*, SEL, LXSScope*, KSString* format, KSArgList arguments) {
  raiseReason(ks::format("NYI: %@", formatted(format, arguments)));
}

void raiseUnexpectedType(LXSDebugger*, SEL, LXSScope*, id value, KSString* format, KSArgList arguments) {
  raiseReason(ks::format("Unexpected type for value '%@': %@", value, formatted(format, arguments)));
}

void raiseUndefinedVariable(LXSDebugger*, SEL, LXSScope*, KSString* name) {
  raiseReason(ks::format("Access to undeclared variable '%@'", name));
}

void raiseArgumentCount(LXSDebugger*, SEL, LXSScope*, int given, int expected, KSString* function) {
  raiseReason(ks::format("%@: %d arguments instead of %d", function, given, expected));
}

// ---- The statement prologue and epilogue

void prepareToExecute(LXSStatement* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  lx::detail::ownPrepare(self, scope, debugger);
}

void finishExecute(LXSStatement*, SEL, LXSScope* scope, LXSDebugger* debugger) {
  if (debugger) lx::noteCurrentStatement(scope, nullptr);
}

}  // namespace

void lx::detail::ownPrepare(LXSStatement* self, LXSScope* scope, LXSDebugger* debugger) {
  if (!debugger) return;
  lx::noteCurrentStatement(scope, self);
  if (anythingOn(debugger)) ownPrepareBreaking(self, scope, debugger);
}

void lx::detail::ownPrepareBreaking(LXSStatement* self, LXSScope* scope, LXSDebugger* debugger) {
  bool breaks = false;
  LXSScope* dropped = nullptr;
  {
    Hold hold(*debugger->_lock);
    if (debugger->_breakpoints && debugger->_breakpoints->containsObjectIdenticalTo(self)) {
      breaks = true;
    } else if (debugger->_scopeWhenToBreakNext && scope == debugger->_scopeWhenToBreakNext) {
      dropped = debugger->_scopeWhenToBreakNext;
      debugger->_scopeWhenToBreakNext = nullptr;
      breaks = true;
    } else if (debugger->_stepIntoStatement) {
      dropped = debugger->_scopeWhenToBreakNext;
      debugger->_scopeWhenToBreakNext = KSRetain(scope);
    }
    noteState(debugger);
  }
  KSRelease(dropped);
  if (breaks) debugger->breakEncounteredInScope(scope);
}

bool lx::detail::confirmOwnPrologue(LXSStatement* statement, uint32_t now) {
  Class cls = statement->isa;
  if (class_lookupMethod(cls, ks::sel<"prepareToExecuteInScope:debugger:">()) != reinterpret_cast<IMP>(prepareToExecute) ||
      class_lookupMethod(cls, ks::sel<"finishExecuteInScope:debugger:">()) != reinterpret_cast<IMP>(finishExecute))
    return false;
  statement->_ownPrologueAt.store(now + 1, std::memory_order_relaxed);
  return true;
}

std::atomic<uint32_t> lx::detail::scopeSettersOwnAt{0};

bool lx::detail::confirmScopeSetters(uint32_t now) {
  IMP own = lx::scopeCurrentStatementSetter();
  SEL sel = ks::sel<"setCurrentStatement:">();
  for (Class cls : {&LXSScope::_obrt_class, &VLBreakableScope::_obrt_class, &VLMethodScope::_obrt_class})
    if (class_lookupMethod(cls, sel) != own) return false;
  scopeSettersOwnAt.store(now + 1, std::memory_order_relaxed);
  return true;
}

KS_REGISTER_CATEGORY(LXSStatement, LXSDebugging,
                     {ks::method<prepareToExecute>("prepareToExecuteInScope:debugger:"),
                      ks::method<finishExecute>("finishExecuteInScope:debugger:")},
                     {});

// The evaluator asks at every send and assignment. With nothing on, the
// debugger's own isTracingAspect: answers NO at once, so the flag read
// (inline, in lx::tracing) spares the send, while the class runs that very
// method (checked here again whenever the runtime's methods change).
std::atomic<uint32_t> lx::detail::tracingCheckedAt{0};

bool lx::detail::tracingAsked(LXSDebugger* debugger, KSString* aspect) {
  if (debugger->isa == &LXSDebugger::_obrt_class && !anythingOn(debugger)) {
    uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
    if (class_lookupMethod(debugger->isa, ks::sel<"isTracingAspect:">()) == reinterpret_cast<IMP>(isTracingAspect)) {
      tracingCheckedAt.store(now + 1, std::memory_order_relaxed);
      return false;
    }
  }
  return debugger->isTracingAspect(aspect);
}

KS_CLASS_DEFINITION(LXSDebugger, KSObject);
KS_REGISTER_CLASS(LXSDebugger,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"),
                   ks::method<notificationCenter>("notificationCenter"),
                   ks::method<setNotificationCenter>("setNotificationCenter:"), ks::method<breakpoints>("breakpoints"),
                   ks::method<addBreakpointAtStatement>("addBreakpointAtStatement:"),
                   ks::method<removeBreakpointAtStatement>("removeBreakpointAtStatement:"),
                   ks::method<removeBreakpointsAtStatements>("removeBreakpointsAtStatements:"),
                   ks::method<noteSourceChanged>("noteSourceChanged:"),
                   ks::method<reestablishBreakpoints>("reestablishBreakpoints"),
                   ks::method<scopeWhenToBreakNext>("scopeWhenToBreakNext"),
                   ks::method<setBreakNextOnScope>("setBreakNextOnScope:"),
                   ks::method<stepIntoStatement>("stepIntoStatement"),
                   ks::method<setStepIntoStatement>("setStepIntoStatement:"),
                   ks::method<breakEncounteredInScope>("breakEncounteredInScope:"),
                   ks::method<isTracingAspect>("isTracingAspect:"),
                   ks::method<startTracingAspect>("startTracingAspect:"),
                   ks::method<stopTracingAspect>("stopTracingAspect:"), ks::method<traceFormat>("traceFormat:"),
                   ks::method<raiseFormat>("raiseInScope:format:"),
                   ks::method<raiseNotYetImplemented>("raiseInScope:notYetImplementedFormat:"),
                   ks::method<raiseUnexpectedType>("raiseInScope:unexpectedTypeForValue:format:"),
                   ks::method<raiseUndefinedVariable>("raiseInScope:undefinedVariable:"),
                   ks::method<raiseArgumentCount>("raiseInScope:unexpectedNumberOfArguments:ratherThan:forFunction:")},
                  {ks::method<initialize>("initialize"), ks::method<defaultDebugger>("defaultDebugger")});
