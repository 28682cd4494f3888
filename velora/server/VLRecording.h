// VLRecording, the recorder a developer turns on with "VLRecordingPath":
// every dispatched request and its response go into a pair of numbered
// files ("0000-request", "0000-response", ...) of a new directory, the
// response with the parts that change from run to run (the URL prefix, the
// instance number, the session ID, data-cache keys) written as "$*$" so two
// recordings compare. The shared recorder observes the application's
// dispatch notifications; with concurrent dispatch it holds _selfLock from
// the will-dispatch notice to the end of the same request's dispatch, so a
// transaction's two files carry one number and transactions never
// interleave. Recordings hold what the browser sent: the directory is made
// 0700 and the files 0600, and the values of the request headers "cookie"
// and "authorization" are written as "$*$".
//
//   VLApplication::class_()->setRecordingPath(ks::str<"/tmp/shop">());
//   VLRecording::class_()->sharedInstance();   // records into /tmp/shop.rec
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSData;
struct KSNotification;
struct KSRecursiveLock;
struct KSString;
struct VLRequest;
struct VLResponse;

struct VLRecording : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The shared recorder, made on first call from the application class's recordingPath.
    Self* sharedInstance() { return ks::send<Self*>(this, ks::sel<"sharedInstance">()); }
  };
  KS_CLASS_FACE(VLRecording)

  KSRecursiveLock* _selfLock;  // only when the adaptors dispatch concurrently
  int32_t _recordingStep;      // number of the current transaction, from 0
  VLRequest* _request;         // retained; nil when the current request is not recorded
  KSString* _recordingPath;    // the recording directory

  VLRecording* initWithRecordingPath(KSString* path) {
    return ks::send<VLRecording*>(this, ks::sel<"initWithRecordingPath:">(), path);
  }
  void applicationWillDispatchRequest(KSNotification* n) {
    ks::send<void>(this, ks::sel<"applicationWillDispatchRequest:">(), n);
  }
  void applicationDidDispatchRequest(KSNotification* n) {
    ks::send<void>(this, ks::sel<"applicationDidDispatchRequest:">(), n);
  }
  // Takes the recording lock until the response is saved; nil records nothing.
  void saveRequest(VLRequest* request) { ks::send<void>(this, ks::sel<"saveRequest:">(), request); }
  // Writes the wildcarded response under the current number, advances it and releases the lock.
  void saveResponse(VLResponse* response) { ks::send<void>(this, ks::sel<"saveResponse:">(), response); }
  // A copy of response with the varying parts written as "$*$" and both length headers set.
  VLResponse* wildcardedResponse(VLResponse* response) {
    return ks::send<VLResponse*>(this, ks::sel<"wildcardedResponse:">(), response);
  }
  KSData* _dataForHTTPObject_firstLine(id object, KSString* firstLine) {
    return ks::send<KSData*>(this, ks::sel<"_dataForHTTPObject:firstLine:">(), object, firstLine);
  }
  // Chooses and creates the recording directory for the configured path.
  void _setRecordingPath(KSString* path) { ks::send<void>(this, ks::sel<"_setRecordingPath:">(), path); }
  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  // The end of a request's dispatch that posted no did-dispatch notice
  // (it ended by an exception): the lock is released, the request file
  // kept and the next transaction takes the next number.
  void _dispatchEndedWithoutResponse() { ks::send<void>(this, ks::sel<"_dispatchEndedWithoutResponse">()); }
};

namespace velora {
// The shared recorder when one was made, else nil; never makes one.
VLRecording* existingRecording();
// Called when a dispatch ends without its did-dispatch notice: the
// recorder whose transaction this thread holds ends it.
void recordingDispatchEnded();
// The recording directory for a configured path and application name: the
// first of <base>.rec, <base>-1.rec, <base>-2.rec ... that names nothing
// (base the path without ".rec", or D/<name> for an existing directory D).
KSString* recordingDirectoryForPath(KSString* path, KSString* applicationName);
// The response text with the varying parts written as "$*$": every
// occurrence of urlPrefix, then of adaptorPrefix, then of sessionID (nil
// skips it), then each data-cache key behind "wr?vldata=".
KSString* wildcardedText(KSString* text, KSString* adaptorPrefix, KSString* applicationName,
                         int32_t applicationNumber, KSString* sessionID);
}  // namespace velora
