// KSFileMapper over memfd_create and mmap. A mapper of anonymous memory owns
// a memory file of exactly its length (its _fileHandle is -1); a mapper of a
// file owns a read-only duplicate of the file's descriptor, used for its
// views. Views never reach past the mapper's length, which for a file is
// its size when the mapper was made.
#include "keelson/os/KSFileMapper.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "keelson/os/KSFileDescriptor.h"
#include "keelson/text/KSString.h"

namespace {

// Closes the descriptor, keeping errno for the caller.
void closeKeepingErrno(int fd) {
  if (fd < 0) return;
  int saved = errno;
  close(fd);
  errno = saved;
}

bool viewable(KSFileMapper* self, uint32_t length) { return length != 0 && length <= self->_length; }

void* mapView(KSFileMapper* self, uint32_t length, int protection, int sharing, void* at = nullptr) {
  if (!viewable(self, length)) return nullptr;
  int flags = sharing | (at ? MAP_FIXED : 0);
  void* view = mmap(at, length, protection, flags, self->_mapHandle, 0);
  return view == MAP_FAILED ? nullptr : view;
}

// ---- Class side.

id fileMapperForPath(Class self, SEL, KSString* path) {
  const char* file = path ? path->UTF8String() : nullptr;
  if (!file) return nil;
  int fd = _KSOpenFileDescriptor(file, O_RDONLY, 0);
  if (fd < 0) return nil;
  struct stat status;
  // A data object cannot hold 4 GB; the mapper refuses such a file whole
  // rather than mapping a cut length.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || uint64_t(status.st_size) > 0xFFFFFFFEull) {
    closeKeepingErrno(fd);
    return nil;
  }
  KSFileMapper* mapper = ks::asClass<KSFileMapper>(self)->allocWithZone(nullptr)->initWithNativeFileHandle_length_releaseHandle(fd, static_cast<uint32_t>(status.st_size), YES);
  if (!mapper) {
    closeKeepingErrno(fd);
    return nil;
  }
  return mapper->autorelease();
}

id emptyFileMapperWithLength(Class self, SEL, uint32_t length) {
  if (length == 0) return nil;
  KSFileMapper* mapper = ks::asClass<KSFileMapper>(self)->allocWithZone(nullptr)->initWithNativeFileHandle_length_releaseHandle(-1, length, NO);
  return mapper ? mapper->autorelease() : nil;
}

// ---- Instances.

id initWithNativeFileHandle(KSFileMapper* self, SEL, int handle, uint32_t length, BOOL releaseHandle) {
  self->_mapHandle = self->_fileHandle = -1;
  int fd;
  if (handle == -1) {
    fd = memfd_create("KSFileMapper", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, length) != 0) {
      closeKeepingErrno(fd);
      fd = -1;
    }
  } else {
    // Read access is all a file's views ever need: they are private.
    fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
    self->_fileHandle = fd;
  }
  if (fd < 0) {
    self->_fileHandle = -1;
    self->dealloc();
    return nil;
  }
  self->_mapHandle = fd;
  self->_length = length;
  if (handle != -1 && releaseHandle) close(handle);
  return self;
}

id init(KSFileMapper* self, SEL) {
  self->_mapHandle = self->_fileHandle = -1;
  self->dealloc();
  return nil;
}

void dealloc(KSFileMapper* self, SEL _cmd) {
  // For a file both fields name the one descriptor the mapper owns.
  if (self->_mapHandle >= 0) close(self->_mapHandle);
  if (self->_fileHandle >= 0 && self->_fileHandle != self->_mapHandle) close(self->_fileHandle);
  ks::sendSuper<void>(&KSFileMapper::_obrt_class, self, _cmd);
}

uint32_t length(KSFileMapper* self, SEL) { return self->_length; }

void* newReadOnlyMapping(KSFileMapper* self, SEL, uint32_t length) {
  return mapView(self, length, PROT_READ, MAP_PRIVATE);
}

void* newReadWriteMapping(KSFileMapper* self, SEL, uint32_t length) {
  // A file is never written through a view.
  return mapView(self, length, PROT_READ | PROT_WRITE, self->_fileHandle < 0 ? MAP_SHARED : MAP_PRIVATE);
}

void* newCopyOnWriteMapping(KSFileMapper* self, SEL, uint32_t length) {
  return mapView(self, length, PROT_READ | PROT_WRITE, MAP_PRIVATE);
}

BOOL copyMapping(KSFileMapper* self, SEL, void* address, uint32_t length) {
  if (!address) return NO;
  // The replacing view reads the same pages of the mapper's descriptor;
  // from now on writes through it stay private to it.
  return mapView(self, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, address) == address;
}

void removeMapping(KSFileMapper*, SEL, void* address, uint32_t length) {
  if (address && length) munmap(address, length);
}

}  // namespace

KS_CLASS_DEFINITION(KSFileMapper, KSObject);
KS_REGISTER_CLASS(KSFileMapper,
                  {
                      ks::method<initWithNativeFileHandle>("initWithNativeFileHandle:length:releaseHandle:"),
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<length>("length"),
                      ks::method<newReadOnlyMapping>("newReadOnlyMappingOfLength:"),
                      ks::method<newReadWriteMapping>("newReadWriteMappingOfLength:"),
                      ks::method<newCopyOnWriteMapping>("newCopyOnWriteMappingOfLength:"),
                      ks::method<copyMapping>("copyMapping:length:"),
                      ks::method<removeMapping>("removeMapping:length:"),
                  },
                  {
                      ks::method<fileMapperForPath>("fileMapperForPath:"),
                      ks::method<emptyFileMapperWithLength>("emptyFileMapperWithLength:"),
                  },
                  {ks::ivar<&KSFileMapper::_mapHandle>("_mapHandle"), ks::ivar<&KSFileMapper::_length>("_length"),
                   ks::ivar<&KSFileMapper::_fileHandle>("_fileHandle")});
