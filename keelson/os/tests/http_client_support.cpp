// The recording client of the HTTP client tests.
#include "keelson/os/tests/http_client_support.h"

#include "keelson/collections/KSData.h"
#include "keelson/os/KSHTTPRequest.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSString.h"

namespace {

void receivedHeaders(KSHTTPTestClient* self, SEL, KSDictionary* headers, KSHTTPRequest* request) {
  self->events->push_back("headers");
  KSRetain(headers);
  KSRelease(self->headers);
  self->headers = headers;
  self->toldOn = _KSCurrentThread();
  if (self->cancelOnHeaders) self->cancelOnHeaders->cancelRequest(request);
}

void receivedData(KSHTTPTestClient* self, SEL, KSData* data, KSHTTPRequest*, BOOL finished) {
  if (data) {
    self->events->push_back("data:" + std::to_string(data->length()));
    self->body->append(static_cast<const char*>(data->bytes()), data->length());
  }
  if (finished) self->events->push_back("end");
  self->toldOn = _KSCurrentThread();
}

void failed(KSHTTPTestClient* self, SEL, KSHTTPRequest*) {
  self->events->push_back("failed");
  self->toldOn = _KSCurrentThread();
}

void cancelled(KSHTTPTestClient* self, SEL, KSHTTPRequest*) { self->events->push_back("cancelled"); }

void dealloc(KSHTTPTestClient* self, SEL _cmd) {
  KSRelease(self->headers);
  ks::sendSuper<void>(&KSHTTPTestClient::_obrt_class, self, _cmd);
}

void record(KSURLTestClient* self, const std::string& event, KSData* data) {
  self->events->push_back(event + (data ? std::to_string(data->length()) : std::string("nil")));
  if (data) self->body->append(static_cast<const char*>(data->bytes()), data->length());
}

void handleData(KSURLTestClient* self, SEL, id, KSData* data) { record(self, "data:", data); }
void handleBegin(KSURLTestClient* self, SEL, id) { self->events->push_back("begin"); }
void handleFinish(KSURLTestClient* self, SEL, id) { self->events->push_back("finish"); }
void handleCancel(KSURLTestClient* self, SEL, id) { self->events->push_back("cancel"); }
void handleFail(KSURLTestClient* self, SEL, id, KSString* reason) {
  self->events->push_back(std::string("fail:") + (reason ? reason->cString() : "<nil>"));
}
void urlData(KSURLTestClient* self, SEL, id, KSData* data) { record(self, "url-data:", data); }
void urlFinish(KSURLTestClient* self, SEL, id) { self->events->push_back("url-finish"); }
void urlCancel(KSURLTestClient* self, SEL, id) { self->events->push_back("url-cancel"); }
void urlFail(KSURLTestClient* self, SEL, id, KSString* reason) {
  self->events->push_back(std::string("url-fail:") + (reason ? reason->cString() : "<nil>"));
}

}  // namespace

KS_CLASS_DEFINITION(KSURLTestClient, KSObject);
KS_REGISTER_CLASS(KSURLTestClient, {
                                       ks::method<handleData>("URLHandle:resourceDataDidBecomeAvailable:"),
                                       ks::method<handleBegin>("URLHandleResourceDidBeginLoading:"),
                                       ks::method<handleFinish>("URLHandleResourceDidFinishLoading:"),
                                       ks::method<handleCancel>("URLHandleResourceDidCancelLoading:"),
                                       ks::method<handleFail>("URLHandle:resourceDidFailLoadingWithReason:"),
                                       ks::method<urlData>("URL:resourceDataDidBecomeAvailable:"),
                                       ks::method<urlFinish>("URLResourceDidFinishLoading:"),
                                       ks::method<urlCancel>("URLResourceDidCancelLoading:"),
                                       ks::method<urlFail>("URL:resourceDidFailLoadingWithReason:"),
                                   });

KS_CLASS_DEFINITION(KSHTTPTestClient, KSObject);
KS_REGISTER_CLASS(KSHTTPTestClient, {
                                        ks::method<receivedHeaders>("receivedHeaders:forRequest:"),
                                        ks::method<receivedData>("receivedDataBlock:forRequest:finished:"),
                                        ks::method<failed>("connectionFailedDuringRequest:"),
                                        ks::method<cancelled>("requestWasCancelled:"),
                                        ks::method<dealloc>("dealloc"),
                                    });
