// The recording client of the HTTP client tests.
#include "keelson/os/tests/http_client_support.h"

#include "keelson/collections/KSData.h"
#include "keelson/os/KSHTTPRequest.h"
#include "keelson/os/KSThread.h"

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

}  // namespace

KS_CLASS_DEFINITION(KSHTTPTestClient, KSObject);
KS_REGISTER_CLASS(KSHTTPTestClient, {
                                        ks::method<receivedHeaders>("receivedHeaders:forRequest:"),
                                        ks::method<receivedData>("receivedDataBlock:forRequest:finished:"),
                                        ks::method<failed>("connectionFailedDuringRequest:"),
                                        ks::method<cancelled>("requestWasCancelled:"),
                                        ks::method<dealloc>("dealloc"),
                                    });
