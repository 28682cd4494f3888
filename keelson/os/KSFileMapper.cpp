// KSFileMapper over memfd_create and mmap. A mapper of anonymous memory owns
// a memory file of exactly its length (its _fileHandle is -1); a mapper of a
// file owns a read-only duplicate of the file's descriptor, used for its
// views. Views never reach past the mapper's length, which for a file is
// its size when the mapper was made.
//
// Memory files are recycled. Mapping fresh anonymous memory, faulting each
// page in on first touch and unmapping it again costs far more than using
// the bytes: in a process of several threads every unmapping interrupts the
// other cores to flush their address translations. So a memory mapper
// whose shared read-write view of its whole length is removed keeps that
// view mapped, and on dealloc leaves its memory file and the view to a small
// process-wide store; the next empty mapper of the same length takes them,
// zeroed, and hands the view out as its first read-write view of the whole
// length. A view made copy-on-write is never kept: its writes are not the
// memory file's. The owner's duty to remove every view before the release
// is what makes a kept view the only one left.
#include "keelson/os/KSFileMapper.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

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

// ---- The store of memory files kept for reuse.

// A few, none larger than this, so that what waits costs little memory and
// few descriptors; the oldest makes room for a newer one.
constexpr size_t kKeptFiles = 4;
constexpr uint32_t kMostKeptBytes = 1u << 20;

struct KeptFile {
  int fd;
  void* view;
  uint32_t length;
};

struct KeptFiles {
  std::mutex lock;
  pid_t owner = getpid();
  KeptFile files[kKeptFiles];
  size_t count = 0;

  // The caller holds the lock for these.
  void releaseAll() {
    for (size_t i = 0; i < count; i++) {
      munmap(files[i].view, files[i].length);
      close(files[i].fd);
    }
    count = 0;
  }

  // A forked child shares these pages with its parent: it must not use
  // what the parent kept.
  void forgetParentsFiles() {
    if (owner == getpid()) return;
    releaseAll();
    owner = getpid();
  }

  bool take(uint32_t length, KeptFile* taken) {
    forgetParentsFiles();
    for (size_t i = 0; i < count; i++)
      if (files[i].length == length) {
        *taken = files[i];
        removeAt(i);
        return true;
      }
    return false;
  }

  // Keeps file as the newest. Answers what goes back to the system
  // instead: file itself when it is too large, the oldest kept file when
  // the store was full (so that lengths no longer asked for make room),
  // otherwise nothing (a null view).
  KeptFile keep(const KeptFile& file) {
    if (file.length > kMostKeptBytes) return file;
    forgetParentsFiles();
    KeptFile oldest{-1, nullptr, 0};
    if (count == kKeptFiles) {
      oldest = files[0];
      removeAt(0);
    }
    files[count++] = file;
    return oldest;
  }

  void removeAt(size_t i) {
    for (count--; i < count; i++) files[i] = files[i + 1];
  }
};

KeptFiles& keptFiles() {
  static KeptFiles* store = new KeptFiles;  // used by mappers freed at exit too
  return *store;
}

// The lock of the store also guards every mapper's _wholeView and
// _spareView: the owners of different views of one mapper may live on
// different threads.
std::mutex& viewLock() { return keptFiles().lock; }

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
  KeptFile kept;
  bool found;
  {
    std::lock_guard<std::mutex> held(viewLock());
    found = keptFiles().take(length, &kept);
  }
  if (found) {
    memset(kept.view, 0, length);
    KSFileMapper* mapper = ks::asClass<KSFileMapper>(self)->allocWithZone(nullptr);
    mapper->_mapHandle = kept.fd;
    mapper->_fileHandle = -1;
    mapper->_length = length;
    mapper->_spareView = kept.view;
    return mapper->autorelease();
  }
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
  void* spare;
  KeptFile unkept{-1, nullptr, 0};
  {
    std::lock_guard<std::mutex> held(viewLock());
    spare = self->_spareView;
    self->_spareView = nullptr;
    if (spare) unkept = keptFiles().keep(KeptFile{self->_mapHandle, spare, self->_length});
  }
  if (spare && unkept.view == spare) {
    munmap(spare, self->_length);
  } else if (spare) {
    self->_mapHandle = -1;  // the store's now
    if (unkept.view) {
      munmap(unkept.view, unkept.length);
      close(unkept.fd);
    }
  }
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
  bool whole = self->_fileHandle < 0 && length == self->_length;
  if (whole) {
    // A spare view shows the memory file's bytes as a new view would.
    std::lock_guard<std::mutex> held(viewLock());
    if (self->_spareView && !self->_wholeView) {
      self->_wholeView = self->_spareView;
      self->_spareView = nullptr;
      return self->_wholeView;
    }
  }
  // A file is never written through a view.
  void* view = mapView(self, length, PROT_READ | PROT_WRITE, self->_fileHandle < 0 ? MAP_SHARED : MAP_PRIVATE);
  if (whole && view) {
    std::lock_guard<std::mutex> held(viewLock());
    if (!self->_wholeView) self->_wholeView = view;
  }
  return view;
}

void* newCopyOnWriteMapping(KSFileMapper* self, SEL, uint32_t length) {
  return mapView(self, length, PROT_READ | PROT_WRITE, MAP_PRIVATE);
}

BOOL copyMapping(KSFileMapper* self, SEL, void* address, uint32_t length) {
  if (!address) return NO;
  {
    std::lock_guard<std::mutex> held(viewLock());
    if (address == self->_wholeView) self->_wholeView = nullptr;
  }
  // The replacing view reads the same pages of the mapper's descriptor;
  // from now on writes through it stay private to it.
  return mapView(self, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, address) == address;
}

void removeMapping(KSFileMapper* self, SEL, void* address, uint32_t length) {
  if (!address || !length) return;
  {
    std::lock_guard<std::mutex> held(viewLock());
    if (address == self->_wholeView) {
      self->_wholeView = nullptr;
      if (length == self->_length && !self->_spareView) {
        self->_spareView = address;
        return;
      }
    }
  }
  munmap(address, length);
}

}  // namespace

void ks::releaseKeptMemoryFiles() {
  std::lock_guard<std::mutex> held(viewLock());
  keptFiles().releaseAll();
}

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
                   ks::ivar<&KSFileMapper::_fileHandle>("_fileHandle"),
                   ks::ivar<&KSFileMapper::_wholeView>("_wholeView"),
                   ks::ivar<&KSFileMapper::_spareView>("_spareView")});
