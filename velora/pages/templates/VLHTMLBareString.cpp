// The methods of VLHTMLBareString and VLHTMLCommentString.
#include "velora/pages/templates/VLHTMLBareString.h"


#include "keelson/collections/KSData.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/pages/templates/VLHTMLStaticElementPrivate.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using Bare = VLHTMLBareString;

id elementWithString(Class self, SEL, KSString* text) {
  return KSAutorelease(ks::as<Bare>(ks::send<id>(ks::classAsObject(self), sel<"alloc">()))->initWithString(text));
}

Bare* initWithString(Bare* self, SEL, KSString* text) {
  self = ks::as<Bare>(ks::sendSuper<id>(&Bare::_obrt_class, self, sel<"init">()));
  self->_string = velora::templates::prepared(text)->retain();
  self->_encoding = VLResponse::class_()->defaultEncoding();
  self->_data = self->_string->dataUsingEncoding_allowLossyConversion(self->_encoding, YES)->retain();
  self->_bytes = self->_data->bytes();
  self->_length = self->_data->length();
  return self;
}

void dealloc(Bare* self, SEL cmd) {
  KSRelease(self->_string);
  KSRelease(self->_data);
  ks::sendSuper<void>(&Bare::_obrt_class, self, cmd);
}

KSString* description(Bare* self, SEL) {
  return ks::format("<%@: %@>", ks::rootFace(ks::classAsObject(self->isa))->description(), self->_string);
}

// The bytes as they are, without asking the data for them at every rendering.
void write(Bare* self, VLResponse* response) {
  vl::appendPreparedText(response, self->_string, self->_encoding, self->_bytes, self->_length);
}

void appendToResponse(Bare* self, SEL, VLResponse* response, VLContext* context) {
  VLRequest* request = context->request();
  if (request && request->isFromClientComponent()) return;
  write(self, response);
}

void appendComment(Bare* self, SEL cmd, VLResponse* response, VLContext* context) {
  if (VLApplication::class_()->includeCommentsInResponses())
    ks::sendSuper<void>(&VLHTMLCommentString::_obrt_class, self, cmd, response, context);
}

}  // namespace

KS_CLASS_DEFINITION(VLHTMLBareString, VLElement);
KS_REGISTER_CLASS(VLHTMLBareString,
                  {ks::method<initWithString>("initWithString:"), ks::method<dealloc>("dealloc"),
                   ks::method<description>("description"), ks::method<appendToResponse>("appendToResponse:inContext:")},
                  {ks::method<elementWithString>("elementWithString:")});
KS_CLASS_DEFINITION(VLHTMLCommentString, VLHTMLBareString);
KS_REGISTER_CLASS(VLHTMLCommentString, {ks::method<appendComment>("appendToResponse:inContext:")}, {});

namespace {

// Whether VLHTMLBareString renders with the method here.
ks::KeptClassCheck rendersHere;

// Whether element is a VLHTMLBareString whose class renders it so.
bool rendersAsHere(id element) {
  Class cls = VLHTMLBareString::class_();
  if (!element || element->isa != cls) return false;
  return rendersHere([cls] {
    return ks::answersWith(cls, {{sel<"appendToResponse:inContext:">(), reinterpret_cast<IMP>(&appendToResponse)}});
  });
}

}  // namespace

bool velora::templates::appendBareString(id element, VLResponse* response) {
  if (!rendersAsHere(element)) return false;
  write(ks::asUnchecked<Bare>(element), response);  // its class was just checked
  return true;
}
