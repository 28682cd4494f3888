// Evaluating message expressions and modern calls: a nil receiver answers
// nil before any argument is evaluated; arguments are evaluated from the
// last to the first; scripted objects get their script methods by name,
// any other receiver the compiled method through LXSPerformSelector. A
// super send builds its record on the evaluating thread's stack.
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSMessageSend.h"
#include "lexorin/VLMessageExpression.h"

namespace {

using ks::str;

// Up to eight argument objects live in the frame; more come from the zone.
struct ArgumentArray {
  id local[8];
  id* objects;
  KSZone* zone;
  ArgumentArray(uint32_t n, KSZone* z) : objects(local), zone(z) {
    if (n > 8) objects = static_cast<id*>(KSZoneMalloc(zone, n * sizeof(id)));
  }
  ArgumentArray(const ArgumentArray&) = delete;
  ArgumentArray& operator=(const ArgumentArray&) = delete;
  ~ArgumentArray() {
    if (objects != local) KSZoneFree(zone, objects);
  }
};

Class scriptedObjectClass() {
  static Class cls = KSClassFromString(str<"LXSScriptedObject">());
  return cls;
}

id send(VLExpression* node, VLExpression* receiverExpression, KSString* selector, uint32_t n,
        VLExpression** argumentExpressions, LXSScope* scope, LXSDebugger* debugger) {
  id receiver = receiverExpression->evaluateInScope_debugger(scope, debugger);
  if (!receiver) return nullptr;
  ArgumentArray arguments(n, ks::rootFace(node)->zone());
  for (uint32_t i = n; i-- > 0;) arguments.objects[i] = argumentExpressions[i]->evaluateInScope_debugger(scope, debugger);
  if (lx::tracing(debugger, str<"ObrtMessages">()))
    ks::send<void>(node, ks::sel<"traceWithArgumentValues:debugger:">(), arguments.objects, debugger);
  id result = nullptr;
  KS_DURING
    if (receiverExpression->isSuper()) {
      obrt_super record = lx::superRecord(scope);
      result = LXSPerformSelectorSuper(receiver, &record, LXSSelectorFromString(selector), n, arguments.objects);
    } else if (Class scripted = scriptedObjectClass(); scripted && ks::rootFace(receiver)->isKindOfClass(scripted)) {
      result = ks::send<id>(receiver, ks::sel<"evaluateMethodNamed:count:arguments:">(), selector, n,
                            arguments.objects);
    } else {
      result = LXSPerformSelector(receiver, LXSSelectorFromString(selector), n, arguments.objects);
    }
  KS_HANDLER
    lx::raiser(debugger)->raiseInScope_format(scope, str<"Exception while evaluating Tindle expression %@: \n%@">(),
                                              node, localException);
  KS_ENDHANDLER
  return result;
}

id obrtEvaluate(VLObrtExpression* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  return send(self, self->receiver, self->selector, self->numArgs, self->arguments, scope, debugger);
}

id modernEvaluate(VLModernCall* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  return send(self, self->receiver, self->functionName, self->numArgs, self->arguments, scope, debugger);
}

void obrtTrace(VLObrtExpression* self, SEL, id*, LXSDebugger* debugger) {
  debugger->traceFormat(str<"Obrt expression: %@ Target: %@">(), self, self->receiver);
}

void modernTrace(VLModernCall* self, SEL, id*, LXSDebugger* debugger) {
  debugger->traceFormat(str<"Obrt expression: %@ Target: %@">(), self, self->receiver);
}

}  // namespace

KS_REGISTER_CATEGORY(VLObrtExpression, LXSEval,
                     {ks::method<obrtEvaluate>("evaluateInScope:debugger:"),
                      ks::method<obrtTrace>("traceWithArgumentValues:debugger:")},
                     {});
KS_REGISTER_CATEGORY(VLModernCall, LXSEval,
                     {ks::method<modernEvaluate>("evaluateInScope:debugger:"),
                      ks::method<modernTrace>("traceWithArgumentValues:debugger:")},
                     {});
