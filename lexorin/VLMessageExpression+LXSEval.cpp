// Evaluating message expressions and modern calls: a nil receiver answers
// nil before any argument is evaluated; arguments are evaluated from the
// last to the first; scripted objects get their script methods by name,
// any other receiver the compiled method through LXSPerformSelector. A
// super send builds its record on the evaluating thread's stack.
//
// A node keeps what it worked out for each class of its receivers (the
// selector, whether the class is scripted, the send plan) in sites that
// never change once made: threads running one script share the node, so
// a new class gets a new site, published whole in front of the older
// ones, which stay until the node goes. A node that keeps meeting new
// classes stops making sites and sends as it would without one.
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSMessageSend.h"
#include "lexorin/LXSScriptedObject.h"
#include "lexorin/VLMessageExpression.h"

namespace {

using ks::str;

// Up to eight argument objects live in the frame; more come from the
// node's zone, asked for only then.
struct ArgumentArray {
  id local[8];
  id* objects;
  KSZone* zone = nullptr;
  ArgumentArray(uint32_t n, VLExpression* node) : objects(local) {
    if (n <= 8) return;
    zone = ks::rootFace(node)->zone();
    objects = static_cast<id*>(KSZoneMalloc(zone, n * sizeof(id)));
  }
  ArgumentArray(const ArgumentArray&) = delete;
  ArgumentArray& operator=(const ArgumentArray&) = delete;
  ~ArgumentArray() {
    if (objects != local) KSZoneFree(zone, objects);
  }
};

}  // namespace

struct lx::SendSite {
  lx::SendPlan plan;
  bool scripted;         // an LXSScriptedObject: its script methods run by name
  uint32_t made;         // the node's sites so far, this one included
  SendSite* older;
};

void lx::freeSendSites(std::atomic<SendSite*>* sites) {
  for (SendSite* site = sites->load(std::memory_order_acquire); site;) {
    SendSite* older = site->older;
    delete site;
    site = older;
  }
}

namespace {

// Past this many classes a node's sends are worked out at each send.
constexpr uint32_t kMostSendSites = 8;

Class scriptedObjectClass() { return LXSScriptedObject::class_(); }

// Whether the receiver is scripted follows from its class only when the
// class leaves isKindOfClass: to the root class (a proxy answers for the
// object it stands for).
bool answersKindByClass(id receiver) {
  SEL asking = ks::sel<"isKindOfClass:">();
  static IMP instances = class_lookupMethod(KSObject::class_(), asking);
  static IMP classes = obrt_msgLookup(reinterpret_cast<id>(KSObject::class_()), asking);
  IMP imp = obrt_msgLookup(receiver, asking);
  return imp == instances || imp == classes;
}

// The site for receiver's class: one the node made that still holds (a
// node that alternates between a few classes finds each), a new one made
// and published, or null once the node made its most or for a class whose
// instances answer isKindOfClass: themselves.
const lx::SendSite* siteFor(std::atomic<lx::SendSite*>& sites, id receiver, KSString* selector, uint32_t n) {
  lx::SendSite* last = sites.load(std::memory_order_acquire);
  for (lx::SendSite* site = last; site; site = site->older)
    if (lx::planHolds(site->plan, receiver)) return site;
  if ((last && last->made >= kMostSendSites) || !answersKindByClass(receiver)) return nullptr;
  auto* site = new lx::SendSite{};
  site->made = last ? last->made + 1 : 1;
  site->older = last;
  Class scripted = scriptedObjectClass();
  site->scripted = scripted && ks::rootFace(receiver)->isKindOfClass(scripted);
  SEL sel = LXSSelectorFromString(selector);
  if (site->scripted)
    site->plan = lx::SendPlan{receiver->isa, __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE), sel, n,
                              nullptr, nullptr, nullptr, false};
  else
    try {
      lx::planSend(receiver, sel, n, &site->plan);
    } catch (...) {
      delete site;
      throw;
    }
  // Another thread may have published meanwhile: this site goes then.
  if (!sites.compare_exchange_strong(last, site, std::memory_order_acq_rel)) {
    delete site;
    return nullptr;
  }
  return site;
}

// With owned set, the answer is the caller's to release (nil needs none).
id send(VLExpression* node, VLExpression* receiverExpression, KSString* selector, uint32_t n,
        VLExpression** argumentExpressions, std::atomic<lx::SendSite*>& sites, LXSScope* scope,
        LXSDebugger* debugger, bool owned = false) {
  id receiver = receiverExpression->evaluateInScope_debugger(scope, debugger);
  if (!receiver) return nullptr;
  ArgumentArray arguments(n, node);
  for (uint32_t i = n; i-- > 0;) arguments.objects[i] = argumentExpressions[i]->evaluateInScope_debugger(scope, debugger);
  if (lx::tracing(debugger, str<"ObrtMessages">()))
    ks::send<void>(node, ks::sel<"traceWithArgumentValues:debugger:">(), arguments.objects, debugger);
  id result = nullptr;
  bool resultOwned = false;
  KS_DURING
    if (receiverExpression->isSuper()) {
      obrt_super record = lx::superRecord(scope);
      result = LXSPerformSelectorSuper(receiver, &record, LXSSelectorFromString(selector), n, arguments.objects);
    } else if (const lx::SendSite* site = siteFor(sites, receiver, selector, n); !site) {
      Class scripted = scriptedObjectClass();
      if (scripted && ks::rootFace(receiver)->isKindOfClass(scripted))
        result = ks::send<id>(receiver, ks::sel<"evaluateMethodNamed:count:arguments:">(), selector, n,
                              arguments.objects);
      else
        result = LXSPerformSelector(receiver, LXSSelectorFromString(selector), n, arguments.objects);
    } else if (site->scripted) {
      result = ks::send<id>(receiver, ks::sel<"evaluateMethodNamed:count:arguments:">(), selector, n,
                            arguments.objects);
    } else {
      result = lx::performPlannedSend(site->plan, receiver, arguments.objects, owned);
      resultOwned = owned;
    }
  KS_HANDLER
    lx::raiser(debugger)->raiseInScope_format(scope, str<"Exception while evaluating Tindle expression %@: \n%@">(),
                                              node, localException);
  KS_ENDHANDLER
  return owned && !resultOwned ? KSRetain(result) : result;
}

id obrtEvaluate(VLObrtExpression* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  return send(self, self->receiver, self->selector, self->numArgs, self->arguments, self->site_, scope, debugger);
}

id modernEvaluate(VLModernCall* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  return send(self, self->receiver, self->functionName, self->numArgs, self->arguments, self->site_, scope,
              debugger);
}

std::atomic<uint32_t> obrtEvaluateChecked{0}, modernEvaluateChecked{0};

}  // namespace

bool lx::sendOwned(VLExpression* node, LXSScope* scope, LXSDebugger* debugger, id* result) {
  SEL evaluating = ks::sel<"evaluateInScope:debugger:">();
  if (lx::runsOwn(node, &VLObrtExpression::_obrt_class, evaluating, reinterpret_cast<IMP>(obrtEvaluate),
                  obrtEvaluateChecked)) {
    auto* self = ks::as<VLObrtExpression>(node);
    *result = send(self, self->receiver, self->selector, self->numArgs, self->arguments, self->site_, scope, debugger,
                   true);
    return true;
  }
  if (lx::runsOwn(node, &VLModernCall::_obrt_class, evaluating, reinterpret_cast<IMP>(modernEvaluate),
                  modernEvaluateChecked)) {
    auto* self = ks::as<VLModernCall>(node);
    *result = send(self, self->receiver, self->functionName, self->numArgs, self->arguments, self->site_, scope,
                   debugger, true);
    return true;
  }
  return false;
}

namespace {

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
