// The statistics store's access log: the current page and the description
// of each rendered response, the log line in the common log format, and
// the log file with its rotation into a dated back-up. A failed rotation
// or a file that cannot be opened is logged and otherwise ignored.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDate.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLStatisticsStore.h"

namespace {

using ks::sel;
using ks::str;
using Store = VLStatisticsStore;

id object(void* face) { return static_cast<id>(face); }

void recordStatistics(Store* self, SEL, VLResponse*, VLContext* context) {
  ks::HeldLock held(self);
  id page = object(context->page());
  if (!page) return;
  KSString* name = ks::send<KSString*>(page, sel<"name">());
  if (name == self->_currentPage) return;
  KSString* old = self->_currentPage;
  self->_currentPage = KSRetain(name);
  KSAutorelease(old);
}

KSString* describe(Store* self, SEL cmd, VLResponse* response, VLContext* context) {
  ks::HeldLock held(self);
  if (!self->_currentPage) {
    Class redirection = velora::classNamed("VLRedirectionElement");
    id element = object(context->_pageElement());
    if (redirection && element && ks::rootFace(element)->isKindOfClass(redirection))
      self->_currentPage = KSRetain(str<"VLRedirect">());
  }
  id page = object(context->page());
  if (!page || !ks::rootFace(page)->respondsToSelector(cmd)) return nil;
  return ks::send<KSString*>(page, cmd, response, context);
}

KSString* header(VLRequest* request, const char* name) {
  KSString* value = request->headerForKey(KSString::class_()->stringWithCString(name));
  return value && value->length() ? value : nil;
}

KSString* formatDescription(Store* self, SEL, KSString* description, VLResponse* response, VLContext* context) {
  if (!description) return nil;
  ks::HeldLock held(self);
  VLRequest* request = context->request();
  KSString* host = header(request, "x-velora-remote-host");
  if (!host) host = header(request, "x-velora-remote-addr");
  KSString* user = header(request, "x-velora-remote-user");
  KSString* date = KSCalendarDate::class_()
                       ->dateWithTimeIntervalSinceReferenceDate(vl::statisticsNow(self))
                       ->descriptionWithCalendarFormat(str<"%d/%b/%Y:%H:%M:%S %z">());
  KSString* name = VLApp ? ks::as<VLApplication>(VLApp)->name() : nil;
  return ks::format("%@ %@ %@ [%@] \"%@ /%@/%@ %@\" %d %d\n", host ? host : str<"-">(), str<"-">(),
                    user ? user : str<"-">(), date, request->method(), name,
                    description->_replaceOccurrencesOfChar_withChar(' ', '_'), request->httpVersion(),
                    static_cast<int>(response->status()), static_cast<int>(response->_contentDataLength()));
}

void setLogFile(Store* self, SEL, KSString* path, double days) {
  ks::HeldLock held(self);
  if (path == self->_logPath) return;
  KSString* old = self->_logPath;
  self->_logPath = ks::as<KSString>(path ? path->copy() : nil);
  KSRelease(old);
  if (days >= 0) self->_logRotation = days * 86400;
}

KSString* logFile(Store* self, SEL) {
  ks::HeldLock held(self);
  return KSAutorelease(KSRetain(self->_logPath));
}

double rotationDays(Store* self, SEL) {
  ks::HeldLock held(self);
  return self->_logRotation / 86400;
}

void rotateIfDue(Store* self, double now) {
  if (!self->_logCreationDate) {
    self->_logCreationDate = KSRetain(KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(now));
    return;
  }
  if (self->_logRotation <= 0 || now - self->_logCreationDate->timeIntervalSinceReferenceDate() <= self->_logRotation)
    return;
  KSRelease(self->_logCreationDate);
  KSCalendarDate* rotated = KSCalendarDate::class_()->dateWithTimeIntervalSinceReferenceDate(now);
  self->_logCreationDate = KSRetain(rotated);
  KSString* backUp =
      ks::format("%@.%@", self->_logPath, rotated->descriptionWithCalendarFormat(str<"%d-%m-%y-%H%M%S">()));
  if (!KSFileManager::class_()->defaultManager()->movePath_toPath_handler(self->_logPath, backUp, nil))
    KSLog(str<"Could not rotate the %@ log file into a %@ back-up file.">(), self->_logPath, backUp);
}

void logString(Store* self, SEL, KSString* text) {
  ks::HeldLock held(self);
  if (!self->_logPath || !text) return;
  rotateIfDue(self, vl::statisticsNow(self));
  const char* path = self->_logPath->fileSystemRepresentation();
  FILE* file = path ? std::fopen(path, "a") : nullptr;
  if (!file) {
    KSLog(str<"Could not open or append to statistics file %@ for reason '%s'">(), self->_logPath,
          std::strerror(errno));
    return;
  }
  std::fputs(text->lossyCString(), file);
  std::fflush(file);
  std::fclose(file);
}

}  // namespace

KS_REGISTER_CATEGORY(VLStatisticsStore, AccessLog,
                     {ks::method<recordStatistics>("recordStatisticsForResponse:inContext:"),
                      ks::method<describe>("descriptionForResponse:inContext:"),
                      ks::method<formatDescription>("formatDescription:forResponse:inContext:"),
                      ks::method<setLogFile>("setLogFile:rotationFrequencyInDays:"), ks::method<logFile>("logFile"),
                      ks::method<rotationDays>("logFileRotationFrequencyInDays"),
                      ks::method<logString>("logString:")});
