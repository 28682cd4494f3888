// The recorder: the directory choice, the two files of a transaction and
// the wildcarding of responses. The recording lock, when there is one, is
// taken by saveRequest: and released by saveResponse:, by the did-dispatch
// notice of a request not recorded, or by the end of a dispatch that never
// posted that notice; openTransaction names the recorder whose lock this
// thread holds for a transaction, so no path releases it twice.
#include "velora/server/VLRecording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;

constexpr const char* kMarker = "$*$";

std::mutex sharedLock;
VLRecording* theRecordingInstance = nullptr;  // _TheRecordingInstance: kept for the life of the process

// The recorder whose lock this thread holds from saveRequest: on.
thread_local VLRecording* openTransaction = nullptr;

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string utf8(KSString* s) { return s ? std::string(s->UTF8String()) : std::string(); }
KSString* string(const std::string& s) { return KSString::class_()->stringWithUTF8String(s.c_str()); }

// Every occurrence of from in text, as it was before, becomes to.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::string out;
  size_t at = 0;
  for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size())
    out.append(text, at, found - at).append(to);
  return out.append(text, at, std::string::npos);
}

// Written beside the final name and renamed over it, so a reader sees the
// whole file or none; only the owner may read it.
void writeAtomically(const std::string& path, KSData* data) {
  std::string temporary = path + ".tmp";
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const char* bytes = static_cast<const char*>(data->bytes());
  size_t left = data->length();
  bool written = true;
  while (left > 0) {
    ssize_t n = write(fd, bytes, left);
    if (n <= 0) {
      written = false;
      break;
    }
    bytes += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

bool isSecretHeader(KSString* name) {
  std::string lowered = utf8(name);
  for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lowered == "cookie" || lowered == "authorization";
}

// format is "%@/%04d-request" or "%@/%04d-response": at least four digits, more past 9999.
KSString* fileName(VLRecording* self, KSString* format) {
  return KSString::class_()->stringWithFormat(format, self->_recordingPath, self->_recordingStep);
}

// ---- The shared recorder.

id sharedInstance(Class cls, SEL) {
  std::lock_guard<std::mutex> hold(sharedLock);
  if (!theRecordingInstance)
    theRecordingInstance = ks::send<VLRecording*>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()),
                                                  sel<"initWithRecordingPath:">(),
                                                  VLApplication::class_()->recordingPath());
  return theRecordingInstance;
}

id initWithRecordingPath(VLRecording* self, SEL, KSString* path) {
  self = ks::sendSuper<VLRecording*>(&VLRecording::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  KS_DURING
    self->_recordingStep = 0;
    self->_setRecordingPath(path);
    VLApplication* app = VLApplication::class_()->application();
    if (app && app->adaptorsDispatchRequestsConcurrently()) self->_selfLock = KSRecursiveLock::class_()->alloc()->init();
    center->addObserver_selector_name_object(self, sel<"applicationWillDispatchRequest:">(),
                                             VLApplicationWillDispatchRequestNotification, nil);
    center->addObserver_selector_name_object(self, sel<"applicationDidDispatchRequest:">(),
                                             VLApplicationDidDispatchRequestNotification, nil);
  KS_HANDLER
    KSLog(str<"<%@> Initialization failed. Recording turned off by removing from -dispatchRequest: observers.">(),
          ks::classAsObject(self->isa));
    center->removeObserver(self);
  KS_ENDHANDLER
  KSLog(str<"<%@ 0x%x> Recording at path : '%@'">(), ks::classAsObject(self->isa), static_cast<const void*>(self),
        self->_recordingPath);
  return self;
}

void dealloc(VLRecording* self, SEL) {
  KSNotificationCenter::class_()->defaultCenter()->removeObserver(self);
  KSRelease(self->_request);
  KSRelease(self->_recordingPath);
  KSRelease(self->_selfLock);
  ks::sendSuper<void>(&VLRecording::_obrt_class, self, sel<"dealloc">());
}

void setRecordingPath(VLRecording* self, SEL, KSString* path) {
  VLApplication* app = VLApplication::class_()->application();
  KSString* directory = velora::recordingDirectoryForPath(path, app ? app->name() : nil);
  KSString* old = self->_recordingPath;
  self->_recordingPath = KSRetain(directory);
  KSRelease(old);
  if (mkdir(directory->UTF8String(), 0700) != 0)
    KSException::class_()->raise_format(KSGenericException, str<"Recording failed to create directory at path %@">(),
                                        directory);
}

// ---- The lock.

void lock(VLRecording* self, SEL) {
  if (self->_selfLock) self->_selfLock->lock();
}

void unlock(VLRecording* self, SEL) {
  if (self->_selfLock) self->_selfLock->unlock();
}

// Ends this thread's transaction: the kept request dropped, the lock free.
void endTransaction(VLRecording* self) {
  VLRequest* request = self->_request;
  self->_request = nil;
  KSRelease(request);
  openTransaction = nullptr;
  self->unlock();
}

// ---- The notices.

void willDispatch(VLRecording* self, SEL, KSNotification* notification) {
  VLRequest* request = ks::as<VLRequest>(notification->object());
  // A data-cache request is answered from memory: nothing to record.
  if (request && request->formValueForKey(VLRequestValueData)) request = nil;
  self->saveRequest(request);
}

void didDispatch(VLRecording* self, SEL, KSNotification* notification) {
  if (openTransaction != self) return;
  if (self->_request)
    self->saveResponse(ks::as<VLResponse>(notification->object()));
  else
    endTransaction(self);
}

void dispatchEndedWithoutResponse(VLRecording* self, SEL) {
  if (openTransaction != self) return;
  // The request file stays; its number is used up.
  if (self->_request) self->_recordingStep++;
  endTransaction(self);
}

// ---- The files.

void saveRequest(VLRecording* self, SEL, VLRequest* request) {
  self->lock();
  openTransaction = self;
  KSRelease(self->_request);
  self->_request = KSRetain(request);
  if (!request) return;
  KS_DURING
    KSString* file = fileName(self, str<"%@/%04d-request">());
    KSLog(str<"Saving Request %@">(), file);
    KSString* firstLine = KSString::class_()->stringWithFormat(str<"%@ %@ %@\n">(), request->method(),
                                                               request->uri(), request->httpVersion());
    writeAtomically(utf8(file), self->_dataForHTTPObject_firstLine(request, firstLine));
  KS_HANDLER
    endTransaction(self);
    localException->raise();
  KS_ENDHANDLER
}

void saveResponse(VLRecording* self, SEL, VLResponse* response) {
  KS_DURING
    VLResponse* wildcarded = self->wildcardedResponse(response);
    KSString* file = fileName(self, str<"%@/%04d-response">());
    KSLog(str<"Saving Response %@">(), file);
    KSString* firstLine = KSString::class_()->stringWithFormat(str<"%@ %d Tarvo Velora\n">(),
                                                               wildcarded->httpVersion(), wildcarded->status());
    writeAtomically(utf8(file), self->_dataForHTTPObject_firstLine(wildcarded, firstLine));
    self->_recordingStep++;
  KS_HANDLER
    endTransaction(self);
    localException->raise();
  KS_ENDHANDLER
  endTransaction(self);
}

KSData* dataForHTTPObject(VLRecording*, SEL, id object, KSString* firstLine) {
  bool request = ks::rootFace(object)->isKindOfClass(VLRequest::class_());
  KSMutableString* head = KSMutableString::class_()->stringWithString(firstLine);
  KSArray* keys = ks::send<KSArray*>(object, sel<"headerKeys">());
  for (uint32_t i = 0; i < keys->count(); i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    KSArray* values = ks::send<KSArray*>(object, sel<"headersForKey:">(), key);
    // Sessions and credentials do not go to disk in the clear.
    bool secret = request && isSecretHeader(key);
    for (uint32_t j = 0; j < values->count(); j++)
      head->appendFormat(str<"%@: %@\n">(), key, secret ? str<"$*$">() : values->objectAtIndex(j));
  }
  if (request) head->appendString(str<"x-velora-recording: on\n">());
  head->appendString(str<"\n">());
  KSMutableData* data = KSMutableData::class_()->dataWithData(
      head->dataUsingEncoding_allowLossyConversion(ks::defaultCStringEncoding(), YES));
  if (KSData* content = ks::send<KSData*>(object, sel<"content">())) data->appendData(content);
  return data;
}

VLResponse* wildcardedResponse(VLRecording* self, SEL, VLResponse* response) {
  VLResponse* copy = KSAutorelease(response->copy());
  KSData* content = copy->content();
  uint32_t before = content ? content->length() : 0;
  KSString* text = content ? KSAutorelease(KSString::class_()->alloc()->initWithData_encoding(
                                 content, copy->contentEncoding()))
                           : nil;
  // A body that does not decode in its own encoding is kept as it is.
  if (text && self->_request) {
    KSString* replaced = velora::wildcardedText(text, self->_request->adaptorPrefix(),
                                                self->_request->applicationName(),
                                                self->_request->applicationNumber(),
                                                copy->headerForKey(str<"x-velora-session-id">()));
    KSData* encoded = replaced->dataUsingEncoding_allowLossyConversion(copy->contentEncoding(), YES);
    if (encoded) copy->setContent(encoded);
  }
  KSData* after = copy->content();
  copy->setHeader_forKey(KSString::class_()->stringWithFormat(str<"%d">(), after ? after->length() : 0u),
                         str<"content-length">());
  copy->setHeader_forKey(KSString::class_()->stringWithFormat(str<"%d">(), before),
                         str<"x-velora-unwildcarded-content-length">());
  return copy;
}

}  // namespace

namespace velora {

VLRecording* existingRecording() {
  std::lock_guard<std::mutex> hold(sharedLock);
  return theRecordingInstance;
}

void recordingDispatchEnded() {
  if (openTransaction) openTransaction->_dispatchEndedWithoutResponse();
}

KSString* recordingDirectoryForPath(KSString* path, KSString* applicationName) {
  std::string base = utf8(path);
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".rec") == 0)
    base.resize(base.size() - 4);
  else if (isDirectory(base))
    base += "/" + (applicationName ? utf8(applicationName) : std::string("Application"));
  std::string candidate = base + ".rec";
  for (int n = 1; exists(candidate); n++) candidate = base + "-" + std::to_string(n) + ".rec";
  return string(candidate);
}

KSString* wildcardedText(KSString* text, KSString* adaptorPrefix, KSString* applicationName, int32_t applicationNumber,
                         KSString* sessionID) {
  std::string body = utf8(text);
  std::string adaptor = utf8(adaptorPrefix), name = utf8(applicationName);
  if (!adaptor.empty()) {
    std::string urlPrefix = adaptor + "/" + name + ".vla/" + std::to_string(applicationNumber) + "/";
    body = replaceAll(body, urlPrefix, std::string("/$*$/$*$/") + name + ".vla/$*$/");
    body = replaceAll(body, adaptor, "/$*$/$*$");
  }
  if (sessionID && sessionID->length()) body = replaceAll(body, utf8(sessionID), kMarker);
  const std::string data = "wr?vldata=";
  for (size_t at = body.find(data); at != std::string::npos; at = body.find(data, at)) {
    size_t key = at + data.size();
    size_t end = body.find_first_of("\" >", key);
    if (end == std::string::npos) end = body.size();
    body.replace(key, end - key, kMarker);
    at = key + 3;
  }
  return string(body);
}

}  // namespace velora

KS_CLASS_DEFINITION(VLRecording, KSObject);
KS_REGISTER_CLASS(VLRecording,
                  {
                      ks::method<initWithRecordingPath>("initWithRecordingPath:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<setRecordingPath>("_setRecordingPath:"),
                      ks::method<lock>("lock"),
                      ks::method<unlock>("unlock"),
                      ks::method<willDispatch>("applicationWillDispatchRequest:"),
                      ks::method<didDispatch>("applicationDidDispatchRequest:"),
                      ks::method<dispatchEndedWithoutResponse>("_dispatchEndedWithoutResponse"),
                      ks::method<saveRequest>("saveRequest:"),
                      ks::method<saveResponse>("saveResponse:"),
                      ks::method<wildcardedResponse>("wildcardedResponse:"),
                      ks::method<dataForHTTPObject>("_dataForHTTPObject:firstLine:"),
                  },
                  {
                      ks::method<sharedInstance>("sharedInstance"),
                  },
                  {});
