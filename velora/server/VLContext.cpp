// VLContext's creation, accessors, element ID forwarding and the private
// setters the handlers, the session and the elements use. Every setter
// does nothing when handed the object it holds. Attaching a session sets
// the context ID to the session's counter; attaching a request or a session
// recomputes the instance number generated URLs carry.
#include "velora/server/VLContext.h"


#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLDynamicURLString.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLElementIDStringInPlace.h"
#include "velora/server/VLInstanceNumber.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLSession.h"

namespace {

using ks::sel;
using ks::str;

constexpr uint32_t kNoContextID = 0xFFFFFFFF;

// Components and elements belong to the component layer, whose faces this
// library does not see: they are plain objects here.
template <class T>
id object(T* element) {
  return reinterpret_cast<id>(element);
}

// Stores a retained object in slot; the old one is released after.
template <class T>
bool replace(T** slot, T* value) {
  if (*slot == value) return false;
  T* old = *slot;
  *slot = KSRetain(value);
  KSRelease(old);
  return true;
}

// ---- Creation.

void initInFrame(VLContext* self, uint32_t contextID) {
  self->_awakePageComponents = KSMutableArray::class_()->allocWithZone(self->zone())->init();
  self->_contextID = contextID;
  self->_url = VLDynamicURLString::class_()->allocWithZone(self->zone())->init();
  self->_urlApplicationNumber = -1;
  self->pageChanged_ = NO;
  self->pageReplaced_ = NO;
}

id initWithContextID(VLContext* self, SEL, uint32_t contextID) {
  self = ks::sendSuper<VLContext*>(&VLContext::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  KS_DURING
    initInFrame(self, contextID);
  KS_HANDLER
    KSRelease(self);
    ks::raiseReason(localException->name(),
                    ks::format("<VLContext>: Cannot initialize because:\n%@", localException->description()));
  KS_ENDHANDLER
  return self;
}

id init(VLContext* self, SEL) { return self->_initWithContextID(kNoContextID); }

id initWithRequest(VLContext* self, SEL, VLRequest* request) {
  self = ks::as<VLContext>(self->init());
  self->_setRequest(request);
  return self;
}

id contextWithRequest(Class cls, SEL, VLRequest* request) {
  return KSAutorelease(
      ks::send<VLContext*>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()), sel<"initWithRequest:">(), request));
}

void dealloc(VLContext* self, SEL _cmd) {
  KSRelease(self->_requestSenderID);
  KSRelease(self->requestSessionID_);
  KSRelease(self->requestContextID_);
  KSRelease(self->_elementID);
  KSRelease(self->session_);
  KSRelease(self->_request);
  KSRelease(self->_response);
  KSRelease(self->pageElement_);
  KSRelease(self->pageComponent_);
  KSRelease(self->_currentComponent);
  KSRelease(self->_url);
  KSRelease(self->_awakePageComponents);
  vl::freeComponentURLPrefix(self->_componentURLPrefix);
  KSRelease(self->_contextIDText);
  ks::sendSuper<void>(&VLContext::_obrt_class, self, _cmd);
}

// ---- Public accessors.

KSString* contextID(VLContext* self, SEL) {
  if (self->_contextID == kNoContextID) return nil;
  if (!self->_contextIDText || self->_contextIDTextValue != self->_contextID) {
    // A text answered for an earlier ID stays valid as long as an
    // autoreleased one would have.
    KSAutorelease(self->_contextIDText);
    self->_contextIDText = KSRetain(KSString::class_()->_sharedUnsignedInt(self->_contextID));
    self->_contextIDTextValue = self->_contextID;
  }
  return self->_contextIDText;
}

KSString* senderID(VLContext* self, SEL) { return self->_requestSenderID; }
VLElementIDString* elementID(VLContext* self, SEL) { return self->_elementID; }
BOOL hasSession(VLContext* self, SEL) { return self->session_ ? YES : NO; }

VLSession* session(VLContext* self, SEL) {
  if (self->session_) return self->session_;
  if (KSString* requested = self->requestSessionID_) {
    ks::send<id>(VLApp, sel<"restoreSessionWithID:inContext:">(), requested, self);
    if (self->session_) return self->session_;
  }
  ks::send<id>(VLApp, sel<"_initializeSessionInContext:">(), self);
  return self->session_;
}

VLRequest* request(VLContext* self, SEL) { return self->_request; }
VLResponse* response(VLContext* self, SEL) { return self->_response; }
VLComponent* component(VLContext* self, SEL) { return self->_currentComponent; }

VLComponent* page(VLContext* self, SEL) {
  VLComponent* page = self->pageComponent_;
  return page && ks::send<BOOL>(page, sel<"_isPage">()) ? page : nil;
}

BOOL isInForm(VLContext* self, SEL) { return self->_isInForm; }
void setInForm(VLContext* self, SEL, BOOL flag) { self->_isInForm = flag; }

const char* yesNo(BOOL flag) { return flag ? "YES" : "NO"; }
const void* address(const void* object) { return object; }

KSString* description(VLContext* self, SEL) {
  return KSString::class_()->stringWithFormat(
      str<"<%@: 0x%x contextID=%@ senderID=%@ elementID=%@ session=0x%x request=0x%x response=0x%x "
          "pageElement=0x%x pageComponent=0x%x currentComponent=0x%x url=%@ urlApplicationNumber=%d "
          "isClientComponentRequest=%s distributionEnabled=%s pageChanged=%s pageReplaced=%s>">(),
      KSStringFromClass(self->getClass()), address(self), self->contextID(), self->_requestSenderID,
      self->_elementID, address(self->session_), address(self->_request), address(self->_response),
      address(self->pageElement_), address(self->pageComponent_), address(self->_currentComponent), self->_url,
      self->_urlApplicationNumber, yesNo(self->_isClientComponentRequest ? YES : NO),
      yesNo(self->_distributionEnabled), yesNo(self->pageChanged_), yesNo(self->pageReplaced_));
}

id copyWithZone(VLContext* self, SEL, KSZone* zone) {
  VLContext* copy = VLContext::class_()->allocWithZone(zone)->init();
  copy->_setSenderID(self->_requestSenderID);
  copy->_setSession(self->session_);
  copy->_setRequest(self->_request);
  copy->_setResponse(self->_response);
  copy->_setPageElement(self->pageElement_);
  copy->appendElementIDComponent(self->_elementID);
  copy->_takeAwakeComponentsFromArray(self->_awakePageComponents);
  return copy;
}

// ---- VLElementIDManipulation: made empty on first use, then forwarded.

VLElementIDString* ensureElementID(VLContext* self) {
  if (!self->_elementID) self->_elementID = VLElementIDString::class_()->allocWithZone(self->zone())->init();
  return self->_elementID;
}

void appendElementIDComponent(VLContext* self, SEL, KSString* component) {
  ensureElementID(self)->appendElementIDComponent(component);
}
// The walk's edits skip the second send when the ID answers them as its
// class's own.
void appendZeroElementIDComponent(VLContext* self, SEL) {
  vl::appendZeroElementIDComponentTo(ensureElementID(self));
}
void incrementLastElementIDComponent(VLContext* self, SEL) {
  vl::incrementLastElementIDComponentOf(ensureElementID(self));
}
void deleteLastElementIDComponent(VLContext* self, SEL) {
  vl::deleteLastElementIDComponentOf(ensureElementID(self));
}
void deleteAllElementIDComponents(VLContext* self, SEL) { ensureElementID(self)->deleteAllElementIDComponents(); }

// ---- VLContextPrivate.

void setRequest(VLContext* self, SEL, VLRequest* request) {
  if (!replace(&self->_request, request)) return;
  self->_url->setURLPrefix(request ? request->adaptorPrefix() : nil);
  self->_url->setURLApplicationName(request ? request->applicationName() : nil);
  self->_synchronizeForDistribution();
}

void setResponse(VLContext* self, SEL, VLResponse* response) { replace(&self->_response, response); }

void setSession(VLContext* self, SEL, VLSession* session) {
  if (!replace(&self->session_, session)) return;
  self->_synchronizeForDistribution();
  if (session) self->_contextID = static_cast<uint32_t>(session->_contextCounter());
}

VLSession* privateSession(VLContext* self, SEL) { return self->session_; }
void setSenderID(VLContext* self, SEL, KSString* senderID) { replace(&self->_requestSenderID, senderID); }
void setRequestSessionID(VLContext* self, SEL, KSString* sessionID) { replace(&self->requestSessionID_, sessionID); }
KSString* requestSessionID(VLContext* self, SEL) { return self->requestSessionID_; }
void setRequestContextID(VLContext* self, SEL, KSString* contextID) { replace(&self->requestContextID_, contextID); }
KSString* requestContextID(VLContext* self, SEL) { return self->requestContextID_; }
void setSessionIDRefused(VLContext* self, SEL, BOOL flag) { self->sessionIDRefused_ = flag; }
BOOL sessionIDRefused(VLContext* self, SEL) { return self->sessionIDRefused_; }

void takeAwakeComponent(VLContext* self, SEL, VLComponent* component) {
  if (self->_awakePageComponents->indexOfObjectIdenticalTo(object(component)) == KSNotFound)
    self->_awakePageComponents->addObject(object(component));
}

void setPageComponent(VLContext* self, SEL, VLComponent* component) {
  replace(&self->pageComponent_, component);
  if (component) takeAwakeComponent(self, nullptr, component);
}

void setPageElement(VLContext* self, SEL, VLElement* element) {
  if (!replace(&self->pageElement_, element)) return;
  Class componentClass = velora::classNamed("VLComponent");
  if (element && componentClass && ks::rootFace(object(element))->isKindOfClass(componentClass))
    self->_setPageComponent(reinterpret_cast<VLComponent*>(element));  // checked kind just above
}

VLElement* pageElement(VLContext* self, SEL) { return self->pageElement_; }
VLComponent* pageComponent(VLContext* self, SEL) { return self->pageComponent_; }

void setCurrentComponent(VLContext* self, SEL, VLComponent* component) {
  if (self->_currentComponent == component) return;
  VLComponent* old = self->_currentComponent;
  self->_currentComponent = KSRetain(component);
  KSAutorelease(old);
}

void takeAwakeComponentsFromArray(VLContext* self, SEL, KSArray* components) {
  self->_awakePageComponents->addObjectsFromArray(components);
}

void putAwakeComponentsToSleep(VLContext* self, SEL) {
  KSArray* components = self->_awakePageComponents;
  for (uint32_t i = 0; i < components->count(); i++)
    ks::send<void>(components->objectAtIndex(i), sel<"_sleepInContext:">(), self);
}

void setPageChanged(VLContext* self, SEL, BOOL flag) { self->pageChanged_ = flag; }
BOOL pageChanged(VLContext* self, SEL) { return self->pageChanged_; }
void setPageReplaced(VLContext* self, SEL, BOOL flag) { self->pageReplaced_ = flag; }
BOOL pageReplaced(VLContext* self, SEL) { return self->pageReplaced_; }
void setFormSubmitted(VLContext* self, SEL, BOOL flag) { self->_formSubmitted = flag; }
BOOL wasFormSubmitted(VLContext* self, SEL) { return self->_formSubmitted; }
void setActionInvoked(VLContext* self, SEL, BOOL flag) { self->_actionInvoked = flag; }
BOOL wasActionInvoked(VLContext* self, SEL) { return self->_actionInvoked; }
void setIsMultipleSubmitForm(VLContext* self, SEL, BOOL flag) { self->isMultipleSubmitForm_ = flag; }
BOOL isMultipleSubmitForm(VLContext* self, SEL) { return self->isMultipleSubmitForm_; }

void incrementContextID(VLContext* self, SEL) {
  self->_contextID++;
  self->session_->_contextDidIncrementContextID();
}

void synchronizeForDistribution(VLContext* self, SEL) {
  VLSession* session = self->session_;
  bool carries = session && session->storesIDsInURLs() && !session->isDistributionEnabled() && self->_request;
  // An instance with a number of its own writes it, as the web server in
  // front of several instances routes by it.
  self->_urlApplicationNumber = carries ? velora::urlInstanceNumber(self->_request) : -1;
  self->_url->setURLApplicationNumber(self->_urlApplicationNumber);
}

KSArray* languages(VLContext* self, SEL) {
  return self->session_ ? self->session_->languages() : self->_request->browserLanguages();
}

}  // namespace

KS_CLASS_DEFINITION(VLContext, KSObject);
KS_REGISTER_CLASS(VLContext,
                  {ks::method<init>("init"), ks::method<initWithRequest>("initWithRequest:"),
                   ks::method<dealloc>("dealloc"), ks::method<contextID>("contextID"),
                   ks::method<senderID>("senderID"), ks::method<elementID>("elementID"),
                   ks::method<hasSession>("hasSession"), ks::method<session>("session"),
                   ks::method<request>("request"), ks::method<response>("response"),
                   ks::method<component>("component"), ks::method<page>("page"), ks::method<isInForm>("isInForm"),
                   ks::method<setInForm>("setInForm:"), ks::method<copyWithZone>("copyWithZone:"),
                   ks::method<description>("description")},
                  {ks::method<contextWithRequest>("contextWithRequest:")}, {});
KS_REGISTER_CATEGORY(VLContext, VLContextInternals, {ks::method<initWithContextID>("_initWithContextID:")});
KS_REGISTER_CATEGORY(VLContext, VLElementIDManipulation,
                     {ks::method<appendElementIDComponent>("appendElementIDComponent:"),
                      ks::method<appendZeroElementIDComponent>("appendZeroElementIDComponent"),
                      ks::method<incrementLastElementIDComponent>("incrementLastElementIDComponent"),
                      ks::method<deleteLastElementIDComponent>("deleteLastElementIDComponent"),
                      ks::method<deleteAllElementIDComponents>("deleteAllElementIDComponents")});
KS_REGISTER_CATEGORY(VLContext, VLContextPrivate,
                     {ks::method<setRequest>("_setRequest:"), ks::method<setResponse>("_setResponse:"),
                      ks::method<setSession>("_setSession:"), ks::method<privateSession>("_session"),
                      ks::method<setSenderID>("_setSenderID:"), ks::method<senderID>("senderID"),
                      ks::method<setRequestSessionID>("_setRequestSessionID:"),
                      ks::method<requestSessionID>("_requestSessionID"),
                      ks::method<setRequestContextID>("_setRequestContextID:"),
                      ks::method<requestContextID>("_requestContextID"),
                      ks::method<setSessionIDRefused>("_setSessionIDRefused:"),
                      ks::method<sessionIDRefused>("_sessionIDRefused"),
                      ks::method<setPageElement>("_setPageElement:"),
                      ks::method<setPageComponent>("_setPageComponent:"),
                      ks::method<pageElement>("_pageElement"), ks::method<pageComponent>("_pageComponent"),
                      ks::method<setCurrentComponent>("_setCurrentComponent:"),
                      ks::method<takeAwakeComponent>("_takeAwakeComponent:"),
                      ks::method<takeAwakeComponentsFromArray>("_takeAwakeComponentsFromArray:"),
                      ks::method<putAwakeComponentsToSleep>("_putAwakeComponentsToSleep"),
                      ks::method<setPageChanged>("_setPageChanged:"), ks::method<pageChanged>("_pageChanged"),
                      ks::method<setPageReplaced>("_setPageReplaced:"), ks::method<pageReplaced>("_pageReplaced"),
                      ks::method<setFormSubmitted>("_setFormSubmitted:"),
                      ks::method<wasFormSubmitted>("_wasFormSubmitted"),
                      ks::method<setActionInvoked>("_setActionInvoked:"),
                      ks::method<wasActionInvoked>("_wasActionInvoked"),
                      ks::method<setIsMultipleSubmitForm>("_setIsMultipleSubmitForm:"),
                      ks::method<isMultipleSubmitForm>("_isMultipleSubmitForm"),
                      ks::method<incrementContextID>("_incrementContextID"),
                      ks::method<synchronizeForDistribution>("_synchronizeForDistribution"),
                      ks::method<languages>("_languages")});

namespace {

// Whether VLContext answers the walk's three edits with the methods here,
// and VLElementIDString with its own: the edits are then made on the ID's
// buffer here, one check for both.
ks::KeptClassCheck editsHere;

// The context's element ID when it has one and both it and the context
// answer the edits so, else null: the ID is made on first use, by the
// context's own edits.
VLElementIDString* ownElementID(VLContext* context) {
  Class cls = VLContext::class_();
  if (!context || context->isa != cls || !context->_elementID) return nullptr;
  VLElementIDString* eid = context->_elementID;
  if (eid->isa != &VLElementIDString::_obrt_class) return nullptr;
  bool here = editsHere([cls] {
    return ks::answersWith(
               cls, {{sel<"appendZeroElementIDComponent">(), reinterpret_cast<IMP>(&appendZeroElementIDComponent)},
                     {sel<"incrementLastElementIDComponent">(), reinterpret_cast<IMP>(&incrementLastElementIDComponent)},
                     {sel<"deleteLastElementIDComponent">(), reinterpret_cast<IMP>(&deleteLastElementIDComponent)}}) &&
           vl::elementIDStringEditsAsHere(&VLElementIDString::_obrt_class);
  });
  return here ? eid : nullptr;
}

}  // namespace

// The common case in place; the rest by the ID's own edits, or sent.
void vl::appendZeroElementIDComponentIn(VLContext* context) {
  if (VLElementIDString* eid = ownElementID(context)) {
    KSConcreteMutableData* fields = vl::inplace::elementIDBuffer(eid);
    if (fields && vl::inplace::appendZero(fields)) return;
    return vl::appendZeroElementIDComponentTo(eid);
  }
  context->appendZeroElementIDComponent();
}
void vl::incrementLastElementIDComponentIn(VLContext* context, uint32_t times) {
  if (!times) return;
  if (VLElementIDString* eid = ownElementID(context)) {
    KSConcreteMutableData* fields = vl::inplace::elementIDBuffer(eid);
    if (times == 1 && fields && vl::inplace::increment(fields)) return;
    return vl::incrementLastElementIDComponentOf(eid, times);
  }
  for (; times; times--) context->incrementLastElementIDComponent();
}
void vl::deleteLastElementIDComponentIn(VLContext* context) {
  if (VLElementIDString* eid = ownElementID(context)) {
    if (KSConcreteMutableData* fields = vl::inplace::elementIDBuffer(eid)) return vl::inplace::deleteLast(fields);
    return vl::deleteLastElementIDComponentOf(eid);
  }
  context->deleteLastElementIDComponent();
}

namespace {

// Whether VLContext answers request with the method here.
ks::KeptClassCheck requestHere;
// Whether, besides, VLRequest answers isFromClientComponent with its own
// method: then a VLRequest's known answer is read where it keeps it.
ks::KeptClassCheck requestAndAnswerHere;

constexpr int32_t kClientComponentRequest = 2;  // VLRequest's _requestType: 0 unknown, 1 ordinary

}  // namespace

// Every element a page writes asks: a VLContext's VLRequest that already
// knows its answer is read without a call.
bool vl::isFromClientComponentIn(VLContext* context) {
  Class cls = VLContext::class_();
  if (context && context->isa == cls) {
    VLRequest* asked = context->_request;
    int32_t known = asked && asked->isa == VLRequest::class_() ? asked->_requestType : 0;
    if (known && requestAndAnswerHere([cls] {
          return ks::answersWith(cls, {{sel<"request">(), reinterpret_cast<IMP>(&request)}}) &&
                 vl::requestsAnswerClientComponentHere();
        }))
      return known == kClientComponentRequest;
    if (requestHere([cls] { return ks::answersWith(cls, {{sel<"request">(), reinterpret_cast<IMP>(&request)}}); }))
      return vl::isFromClientComponent(context->_request);
  }
  return vl::isFromClientComponent(context->request());
}

namespace {

// Whether VLContext answers the parts of a component action URL with the
// methods here.
ks::KeptClassCheck urlPartsHere;

}  // namespace

bool vl::answersURLPartsAsHere(VLContext* context) {
  Class cls = VLContext::class_();
  if (!context || context->isa != cls) return false;
  return urlPartsHere([cls] {
    return ks::answersWith(cls, {{sel<"contextID">(), reinterpret_cast<IMP>(&contextID)},
                                 {sel<"elementID">(), reinterpret_cast<IMP>(&elementID)},
                                 {sel<"session">(), reinterpret_cast<IMP>(&session)}});
  });
}
