// The initial action. Its form value "page" comes from anyone who can
// reach the application, so only the pages the user default
// "VLJavaClientInitialPages" lists (("Main") when it is unset) are made and
// rendered; any other name answers the encoded empty array with nothing
// made. Rendering the page makes its applet component vend its URL, which
// stores the URL and the distribution context in the session; the answer
// is [URL, session ID] when a URL was stored, else the empty array, written
// by a fresh coder (of the stored context, or a coder of the process's
// class mapping when the session holds none, as a client cannot read an
// empty body).
#include "ovjavaclient/_OVHTTPInitialAction.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "ovjavaclient/OVReferenceRecordingCoder.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

namespace {

using ks::str;
using Action = _OVHTTPInitialAction;

bool isInitialPage(KSString* name) {
  KSArray* allowed =
      KSUserDefaults::class_()->standardUserDefaults()->stringArrayForKey(str<"VLJavaClientInitialPages">());
  if (!allowed) return name->isEqualToString(str<"Main">());
  for (uint32_t i = 0, n = allowed->count(); i < n; i++)
    if (name->isEqualToString(ks::as<KSString>(allowed->objectAtIndex(i)))) return true;
  return false;
}

KSMutableData* encoded(OVDistributionContext* context, KSArray* answer) {
  if (context) return context->_responseUsingTransientCoderWithObjects(answer);
  OVReferenceRecordingCoder* coder =
      OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(
          YES, OVDistributionContext::class_()->_classMapper());
  KSMutableData* data = KSMutableData::class_()->data();
  coder->prepareForWritingWithMutableData(data);
  coder->encodeObject(answer);
  coder->release();
  return data;
}

VLResponse* componentURLAction(Action* self, SEL) {
  id value = self->request()->formValueForKey(str<"page">());
  KSString* name = value ? ks::rootFace(value)->description() : nil;
  if (!name || !name->length()) name = str<"Main">();
  KSMutableArray* answer = KSMutableArray::class_()->array();
  OVDistributionContext* context = nil;
  if (isInitialPage(name)) {
    ks::send<VLResponse*>(self->pageWithName(name), ks::sel<"generateResponse">());
    VLSession* session = self->session();
    auto* url = ks::as<KSString>(session->objectForKey(str<"_VLJavaClientAppletComponentURL">()));
    context = ks::as<OVDistributionContext>(session->objectForKey(str<"_VLJavaClientAppletDistributionContext">()));
    if (url) {
      answer->addObject(url);
      answer->addObject(session->sessionID());
    }
  }
  VLResponse* response = VLResponse::class_()->alloc()->init()->autorelease();
  response->setContent(encoded(context, answer));
  response->setHeader_forKey(str<"x-ovjavaclient-message">(), str<"Content-type">());
  return response;
}

}  // namespace

KS_CLASS_DEFINITION(_OVHTTPInitialAction, VLDirectAction);
KS_REGISTER_CLASS(_OVHTTPInitialAction, {ks::method<componentURLAction>("componentURLAction")});
