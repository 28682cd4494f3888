// VLContext, the state of one request-response transaction: the request,
// the response being built, the session, the page and the component being
// processed, the context ID the page is kept under, the sender ID of the
// element that triggered the action, and the element ID the dynamic
// elements advance while they walk the page. It also writes the URLs a page
// puts into its response, all in one VLDynamicURLString that every call
// reuses: an answer is valid until the next URL generation on the context,
// and a caller that keeps it copies it. One worker thread uses a context at
// a time, so it takes no lock.
//
//   VLContext* context = VLContext::class_()->contextWithRequest(request);
//   context->appendZeroElementIDComponent();          // element ID "0"
//   KSString* url = context->componentActionURL();    // ".../vc/<session>/<context>.0"
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableString;
struct KSString;
struct VLComponent;
struct VLElement;
struct VLElementIDString;
struct VLRequest;
struct VLResponse;
struct VLSession;
namespace vl {
struct ComponentURLPrefix;
struct ASCIIText;
}

struct VLContext : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* contextWithRequest(VLRequest* request) {
      return ks::send<Self*>(this, ks::sel<"contextWithRequest:">(), request);
    }
  };
  KS_CLASS_FACE(VLContext)

  uint32_t _contextID;            // 0xFFFFFFFF: none assigned
  KSString* _requestSenderID;
  KSString* requestSessionID_;    // _requestSessionID
  VLElementIDString* _elementID;  // made empty on first use
  VLSession* session_;            // _session
  VLRequest* _request;
  VLResponse* _response;
  VLElement* pageElement_;        // _pageElement
  VLComponent* pageComponent_;    // _pageComponent: kept when a later page element is no component
  VLComponent* _currentComponent;
  KSMutableString* _url;          // a VLDynamicURLString; every generated URL
  KSMutableArray* _awakePageComponents;
  int32_t _urlApplicationNumber;  // -1: generated URLs name no instance
  int32_t _isClientComponentRequest;
  BOOL _distributionEnabled;
  BOOL pageChanged_;              // _pageChanged
  BOOL pageReplaced_;             // _pageReplaced
  BOOL generateCompleteURLs_;     // _generateCompleteURLs
  BOOL _isInForm;
  BOOL _actionInvoked;
  BOOL _formSubmitted;
  BOOL isMultipleSubmitForm_;     // _isMultipleSubmitForm
  BOOL sessionIDRefused_;         // _sessionIDRefused: the request named a session by a way it does not send its ID
  KSString* requestContextID_;    // _requestContextID: the context ID the request named
  // What the links write their component action URLs from, made by the
  // first of them (VLContext+URLGeneration.cpp).
  vl::ComponentURLPrefix* _componentURLPrefix;
  // The decimal text of _contextID as last asked for, and the ID it was made
  // for: the page cache and the links ask for it several times a request.
  KSString* _contextIDText;
  uint32_t _contextIDTextValue;

  VLContext* initWithRequest(VLRequest* request) {
    return ks::send<VLContext*>(this, ks::sel<"initWithRequest:">(), request);
  }
  // The internal initialiser (category VLContextInternals).
  VLContext* _initWithContextID(uint32_t contextID) {
    return ks::send<VLContext*>(this, ks::sel<"_initWithContextID:">(), contextID);
  }

  // The decimal context ID, nil while none is assigned.
  KSString* contextID() { return ks::send<KSString*>(this, ks::sel<"contextID">()); }
  KSString* senderID() { return ks::send<KSString*>(this, ks::sel<"senderID">()); }
  VLElementIDString* elementID() { return ks::send<VLElementIDString*>(this, ks::sel<"elementID">()); }
  BOOL hasSession() { return ks::send<BOOL>(this, ks::sel<"hasSession">()); }
  // The session, restored by the request's session ID or made on demand.
  VLSession* session() { return ks::send<VLSession*>(this, ks::sel<"session">()); }
  VLRequest* request() { return ks::send<VLRequest*>(this, ks::sel<"request">()); }
  VLResponse* response() { return ks::send<VLResponse*>(this, ks::sel<"response">()); }
  VLComponent* component() { return ks::send<VLComponent*>(this, ks::sel<"component">()); }
  // The page component while it is the page (answers YES to _isPage), else nil.
  VLComponent* page() { return ks::send<VLComponent*>(this, ks::sel<"page">()); }
  BOOL isInForm() { return ks::send<BOOL>(this, ks::sel<"isInForm">()); }
  void setInForm(BOOL flag) { ks::send<void>(this, ks::sel<"setInForm:">(), flag); }

  // ---- Element IDs (category VLElementIDManipulation; the edits themselves
  // are declared on KSMutableString): each makes the empty ID first when
  // there is none.
  void appendElementIDComponent(KSString* component) {
    ks::send<void>(this, ks::sel<"appendElementIDComponent:">(), component);
  }
  void appendZeroElementIDComponent() { ks::send<void>(this, ks::sel<"appendZeroElementIDComponent">()); }
  void incrementLastElementIDComponent() { ks::send<void>(this, ks::sel<"incrementLastElementIDComponent">()); }
  void deleteLastElementIDComponent() { ks::send<void>(this, ks::sel<"deleteLastElementIDComponent">()); }
  void deleteAllElementIDComponents() { ks::send<void>(this, ks::sel<"deleteAllElementIDComponents">()); }

  // ---- URL generation (category VLURLGeneration).
  KSString* componentActionURL() { return ks::send<KSString*>(this, ks::sel<"componentActionURL">()); }
  // Carries a session ID only when the dictionary holds one ("vlsid"): the
  // callers add the attached session's.
  KSString* directActionURLForActionNamed_queryDictionary(KSString* action, KSDictionary* query) {
    return ks::send<KSString*>(this, ks::sel<"directActionURLForActionNamed:queryDictionary:">(), action, query);
  }
  KSString* urlWithRequestHandlerKey_path_queryString(KSString* key, KSString* path, KSString* query) {
    return ks::send<KSString*>(this, ks::sel<"urlWithRequestHandlerKey:path:queryString:">(), key, path, query);
  }
  KSString* completeURLWithRequestHandlerKey_path_queryString_isSecure_port(KSString* key, KSString* path,
                                                                          KSString* query, BOOL secure, int port) {
    return ks::send<KSString*>(this, ks::sel<"completeURLWithRequestHandlerKey:path:queryString:isSecure:port:">(),
                               key, path, query, secure, port);
  }

  // ---- The request handlers', the session's and the elements' part (category VLContextPrivate).
  void _setRequest(VLRequest* request) { ks::send<void>(this, ks::sel<"_setRequest:">(), request); }
  void _setResponse(VLResponse* response) { ks::send<void>(this, ks::sel<"_setResponse:">(), response); }
  void _setSession(VLSession* session) { ks::send<void>(this, ks::sel<"_setSession:">(), session); }
  VLSession* _session() { return ks::send<VLSession*>(this, ks::sel<"_session">()); }
  void _setSenderID(KSString* senderID) { ks::send<void>(this, ks::sel<"_setSenderID:">(), senderID); }
  void _setRequestSessionID(KSString* sessionID) {
    ks::send<void>(this, ks::sel<"_setRequestSessionID:">(), sessionID);
  }
  KSString* _requestSessionID() { return ks::send<KSString*>(this, ks::sel<"_requestSessionID">()); }
  // The context ID the request named (nil for none): a page cache record
  // is signed with it, so that the same request sent again is recognised.
  void _setRequestContextID(KSString* contextID) {
    ks::send<void>(this, ks::sel<"_setRequestContextID:">(), contextID);
  }
  KSString* _requestContextID() { return ks::send<KSString*>(this, ks::sel<"_requestContextID">()); }
  // Set when a restore found the session but the ID came by a way the
  // session does not send it (VLSessionIDChannels.h): then it counts as no ID.
  void _setSessionIDRefused(BOOL flag) { ks::send<void>(this, ks::sel<"_setSessionIDRefused:">(), flag); }
  BOOL _sessionIDRefused() { return ks::send<BOOL>(this, ks::sel<"_sessionIDRefused">()); }
  void _setPageElement(VLElement* element) { ks::send<void>(this, ks::sel<"_setPageElement:">(), element); }
  void _setPageComponent(VLComponent* component) {
    ks::send<void>(this, ks::sel<"_setPageComponent:">(), component);
  }
  VLElement* _pageElement() { return ks::send<VLElement*>(this, ks::sel<"_pageElement">()); }
  VLComponent* _pageComponent() { return ks::send<VLComponent*>(this, ks::sel<"_pageComponent">()); }
  void _setCurrentComponent(VLComponent* component) {
    ks::send<void>(this, ks::sel<"_setCurrentComponent:">(), component);
  }
  void _takeAwakeComponent(VLComponent* component) {
    ks::send<void>(this, ks::sel<"_takeAwakeComponent:">(), component);
  }
  void _takeAwakeComponentsFromArray(KSArray* components) {
    ks::send<void>(this, ks::sel<"_takeAwakeComponentsFromArray:">(), components);
  }
  void _putAwakeComponentsToSleep() { ks::send<void>(this, ks::sel<"_putAwakeComponentsToSleep">()); }
  void _setPageChanged(BOOL flag) { ks::send<void>(this, ks::sel<"_setPageChanged:">(), flag); }
  BOOL _pageChanged() { return ks::send<BOOL>(this, ks::sel<"_pageChanged">()); }
  void _setPageReplaced(BOOL flag) { ks::send<void>(this, ks::sel<"_setPageReplaced:">(), flag); }
  BOOL _pageReplaced() { return ks::send<BOOL>(this, ks::sel<"_pageReplaced">()); }
  void _setFormSubmitted(BOOL flag) { ks::send<void>(this, ks::sel<"_setFormSubmitted:">(), flag); }
  BOOL _wasFormSubmitted() { return ks::send<BOOL>(this, ks::sel<"_wasFormSubmitted">()); }
  void _setActionInvoked(BOOL flag) { ks::send<void>(this, ks::sel<"_setActionInvoked:">(), flag); }
  BOOL _wasActionInvoked() { return ks::send<BOOL>(this, ks::sel<"_wasActionInvoked">()); }
  void _setIsMultipleSubmitForm(BOOL flag) { ks::send<void>(this, ks::sel<"_setIsMultipleSubmitForm:">(), flag); }
  BOOL _isMultipleSubmitForm() { return ks::send<BOOL>(this, ks::sel<"_isMultipleSubmitForm">()); }
  void _incrementContextID() { ks::send<void>(this, ks::sel<"_incrementContextID">()); }
  void _synchronizeForDistribution() { ks::send<void>(this, ks::sel<"_synchronizeForDistribution">()); }
  KSArray* _languages() { return ks::send<KSArray*>(this, ks::sel<"_languages">()); }
  KSString* _directActionURLForActionNamed_queryDictionary_url(KSString* action, KSDictionary* query,
                                                               KSMutableString* url) {
    return ks::send<KSString*>(this, ks::sel<"_directActionURLForActionNamed:queryDictionary:url:">(), action, query,
                               url);
  }
  void _generateCompleteURLs() { ks::send<void>(this, ks::sel<"_generateCompleteURLs">()); }
};

namespace vl {
// The three element-ID edits a page walk makes around every element, made
// on the context's element ID without the send to the context while it is
// a VLContext answering them with VLContext's own methods, else sent. The
// increment is made times times over, as that many single ones would be.
void appendZeroElementIDComponentIn(VLContext* context);
void incrementLastElementIDComponentIn(VLContext* context, uint32_t times = 1);
void deleteLastElementIDComponentIn(VLContext* context);
// Whether the context's request is a client component's
// (isFromClientComponent), the request read without the send to the
// context while it is a VLContext answering request with its own method.
bool isFromClientComponentIn(VLContext* context);

// What componentActionURL writes into response as an attribute value, as
// appendContentHTMLAttributeValue: would write it; see the file
// VLContext+URLGeneration.cpp for the prefix kept. Whether context answers
// contextID, elementID and session with VLContext's own methods, which
// that code reads its fields in place of; freeing what it kept.
void appendComponentActionURL(VLContext* context, VLResponse* response);
// The same between two constant texts, written as appendASCIIText writes
// them: the three go as one where the kept prefix serves.
void appendComponentActionURL(VLContext* context, VLResponse* response, const ASCIIText& before,
                              const ASCIIText& after);
bool answersURLPartsAsHere(VLContext* context);
void freeComponentURLPrefix(ComponentURLPrefix* prefix);
}  // namespace vl
