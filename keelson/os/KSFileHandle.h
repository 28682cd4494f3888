// KSFileHandle: one open file, pipe, terminal or socket, read and written
// synchronously. The abstract class hands out the concrete handle and the
// shared standard and null-device handles; positions and offsets are 64-bit.
// The native handle of this platform is the descriptor itself.
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSData;
struct KSString;

extern "C" {
extern KSString* const KSFileHandleReadCompletionNotification;
extern KSString* const KSFileHandleReadToEndOfFileCompletionNotification;
extern KSString* const KSFileHandleConnectionAcceptedNotification;
extern KSString* const KSFileHandleDataAvailableNotification;
extern KSString* const KSFileHandleNotificationDataItem;
extern KSString* const KSFileHandleNotificationFileHandleItem;
extern KSString* const KSFileHandleNotificationMonitorModes;
extern KSString* const KSFileHandleOperationException;
}

struct KSFileHandle : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // One shared handle each, never freed; the null-device handle stands in
    // for a descriptor that is not open.
    KSFileHandle* fileHandleWithStandardInput() {
      return ks::send<KSFileHandle*>(this, ks::sel<"fileHandleWithStandardInput">());
    }
    KSFileHandle* fileHandleWithStandardOutput() {
      return ks::send<KSFileHandle*>(this, ks::sel<"fileHandleWithStandardOutput">());
    }
    KSFileHandle* fileHandleWithStandardError() {
      return ks::send<KSFileHandle*>(this, ks::sel<"fileHandleWithStandardError">());
    }
    KSFileHandle* fileHandleWithNullDevice() {
      return ks::send<KSFileHandle*>(this, ks::sel<"fileHandleWithNullDevice">());
    }
    // An existing file opened for reading, writing or both; nil when it cannot be opened.
    KSFileHandle* fileHandleForReadingAtPath(KSString* path) {
      return ks::send<KSFileHandle*>(this, ks::sel<"fileHandleForReadingAtPath:">(), path);
    }
    KSFileHandle* fileHandleForWritingAtPath(KSString* path) {
      return ks::send<KSFileHandle*>(this, ks::sel<"fileHandleForWritingAtPath:">(), path);
    }
    KSFileHandle* fileHandleForUpdatingAtPath(KSString* path) {
      return ks::send<KSFileHandle*>(this, ks::sel<"fileHandleForUpdatingAtPath:">(), path);
    }
  };
  KS_CLASS_FACE(KSFileHandle)

  KSFileHandle* initWithFileDescriptor_closeOnDealloc(int descriptor, BOOL closeOnDealloc) {
    return ks::send<KSFileHandle*>(this, ks::sel<"initWithFileDescriptor:closeOnDealloc:">(), descriptor,
                                   closeOnDealloc);
  }
  KSFileHandle* initWithFileDescriptor(int descriptor) {
    return ks::send<KSFileHandle*>(this, ks::sel<"initWithFileDescriptor:">(), descriptor);
  }
  KSFileHandle* initWithNativeHandle_closeOnDealloc(int handle, BOOL closeOnDealloc) {
    return ks::send<KSFileHandle*>(this, ks::sel<"initWithNativeHandle:closeOnDealloc:">(), handle, closeOnDealloc);
  }
  KSFileHandle* initWithNativeHandle(int handle) {
    return ks::send<KSFileHandle*>(this, ks::sel<"initWithNativeHandle:">(), handle);
  }
  // flags 0 read only, 1 write only, 2 both; the file must exist unless the
  // flags ask to create it. Nil when it cannot be opened.
  KSFileHandle* initWithPath_flags_createMode(KSString* path, int flags, int mode) {
    return ks::send<KSFileHandle*>(this, ks::sel<"initWithPath:flags:createMode:">(), path, flags, mode);
  }

  // What can be read now without waiting for more: the rest of a regular
  // file, or one read of at most a page from anything else.
  KSData* availableData() { return ks::send<KSData*>(this, ks::sel<"availableData">()); }
  // Up to length bytes; fewer only at the end of the data.
  KSData* readDataOfLength(uint32_t length) {
    return ks::send<KSData*>(this, ks::sel<"readDataOfLength:">(), length);
  }
  KSData* readDataToEndOfFile() { return ks::send<KSData*>(this, ks::sel<"readDataToEndOfFile">()); }
  void writeData(KSData* data) { ks::send<void>(this, ks::sel<"writeData:">(), data); }
  uint64_t offsetInFile() { return ks::send<uint64_t>(this, ks::sel<"offsetInFile">()); }
  uint64_t seekToEndOfFile() { return ks::send<uint64_t>(this, ks::sel<"seekToEndOfFile">()); }
  void seekToFileOffset(uint64_t offset) { ks::send<void>(this, ks::sel<"seekToFileOffset:">(), offset); }
  void truncateFileAtOffset(uint64_t offset) { ks::send<void>(this, ks::sel<"truncateFileAtOffset:">(), offset); }
  void synchronizeFile() { ks::send<void>(this, ks::sel<"synchronizeFile">()); }
  void closeFile() { ks::send<void>(this, ks::sel<"closeFile">()); }
  int fileDescriptor() { return ks::send<int>(this, ks::sel<"fileDescriptor">()); }
  int nativeHandle() { return ks::send<int>(this, ks::sel<"nativeHandle">()); }

  // Work in the background: each runs on a thread of its own and posts its
  // notification (object: this handle) on the starting thread's run loop,
  // in the given modes or the default mode. One kind of activity at a time:
  // starting another kind before the notification raises; starting the
  // same kind again is served by the one running.
  void readInBackgroundAndNotify() { ks::send<void>(this, ks::sel<"readInBackgroundAndNotify">()); }
  void readInBackgroundAndNotifyForModes(KSArray* modes) {
    ks::send<void>(this, ks::sel<"readInBackgroundAndNotifyForModes:">(), modes);
  }
  void readToEndOfFileInBackgroundAndNotify() {
    ks::send<void>(this, ks::sel<"readToEndOfFileInBackgroundAndNotify">());
  }
  void readToEndOfFileInBackgroundAndNotifyForModes(KSArray* modes) {
    ks::send<void>(this, ks::sel<"readToEndOfFileInBackgroundAndNotifyForModes:">(), modes);
  }
  // The accepted connection's handle owns its socket.
  void acceptConnectionInBackgroundAndNotify() {
    ks::send<void>(this, ks::sel<"acceptConnectionInBackgroundAndNotify">());
  }
  void acceptConnectionInBackgroundAndNotifyForModes(KSArray* modes) {
    ks::send<void>(this, ks::sel<"acceptConnectionInBackgroundAndNotifyForModes:">(), modes);
  }
  void waitForDataInBackgroundAndNotify() { ks::send<void>(this, ks::sel<"waitForDataInBackgroundAndNotify">()); }
  void waitForDataInBackgroundAndNotifyForModes(KSArray* modes) {
    ks::send<void>(this, ks::sel<"waitForDataInBackgroundAndNotifyForModes:">(), modes);
  }
};
