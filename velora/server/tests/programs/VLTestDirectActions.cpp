// The test application's direct actions. DirectAction answers plain text:
// "plain", "first" and "second" (for submit buttons), nil ("nil"), the
// existing session and the active count without making one ("existing"),
// two form values taken by key and a missing one ("form"), a session's ID
// ("session"), the file of the form field "upload" with its name
// ("upload"), a session made without showing its ID ("touch"), the existing
// session's mark and ID ("mark"), a renewal of the existing session's ID that
// marks it first ("renew"), the form value "t" in the encoding detected for
// the form, with that encoding's number ("detected"), and an action that
// raises ("fail"). Cart has a default action of its own and "add"; NotAnAction
// is a class that is no direct action.
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLDirectAction.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

struct DirectAction : VLDirectAction {
  KS_CLASS_FACE(DirectAction)
  id _a, _b;
};
struct Cart : VLDirectAction {
  KS_CLASS_FACE(Cart)
};
struct NotAnAction : KSObject {
  KS_CLASS_FACE(NotAnAction)
};

namespace {

using ks::str;

std::string text(id value) { return value ? std::string(ks::as<KSString>(value)->UTF8String()) : "nil"; }

VLResponse* answer(const std::string& body) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->setHeader_forKey(str<"text/plain">(), str<"content-type">());
  response->setContent(KSData::class_()->dataWithBytes_length(body.data(), static_cast<uint32_t>(body.size())));
  return response;
}

id plainAction(DirectAction*, SEL) { return answer("plain"); }
id failAction(DirectAction*, SEL) { ks::raise(KSGenericException, "the direct action failed"); }
id firstAction(DirectAction*, SEL) { return answer("first"); }
id secondAction(DirectAction*, SEL) { return answer("second"); }
id nilAction(DirectAction*, SEL) { return nil; }

id existingAction(DirectAction* self, SEL) {
  VLSession* session = self->existingSession();
  int active = ks::as<VLApplication>(VLApp)->activeSessionsCount();
  return answer("existing=" + (session ? text(session->sessionID()) : "nil") + " active=" + std::to_string(active));
}

void setA(DirectAction* self, SEL, id value) { self->_a = value; }
void setB(DirectAction* self, SEL, id value) { self->_b = value; }

id formAction(DirectAction* self, SEL) {
  self->takeFormValuesForKeys(str<"a">(), str<"b">());
  return answer("a=" + text(self->_a) + " b=" + text(self->_b) + " missing=[" +
                text(self->request()->nonNilFormValueForKey(str<"missing">())) + "]");
}

id sessionAction(DirectAction* self, SEL) { return answer("session=" + text(self->session()->sessionID())); }

id touchAction(DirectAction* self, SEL) {
  self->session();
  return answer("touched");
}

id markAction(DirectAction* self, SEL) {
  VLSession* session = self->existingSession();
  if (!session) return answer("mark=nil");
  return answer("mark=" + text(session->objectForKey(str<"mark">())) + " id=" + text(session->sessionID()));
}

id renewAction(DirectAction* self, SEL) {
  VLSession* session = self->existingSession();
  if (!session) return answer("renew=nil");
  session->setObject_forKey(str<"kept">(), str<"mark">());
  std::string old = text(session->sessionID());
  session->renewSessionID();
  return answer("old=" + old + " new=" + text(session->sessionID()));
}

id uploadAction(DirectAction* self, SEL) {
  VLRequest* request = self->request();
  KSData* file = ks::as<KSData>(request->formValueForKey(str<"upload">()));
  VLResponse* response = answer("name=" + text(request->formValueForKey(str<"upload.filename">())) + "\n");
  if (file) response->appendContentData(file);
  return response;
}

id detectedAction(DirectAction* self, SEL) {
  VLRequest* request = self->request();
  request->setFormValueEncodingDetectionEnabled(YES);
  // UTF-8 when nothing is detected; changing the default also drops the
  // values the dispatcher read before detection was on.
  request->setDefaultFormValueEncoding(KSUTF8StringEncoding);
  std::string value = text(request->formValueForKey(str<"t">()));
  return answer("t=" + value + " encoding=" + std::to_string(request->formValueEncoding()));
}

id cartDefault(Cart*, SEL) { return answer("cart default"); }
id cartAdd(Cart*, SEL) { return answer("cart add"); }

}  // namespace

KS_CLASS_DEFINITION(DirectAction, VLDirectAction);
KS_REGISTER_CLASS(DirectAction,
                  {ks::method<plainAction>("plainAction"), ks::method<firstAction>("firstAction"),
                   ks::method<secondAction>("secondAction"), ks::method<nilAction>("nilAction"),
                   ks::method<existingAction>("existingAction"), ks::method<setA>("setA:"), ks::method<setB>("setB:"),
                   ks::method<formAction>("formAction"), ks::method<sessionAction>("sessionAction"),
                   ks::method<uploadAction>("uploadAction"), ks::method<markAction>("markAction"), ks::method<touchAction>("touchAction"),
                   ks::method<renewAction>("renewAction"), ks::method<detectedAction>("detectedAction"),
                   ks::method<failAction>("failAction")},
                  {}, {});
KS_CLASS_DEFINITION(Cart, VLDirectAction);
KS_REGISTER_CLASS(Cart, {ks::method<cartDefault>("defaultAction"), ks::method<cartAdd>("addAction")}, {}, {});
KS_CLASS_DEFINITION(NotAnAction, KSObject);
KS_REGISTER_CLASS(NotAnAction, {}, {}, {});
