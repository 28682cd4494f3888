// KSFileMapper maps a file or anonymous memory into the address space.
// Anonymous memory is a memory file (memfd) whose read-write views are
// shared, so every view of one mapper sees the same bytes; a file is only
// ever viewed privately (read-only or copy-on-write), so nothing written
// through a view reaches the file. A mapper keeps its descriptor open for
// its life; its owner removes every view before releasing it. A memory
// file whose last view was its shared view of the whole length may be kept,
// still mapped, for the next empty mapper of that length (KSFileMapper.cpp).
#pragma once

#include "keelson/objects/KSObject.h"

struct KSFileMapper : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // A mapper of the regular file at path, autoreleased; nil when it cannot
    // be opened, is not a regular file, or is 4 GB or more.
    Self* fileMapperForPath(KSString* path) {
      return ks::send<Self*>(this, ks::sel<"fileMapperForPath:">(), path);
    }
    // A mapper of length bytes of zeroed anonymous memory, autoreleased; nil
    // for a length of 0 or when the system refuses.
    Self* emptyFileMapperWithLength(uint32_t length) {
      return ks::send<Self*>(this, ks::sel<"emptyFileMapperWithLength:">(), length);
    }
  };
  KS_CLASS_FACE(KSFileMapper)

  int _mapHandle;    // the descriptor views are made from: the memory file or the file
  uint32_t _length;  // bytes that views may cover
  int _fileHandle;   // the mapper's own descriptor of the file, -1 for anonymous memory
  void* _wholeView;  // anonymous memory's shared read-write view of the whole length, while it is one
  void* _spareView;  // such a view removed (or recycled and not yet handed out), still mapped

  // Adopts a duplicate of handle (-1: new anonymous memory of length bytes);
  // closes handle when releaseHandle is set and all went well. nil on failure.
  KSFileMapper* initWithNativeFileHandle_length_releaseHandle(int handle, uint32_t length, BOOL releaseHandle) {
    return ks::send<KSFileMapper*>(this, ks::sel<"initWithNativeFileHandle:length:releaseHandle:">(), handle,
                                   length, releaseHandle);
  }
  uint32_t length() { return ks::send<uint32_t>(this, ks::sel<"length">()); }
  // A view of the first length bytes; null for 0 or more than the mapper's
  // length, or when the system refuses. Anonymous memory's read-write views
  // are shared; a file's writable view is copy-on-write.
  void* newReadOnlyMappingOfLength(uint32_t length) {
    return ks::send<void*>(this, ks::sel<"newReadOnlyMappingOfLength:">(), length);
  }
  void* newReadWriteMappingOfLength(uint32_t length) {
    return ks::send<void*>(this, ks::sel<"newReadWriteMappingOfLength:">(), length);
  }
  void* newCopyOnWriteMappingOfLength(uint32_t length) {
    return ks::send<void*>(this, ks::sel<"newCopyOnWriteMappingOfLength:">(), length);
  }
  // Replaces the view at address by a copy-on-write view of the same bytes
  // at the same address. NO (the view unchanged) for 0 or more than the
  // mapper's length, or when the system refuses.
  BOOL copyMapping_length(void* address, uint32_t length) {
    return ks::send<BOOL>(this, ks::sel<"copyMapping:length:">(), address, length);
  }
  void removeMapping_length(void* address, uint32_t length) {
    ks::send<void>(this, ks::sel<"removeMapping:length:">(), address, length);
  }
};

namespace ks {
// Unmaps and closes the memory files kept for reuse, for a process about to
// count or limit its descriptors.
void releaseKeptMemoryFiles();
}  // namespace ks
