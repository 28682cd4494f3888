// The concrete file handle and the null-device handle. A concrete handle
// keeps its descriptor until closeFile or, unless told not to, until it is
// freed; every operation but an empty write and closeFile raises once it is
// closed. The shared standard handles are never freed.
#include "keelson/os/KSConcreteFileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSFileDescriptor.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSProcess.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

// The most a data object holds.
constexpr uint64_t largestData = 0x3FFFFFFF;
constexpr uint32_t pieceSize = 4096;

[[noreturn]] void raiseFailure(id self, SEL cmd) {
  ks::raise(KSFileHandleOperationException, "%@: %s", _KSMethodExceptionProem(self, cmd), _KSErrnoMessage());
}

// A failed read: its buffer goes, then the read's error is raised.
[[noreturn]] void raiseFailureFreeing(id self, SEL cmd, char* block) {
  int saved = errno;
  KSZoneFree(nullptr, block);
  errno = saved;
  raiseFailure(self, cmd);
}

bool isClosed(KSConcreteFileHandle* self) { return (self->_flags & KSFileHandleClosed) != 0; }

void requireOpen(KSConcreteFileHandle* self, SEL cmd) {
  if (!isClosed(self)) return;
  errno = EBADF;
  raiseFailure(self, cmd);
}

struct stat examined(KSConcreteFileHandle* self, SEL cmd) {
  requireOpen(self, cmd);
  struct stat info;
  if (fstat(self->_fd, &info) != 0) raiseFailure(self, cmd);
  return info;
}

// A data object taking over a block of which length bytes were read.
KSData* dataTakingOver(char* block, uint32_t length) {
  if (length == 0) {
    KSZoneFree(nullptr, block);
    return KSData::class_()->data();
  }
  return KSData::class_()->dataWithBytesNoCopy_length(block, length);
}

// The bytes of a regular file from the position to the end, at most limit;
// one read.
KSData* readRestOfFile(KSConcreteFileHandle* self, SEL cmd, const struct stat& info, uint64_t limit) {
  off_t position = lseek(self->_fd, 0, SEEK_CUR);
  if (position < 0) raiseFailure(self, cmd);
  uint64_t left = info.st_size > position ? uint64_t(info.st_size - position) : 0;
  uint64_t wanted = std::min({left, limit, largestData});
  if (wanted == 0) return KSData::class_()->data();
  auto* block = static_cast<char*>(KSZoneMalloc(nullptr, wanted));
  int n = _KSReadFromFileDescriptor(self->_fd, block, uint32_t(wanted));
  if (n < 0) raiseFailureFreeing(self, cmd, block);
  return dataTakingOver(block, uint32_t(n));
}

// ---- Initialisers.

id initWithFileDescriptorCloseOnDealloc(KSConcreteFileHandle* self, SEL, int descriptor, BOOL closeOnDealloc) {
  self->_fd = descriptor;
  self->_nativeHandle = descriptor;
  if (!closeOnDealloc) self->_flags |= KSFileHandleDoNotClose;
  return self;
}

id initWithFileDescriptor(KSConcreteFileHandle* self, SEL, int descriptor) {
  return self->initWithFileDescriptor_closeOnDealloc(descriptor, NO);
}

id initWithNativeHandleCloseOnDealloc(KSConcreteFileHandle* self, SEL, int handle, BOOL closeOnDealloc) {
  return self->initWithFileDescriptor_closeOnDealloc(handle, closeOnDealloc);
}

id initWithNativeHandle(KSConcreteFileHandle* self, SEL, int handle) {
  return self->initWithFileDescriptor_closeOnDealloc(handle, NO);
}

id initWithPath(KSConcreteFileHandle* self, SEL, KSString* path, int flags, int mode) {
  const char* bytes = path ? path->UTF8String() : nullptr;
  int fd = bytes && strlen(bytes) < PATH_MAX ? _KSOpenFileDescriptor(bytes, flags, mode) : -1;
  if (fd < 0) {
    self->_flags |= KSFileHandleClosed;
    KSRelease(self);
    return nil;
  }
  return self->initWithFileDescriptor_closeOnDealloc(fd, YES);
}

id copyWithZone(KSConcreteFileHandle* self, SEL, KSZone*) { return KSRetain(self); }

void dealloc(KSConcreteFileHandle* self, SEL _cmd) {
  if (self->_flags & KSFileHandleStandardAny) return;
  // Close's failure is not raised from here: the descriptor is gone either
  // way, and an exception from a release would leak the handle as well.
  if (!(self->_flags & (KSFileHandleClosed | KSFileHandleDoNotClose))) _KSCloseFileDescriptor(self->_fd);
  self->_flags |= KSFileHandleClosed;
  ks::filehandle::releaseBackground(self);
  ks::sendSuper<void>(&KSConcreteFileHandle::_obrt_class, self, _cmd);
}

// ---- Reading and writing.

id availableData(KSConcreteFileHandle* self, SEL cmd) {
  struct stat info = examined(self, cmd);
  if (S_ISREG(info.st_mode)) return readRestOfFile(self, cmd, info, UINT64_MAX);
  uint32_t page = uint32_t(KSPageSize());
  auto* block = static_cast<char*>(KSZoneMalloc(nullptr, page));
  int state = -1;
  int n = _KSReadFromFileDescriptorMayBeSocket(self->_fd, block, page, &state);
  if (n < 0) raiseFailureFreeing(self, cmd, block);
  return dataTakingOver(block, uint32_t(n));
}

id readDataOfLength(KSConcreteFileHandle* self, SEL cmd, uint32_t length) {
  struct stat info = examined(self, cmd);
  if (S_ISREG(info.st_mode)) return readRestOfFile(self, cmd, info, length);
  uint32_t wanted = uint32_t(std::min<uint64_t>(length, largestData));
  char* block = nullptr;
  uint32_t have = 0, capacity = 0;
  int state = -1;
  while (have < wanted) {
    uint32_t piece = std::min(pieceSize, wanted - have);
    if (capacity - have < piece) {
      capacity = std::min<uint32_t>(wanted, std::max(capacity * 2, have + piece));
      block = static_cast<char*>(KSZoneRealloc(nullptr, block, capacity));
    }
    int n = _KSReadFromFileDescriptorMayBeSocket(self->_fd, block + have, piece, &state);
    if (n < 0) raiseFailureFreeing(self, cmd, block);
    if (n == 0) break;
    have += uint32_t(n);
  }
  if (!block) return KSData::class_()->data();
  return dataTakingOver(block, have);
}

id readDataToEndOfFile(KSConcreteFileHandle* self, SEL) { return self->readDataOfLength(UINT32_MAX); }

void writeData(KSConcreteFileHandle* self, SEL cmd, KSData* data) {
  uint32_t length = data ? data->length() : 0;
  if (length == 0) return;
  requireOpen(self, cmd);
  auto* bytes = static_cast<const char*>(data->bytes());
  int state = -1;
  for (uint32_t written = 0; written < length;) {
    int n = _KSWriteToFileDescriptorMayBeSocket(self->_fd, bytes + written, length - written, &state);
    if (n < 0) raiseFailure(self, cmd);
    written += uint32_t(n);
  }
}

// ---- Positions.

uint64_t seekTo(KSConcreteFileHandle* self, SEL cmd, off_t offset, int whence) {
  requireOpen(self, cmd);
  off_t position = lseek(self->_fd, offset, whence);
  if (position < 0) raiseFailure(self, cmd);
  return uint64_t(position);
}

uint64_t offsetInFile(KSConcreteFileHandle* self, SEL cmd) { return seekTo(self, cmd, 0, SEEK_CUR); }
uint64_t seekToEndOfFile(KSConcreteFileHandle* self, SEL cmd) { return seekTo(self, cmd, 0, SEEK_END); }

void seekToFileOffset(KSConcreteFileHandle* self, SEL cmd, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX)) {
    errno = EINVAL;
    raiseFailure(self, cmd);
  }
  seekTo(self, cmd, off_t(offset), SEEK_SET);
}

void truncateFileAtOffset(KSConcreteFileHandle* self, SEL cmd, uint64_t offset) {
  seekToFileOffset(self, cmd, offset);
  int result;
  do {
    result = ftruncate(self->_fd, off_t(offset));
  } while (result < 0 && errno == EINTR);
  if (result < 0) raiseFailure(self, cmd);
}

void synchronizeFile(KSConcreteFileHandle* self, SEL cmd) {
  requireOpen(self, cmd);
  if (fsync(self->_fd) < 0) raiseFailure(self, cmd);
}

void closeFile(KSConcreteFileHandle* self, SEL cmd) {
  if (isClosed(self)) return;
  self->_flags |= KSFileHandleClosed;
  ks::filehandle::cancelBackground(self);
  if (_KSCloseFileDescriptor(self->_fd) < 0 && errno != EINTR) raiseFailure(self, cmd);
}

int fileDescriptor(KSConcreteFileHandle* self, SEL) { return self->_fd; }
int nativeHandle(KSConcreteFileHandle* self, SEL) { return self->_nativeHandle; }

// ---- The null-device handle: reads nothing, writes nowhere.

id nullEmptyData(KSNullFileHandle*, SEL) { return KSData::class_()->data(); }
id nullReadLength(KSNullFileHandle*, SEL, uint32_t) { return KSData::class_()->data(); }
void nullWrite(KSNullFileHandle*, SEL, KSData*) {}
uint64_t nullPosition(KSNullFileHandle*, SEL) { return 0; }
void nullMoveTo(KSNullFileHandle*, SEL, uint64_t) {}
void nullNothing(KSNullFileHandle*, SEL) {}
int nullDescriptor(KSNullFileHandle*, SEL) { return -1; }

}  // namespace

KS_CLASS_DEFINITION(KSConcreteFileHandle, KSFileHandle);
KS_REGISTER_CLASS(KSConcreteFileHandle,
                  {
                      ks::method<initWithFileDescriptorCloseOnDealloc>("initWithFileDescriptor:closeOnDealloc:"),
                      ks::method<initWithFileDescriptor>("initWithFileDescriptor:"),
                      ks::method<initWithNativeHandleCloseOnDealloc>("initWithNativeHandle:closeOnDealloc:"),
                      ks::method<initWithNativeHandle>("initWithNativeHandle:"),
                      ks::method<initWithPath>("initWithPath:flags:createMode:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<availableData>("availableData"),
                      ks::method<readDataOfLength>("readDataOfLength:"),
                      ks::method<readDataToEndOfFile>("readDataToEndOfFile"),
                      ks::method<writeData>("writeData:"),
                      ks::method<offsetInFile>("offsetInFile"),
                      ks::method<seekToEndOfFile>("seekToEndOfFile"),
                      ks::method<seekToFileOffset>("seekToFileOffset:"),
                      ks::method<truncateFileAtOffset>("truncateFileAtOffset:"),
                      ks::method<synchronizeFile>("synchronizeFile"),
                      ks::method<closeFile>("closeFile"),
                      ks::method<fileDescriptor>("fileDescriptor"),
                      ks::method<nativeHandle>("nativeHandle"),
                  },
                  {},
                  {
                      ks::ivar<&KSConcreteFileHandle::_fd>("_fd"),
                      ks::ivar<&KSConcreteFileHandle::_nativeHandle>("_nativeHandle"),
                      ks::ivar<&KSConcreteFileHandle::_avars>("_avars"),
                      ks::ivar<&KSConcreteFileHandle::_flags>("_flags"),
                      ks::ivar<&KSConcreteFileHandle::_port>("_port"),
                      ks::ivar<&KSConcreteFileHandle::_modes>("_modes"),
                      ks::ivar<&KSConcreteFileHandle::hiddenData>("hiddenData"),
                      ks::ivar<&KSConcreteFileHandle::_activity>("_activity"),
                  });

KS_CLASS_DEFINITION(KSNullFileHandle, KSFileHandle);
KS_REGISTER_CLASS(KSNullFileHandle, {
                                        ks::method<nullEmptyData>("availableData"),
                                        ks::method<nullReadLength>("readDataOfLength:"),
                                        ks::method<nullEmptyData>("readDataToEndOfFile"),
                                        ks::method<nullWrite>("writeData:"),
                                        ks::method<nullPosition>("offsetInFile"),
                                        ks::method<nullPosition>("seekToEndOfFile"),
                                        ks::method<nullMoveTo>("seekToFileOffset:"),
                                        ks::method<nullMoveTo>("truncateFileAtOffset:"),
                                        ks::method<nullNothing>("synchronizeFile"),
                                        ks::method<nullNothing>("closeFile"),
                                        ks::method<nullDescriptor>("fileDescriptor"),
                                        ks::method<nullDescriptor>("nativeHandle"),
                                    });
