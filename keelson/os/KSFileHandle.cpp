// The abstract file handle: its notification names, the allocation of the
// concrete class, the shared standard and null-device handles (made once,
// never freed) and handles opened by path. Every instance operation is the
// concrete classes' to answer.
#include "keelson/os/KSFileHandle.h"

#include <fcntl.h>

#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSConcreteFileHandle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSFileHandleReadCompletionNotification);
KS_DEFINE_CONSTANT_STRING(KSFileHandleReadToEndOfFileCompletionNotification);
KS_DEFINE_CONSTANT_STRING(KSFileHandleConnectionAcceptedNotification);
KS_DEFINE_CONSTANT_STRING(KSFileHandleDataAvailableNotification);
KS_DEFINE_CONSTANT_STRING(KSFileHandleNotificationDataItem);
KS_DEFINE_CONSTANT_STRING(KSFileHandleNotificationFileHandleItem);
KS_DEFINE_CONSTANT_STRING(KSFileHandleNotificationMonitorModes);
KS_DEFINE_CONSTANT_STRING(KSFileHandleOperationException);
}

namespace {

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  Class cls = self == &KSFileHandle::_obrt_class ? &KSConcreteFileHandle::_obrt_class : self;
  return KSAllocateObject(cls, 0, zone);
}

id nullDevice(Class, SEL) {
  static id shared = KSNullFileHandle::class_()->alloc()->init();
  return shared;
}

// The standard handle on a descriptor, or the null-device handle when the
// descriptor is not open.
id standardHandle(Class cls, int descriptor, uint16_t flag) {
  if (fcntl(descriptor, F_GETFD) < 0) return nullDevice(cls, nullptr);
  auto* handle = KSConcreteFileHandle::class_()->alloc()->initWithNativeHandle_closeOnDealloc(descriptor, NO);
  if (!handle) return nullDevice(cls, nullptr);
  ks::asUnchecked<KSConcreteFileHandle>(handle)->_flags |= flag;
  return handle;
}

id standardInput(Class cls, SEL) {
  static id shared = standardHandle(cls, 0, KSFileHandleStandardInput);
  return shared;
}

id standardOutput(Class cls, SEL) {
  static id shared = standardHandle(cls, 1, KSFileHandleStandardOutput);
  return shared;
}

id standardError(Class cls, SEL) {
  static id shared = standardHandle(cls, 2, KSFileHandleStandardError);
  return shared;
}

id openedAtPath(Class cls, KSString* path, int flags) {
  auto* handle = ks::asClass<KSFileHandle>(cls)->alloc()->initWithPath_flags_createMode(path, flags, 0);
  return KSAutorelease(handle);
}

id forReading(Class cls, SEL, KSString* path) { return openedAtPath(cls, path, O_RDONLY); }
id forWriting(Class cls, SEL, KSString* path) { return openedAtPath(cls, path, O_WRONLY); }
id forUpdating(Class cls, SEL, KSString* path) { return openedAtPath(cls, path, O_RDWR); }

// ---- Instance side: the concrete classes answer.

template <class Result, class... A>
Result abstract(KSFileHandle* self, SEL cmd, A...) {
  KSRequestConcreteImplementation(self, cmd, KSFileHandle::class_());
}

}  // namespace

KS_CLASS_DEFINITION(KSFileHandle, KSObject);
KS_REGISTER_CLASS(KSFileHandle,
                  {
                      ks::method<abstract<id>>("availableData"),
                      ks::method<abstract<id, uint32_t>>("readDataOfLength:"),
                      ks::method<abstract<id>>("readDataToEndOfFile"),
                      ks::method<abstract<void, KSData*>>("writeData:"),
                      ks::method<abstract<uint64_t>>("offsetInFile"),
                      ks::method<abstract<uint64_t>>("seekToEndOfFile"),
                      ks::method<abstract<void, uint64_t>>("seekToFileOffset:"),
                      ks::method<abstract<void, uint64_t>>("truncateFileAtOffset:"),
                      ks::method<abstract<void>>("synchronizeFile"),
                      ks::method<abstract<void>>("closeFile"),
                      ks::method<abstract<int>>("fileDescriptor"),
                      ks::method<abstract<int>>("nativeHandle"),
                      ks::method<abstract<void>>("readInBackgroundAndNotify"),
                      ks::method<abstract<void, KSArray*>>("readInBackgroundAndNotifyForModes:"),
                      ks::method<abstract<void>>("readToEndOfFileInBackgroundAndNotify"),
                      ks::method<abstract<void, KSArray*>>("readToEndOfFileInBackgroundAndNotifyForModes:"),
                      ks::method<abstract<void>>("acceptConnectionInBackgroundAndNotify"),
                      ks::method<abstract<void, KSArray*>>("acceptConnectionInBackgroundAndNotifyForModes:"),
                      ks::method<abstract<void>>("waitForDataInBackgroundAndNotify"),
                      ks::method<abstract<void, KSArray*>>("waitForDataInBackgroundAndNotifyForModes:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<standardInput>("fileHandleWithStandardInput"),
                      ks::method<standardOutput>("fileHandleWithStandardOutput"),
                      ks::method<standardError>("fileHandleWithStandardError"),
                      ks::method<nullDevice>("fileHandleWithNullDevice"),
                      ks::method<forReading>("fileHandleForReadingAtPath:"),
                      ks::method<forWriting>("fileHandleForWritingAtPath:"),
                      ks::method<forUpdating>("fileHandleForUpdatingAtPath:"),
                  });
