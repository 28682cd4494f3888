// What the two halves of KSHTTPConnection share: the result records, the
// per-thread receivers and the queueing of records, which the background
// thread does (KSHTTPConnection+BackgroundThread.cpp) and the receiving
// threads undo (KSHTTPConnection.cpp).
#pragma once

#include "keelson/os/KSHTTPConnection.h"
#include "services/porthold/mach_ports.h"

struct KSPort;
struct KSRunLoop;
struct KSHTTPRequest;

namespace ks::http {

enum RecordKind : int {
  failedKind = 0,           // the connection failed during the request
  dataKind = 1,             // a piece of the body; more follows
  endKind = 2,              // the body is complete
  headersKind = 4,          // the headers; a body follows
  completeHeadersKind = 5,  // the headers; the response is complete
};

// A result record (client message). Records come from a free list and go
// back to it, never freed.
struct Record {
  int kind;
  KSHTTPRequest* request;  // retained
  id payload;              // retained: headers or data
  Record* next;
};

Record* takeRecord();
void returnRecord(Record* record);

// The thread that queued requests: its port, in its run loop's default
// mode, and its results in order. outstanding counts its requests whose
// last record has not been delivered; at 0 the receiver is retired.
struct Receiver {
  id thread;  // identity only
  KSRunLoop* runLoop;
  KSPort* port;
  Record* head;
  Record* tail;
  uint32_t outstanding;
  Receiver* next;
};

// Appends a record for the request's receiver under the connection's lock
// and wakes the receiver when its queue was empty.
void signal(KSHTTPConnection* connection, int kind, KSHTTPRequest* request, id payload);

}  // namespace ks::http
