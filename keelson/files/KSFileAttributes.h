// KSFileAttributes, the attribute dictionary the file manager hands out: a
// snapshot of the system's status record of a file (64-bit sizes, device
// and file numbers), whose values are made only when asked. The full
// dictionary is built once, on the first operation that needs every entry.
// Also the attribute keys, the file types and KSStatFileType.
#pragma once

#include <sys/stat.h>

#include "keelson/collections/KSDictionary.h"

struct KSMutableDictionary;

extern "C" {
extern KSString* const KSFileSize;
extern KSString* const KSFileModificationDate;
extern KSString* const KSFilePosixPermissions;
extern KSString* const KSFileReferenceCount;
extern KSString* const KSFileSystemNumber;
extern KSString* const KSFileSystemFileNumber;
extern KSString* const KSFileOwnerAccountName;
extern KSString* const KSFileGroupOwnerAccountName;
extern KSString* const KSFileType;
extern KSString* const KSFileDeviceIdentifier;
// Names with no value made by this system.
extern KSString* const KSFileIdentifier;
extern KSString* const KSFileSystemSize;
extern KSString* const KSFileSystemFreeSize;
extern KSString* const KSFileSystemNodes;
extern KSString* const KSFileSystemFreeNodes;

extern KSString* const KSFileTypeUnknown;
extern KSString* const KSFileTypeCharacterSpecial;
extern KSString* const KSFileTypeDirectory;
extern KSString* const KSFileTypeBlockSpecial;
extern KSString* const KSFileTypeRegular;
extern KSString* const KSFileTypeSymbolicLink;
extern KSString* const KSFileTypeSocket;

// The type of a status record's mode (its kind bits shifted right by 13);
// a named pipe is KSFileTypeUnknown.
KSString* KSStatFileType(const struct stat* info);
}

struct KSFileAttributes : KSDictionary {
  template <class Self>
  struct Meta : KSDictionary::Meta<Self> {
    // An autoreleased snapshot of a copy of info (sent as an untyped
    // pointer: the record has no type encoding of its own).
    Self* attributesWithStat(const struct stat* info) {
      return ks::send<Self*>(this, ks::sel<"attributesWithStat:">(), static_cast<const void*>(info));
    }
  };
  KS_CLASS_FACE(KSFileAttributes)

  KSMutableDictionary* dict;  // every entry; nil until first needed
  struct stat statInfo;
};
