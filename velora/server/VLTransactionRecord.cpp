// VLTransactionRecord: a cached page and the signature of the request that
// produced it. The signature joins the context ID the request named with
// its sender ID, so that the same request sent again (a double submit)
// finds the transaction it already produced; the context's own ID would be
// the following one and could never match the ID the repeated request names.
#include "velora/server/VLTransactionRecord.h"

#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;

id object(VLComponent* page) { return reinterpret_cast<id>(page); }  // a component is an object

// The signature of the request behind context's transaction: nil unless
// its response forbids client caching and it named a context and a sender.
KSString* signatureFor(VLContext* context) {
  if (!context) return nil;
  VLResponse* response = context->response();
  if (!response || !response->_isClientCachingDisabled()) return nil;
  KSString* named = context->_requestContextID();
  if (!named) named = context->contextID();
  KSString* sender = context->senderID();
  if (!named || !sender) return nil;
  return KSString::class_()->_stringWithStrings(named, ks::str<".">(), sender);
}

id initWithResponsePage(VLTransactionRecord* self, SEL, VLComponent* page, VLContext* context) {
  self = ks::sendSuper<VLTransactionRecord*>(&VLTransactionRecord::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_responsePage = KSRetain(page);
  KSString* signature = signatureFor(context);
  self->_requestSignature = signature ? ks::as<KSString>(signature->copyWithZone(self->zone())) : nil;
  return self;
}

void dealloc(VLTransactionRecord* self, SEL _cmd) {
  KSRelease(object(self->_responsePage));
  KSRelease(self->_requestSignature);
  ks::sendSuper<void>(&VLTransactionRecord::_obrt_class, self, _cmd);
}

VLComponent* responsePage(VLTransactionRecord* self, SEL) { return self->_responsePage; }

void setResponsePage(VLTransactionRecord* self, SEL, VLComponent* page) {
  if (page == self->_responsePage) return;
  VLComponent* old = self->_responsePage;
  self->_responsePage = KSRetain(page);
  KSAutorelease(object(old));
}

BOOL isMatching(VLTransactionRecord* self, SEL, KSString* contextID, KSString* senderID) {
  if (!self->_requestSignature || !contextID || !senderID) return NO;
  return self->_requestSignature->isEqualToString(
      KSString::class_()->_stringWithStrings(contextID, ks::str<".">(), senderID));
}

void encodeWithCoder(VLTransactionRecord* self, SEL, KSCoder* coder) {
  coder->encodeObject(object(self->_responsePage));
  coder->encodeObject(self->_requestSignature);
}

id initWithCoder(VLTransactionRecord* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<VLTransactionRecord*>(&VLTransactionRecord::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  KSZone* saved = coder->objectZone();
  coder->setObjectZone(self->zone());
  KS_DURING
    self->_responsePage = reinterpret_cast<VLComponent*>(KSRetain(coder->decodeObject()));
    id signature = coder->decodeObject();
    self->_requestSignature = signature ? KSRetain(ks::as<KSString>(signature)) : nil;
  KS_HANDLER
    coder->setObjectZone(saved);
    KSRelease(self);
    localException->raise();
  KS_ENDHANDLER
  coder->setObjectZone(saved);
  return self;
}

KSString* description(VLTransactionRecord* self, SEL) {
  return ks::format("<%@ 0x%x responsePage = %@ requestSignature = %@>", KSStringFromClass(self->getClass()),
                    static_cast<const void*>(self), object(self->_responsePage), self->_requestSignature);
}

}  // namespace

KS_CLASS_DEFINITION(VLTransactionRecord, KSObject);
KS_REGISTER_CLASS(VLTransactionRecord,
                  {ks::method<initWithResponsePage>("initWithResponsePage:context:"),
                   ks::method<dealloc>("dealloc"), ks::method<responsePage>("responsePage"),
                   ks::method<setResponsePage>("setResponsePage:"),
                   ks::method<isMatching>("isMatchingContextID:requestSenderID:"),
                   ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
                   ks::method<description>("description")},
                  {}, {});
