// VLTransactionRecord, one entry of a session's page cache: the page that
// answered a transaction and, when that answer forbade client caching, the
// signature "<context ID>.<sender ID>" of the request that produced it, by
// which a repeated submission of the same request is recognised. A record
// without signature never matches. Archived with its session.
//
//   VLTransactionRecord* r = VLTransactionRecord::class_()->alloc()->initWithResponsePage_context(page, context);
//   r->isMatchingContextID_requestSenderID(ks::str<"4">(), ks::str<"0.1">());
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;
struct VLComponent;
struct VLContext;

struct VLTransactionRecord : KSObject {
  KS_CLASS_FACE(VLTransactionRecord)

  VLComponent* _responsePage;  // retained
  KSString* _requestSignature;

  // context may be nil: then, or when its response allows client caching,
  // the record has no signature.
  VLTransactionRecord* initWithResponsePage_context(VLComponent* page, VLContext* context) {
    return ks::send<VLTransactionRecord*>(this, ks::sel<"initWithResponsePage:context:">(), page, context);
  }
  VLComponent* responsePage() { return ks::send<VLComponent*>(this, ks::sel<"responsePage">()); }
  void setResponsePage(VLComponent* page) { ks::send<void>(this, ks::sel<"setResponsePage:">(), page); }
  BOOL isMatchingContextID_requestSenderID(KSString* contextID, KSString* senderID) {
    return ks::send<BOOL>(this, ks::sel<"isMatchingContextID:requestSenderID:">(), contextID, senderID);
  }
};
