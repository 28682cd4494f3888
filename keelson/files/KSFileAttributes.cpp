// The attribute keys and file types, KSFileAttributes over its status
// record, and the category KSFileAttributes that gives every attribute
// dictionary typed values. A KSFileAttributes never changes after it is
// made; only its full dictionary is filled in, once.
#include "keelson/files/KSFileAttributes.h"

#include <cstring>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRootMethods.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

KS_DEFINE_CONSTANT_STRING(KSFileSize);
KS_DEFINE_CONSTANT_STRING(KSFileModificationDate);
KS_DEFINE_CONSTANT_STRING(KSFilePosixPermissions);
KS_DEFINE_CONSTANT_STRING(KSFileReferenceCount);
KS_DEFINE_CONSTANT_STRING(KSFileSystemNumber);
KS_DEFINE_CONSTANT_STRING(KSFileSystemFileNumber);
KS_DEFINE_CONSTANT_STRING(KSFileOwnerAccountName);
KS_DEFINE_CONSTANT_STRING(KSFileGroupOwnerAccountName);
KS_DEFINE_CONSTANT_STRING(KSFileType);
KS_DEFINE_CONSTANT_STRING(KSFileDeviceIdentifier);
KS_DEFINE_CONSTANT_STRING(KSFileIdentifier);
KS_DEFINE_CONSTANT_STRING(KSFileSystemSize);
KS_DEFINE_CONSTANT_STRING(KSFileSystemFreeSize);
KS_DEFINE_CONSTANT_STRING(KSFileSystemNodes);
KS_DEFINE_CONSTANT_STRING(KSFileSystemFreeNodes);
KS_DEFINE_CONSTANT_STRING(KSFileTypeUnknown);
KS_DEFINE_CONSTANT_STRING(KSFileTypeCharacterSpecial);
KS_DEFINE_CONSTANT_STRING(KSFileTypeDirectory);
KS_DEFINE_CONSTANT_STRING(KSFileTypeBlockSpecial);
KS_DEFINE_CONSTANT_STRING(KSFileTypeRegular);
KS_DEFINE_CONSTANT_STRING(KSFileTypeSymbolicLink);
KS_DEFINE_CONSTANT_STRING(KSFileTypeSocket);

extern "C" KSString* KSStatFileType(const struct stat* info) {
  if (info->st_mode & 0x1000) return KSFileTypeUnknown;
  switch ((info->st_mode >> 13) & 7) {
    case 1: return KSFileTypeCharacterSpecial;
    case 2: return KSFileTypeDirectory;
    case 3: return KSFileTypeBlockSpecial;
    case 4: return KSFileTypeRegular;
    case 5: return KSFileTypeSymbolicLink;
    case 6: return KSFileTypeSocket;
    default: return KSFileTypeUnknown;
  }
}

namespace {

bool isDevice(const struct stat& info) { return S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode); }

KSNumber* number(unsigned long long value) { return KSNumber::class_()->numberWithUnsignedLongLong(value); }

KSDate* modificationDate(const struct stat& info) {
  return KSDate::class_()->dateWithTimeIntervalSince1970(double(info.st_mtim.tv_sec));
}

// ---- KSFileAttributes.

KSFileAttributes* attributesWithStat(Class self, SEL, const void* info) {
  if (!info) return nil;
  auto* attributes = ks::as<KSFileAttributes>(KSAllocateObject(self, 0, nullptr));
  if (!attributes) return nil;
  memcpy(&attributes->statInfo, info, sizeof(struct stat));
  return attributes->autorelease();
}

// The value of one key from the record; nil for keys without one.
id valueFor(const struct stat& info, KSString* key) {
  if (key->isEqualToString(KSFileModificationDate)) return modificationDate(info);
  if (key->isEqualToString(KSFileSize)) return number(static_cast<unsigned long long>(info.st_size));
  if (key->isEqualToString(KSFilePosixPermissions)) return number(info.st_mode & 0xFFF);
  if (key->isEqualToString(KSFileType)) return KSStatFileType(&info);
  if (key->isEqualToString(KSFileReferenceCount)) return number(info.st_nlink);
  if (key->isEqualToString(KSFileSystemNumber)) return number(info.st_dev);
  if (key->isEqualToString(KSFileSystemFileNumber)) return number(info.st_ino);
  if (key->isEqualToString(KSFileDeviceIdentifier) && isDevice(info)) return number(info.st_rdev);
  return nil;
}

KSDictionary* fullDictionary(KSFileAttributes* self) {
  if (KSMutableDictionary* made = __atomic_load_n(&self->dict, __ATOMIC_ACQUIRE)) return made;
  KSMutableDictionary* made = KSMutableDictionary::class_()->alloc()->init();
  for (KSString* key : {KSFileSize, KSFileModificationDate, KSFilePosixPermissions, KSFileReferenceCount,
                        KSFileSystemNumber, KSFileSystemFileNumber, KSFileType, KSFileDeviceIdentifier})
    if (id value = valueFor(self->statInfo, key)) made->setObject_forKey(value, key);
  KSMutableDictionary* expected = nil;
  if (__atomic_compare_exchange_n(&self->dict, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return made;
  made->release();
  return expected;
}

id objectForKey(KSFileAttributes* self, SEL, id key) {
  if (KSMutableDictionary* made = __atomic_load_n(&self->dict, __ATOMIC_ACQUIRE)) return made->objectForKey(key);
  // A key of another class names no attribute (it is not refused).
  if (!key || !ks::rootFace(key)->isKindOfClass(KSString::class_())) return nil;
  return valueFor(self->statInfo, ks::asUnchecked<KSString>(key));  // its class was just checked
}

uint32_t count(KSFileAttributes* self, SEL) { return fullDictionary(self)->count(); }
KSEnumerator* keyEnumerator(KSFileAttributes* self, SEL) { return fullDictionary(self)->keyEnumerator(); }
uint32_t hash(KSFileAttributes* self, SEL) { return fullDictionary(self)->hash(); }

BOOL isEqual(KSFileAttributes* self, SEL, id other) {
  if (!other) return NO;
  if (ks::rootFace(other)->isKindOfClass(KSFileAttributes::class_())) {
    const struct stat& a = self->statInfo;
    const struct stat& b = ks::asUnchecked<KSFileAttributes>(other)->statInfo;  // its class was just checked
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mode == b.st_mode && a.st_size == b.st_size && a.st_nlink == b.st_nlink && a.st_uid == b.st_uid &&
           a.st_gid == b.st_gid;
  }
  return ks::rootFace(other)->isEqual(self);
}

void dealloc(KSFileAttributes* self, SEL) {
  if (self->dict) self->dict->release();
  KSDeallocateObject(self);
}

unsigned long long fileSize(KSFileAttributes* self, SEL) {
  return static_cast<unsigned long long>(self->statInfo.st_size);
}
KSDate* fileModificationDate(KSFileAttributes* self, SEL) { return modificationDate(self->statInfo); }
KSString* fileType(KSFileAttributes* self, SEL) { return KSStatFileType(&self->statInfo); }
uint32_t filePosixPermissions(KSFileAttributes* self, SEL) { return self->statInfo.st_mode & 0xFFF; }
KSString* noAccountName(KSDictionary*, SEL) { return nil; }
uint32_t fileOwnerAccountNumber(KSFileAttributes* self, SEL) { return self->statInfo.st_uid; }
uint32_t fileGroupOwnerAccountNumber(KSFileAttributes* self, SEL) { return self->statInfo.st_gid; }
unsigned long long fileSystemNumber(KSFileAttributes* self, SEL) { return self->statInfo.st_dev; }
unsigned long long fileSystemFileNumber(KSFileAttributes* self, SEL) { return self->statInfo.st_ino; }

// ---- The category on every dictionary.

KSNumber* numberFor(KSDictionary* self, KSString* key) { return ks::as<KSNumber>(self->objectForKey(key)); }

unsigned long long dictionaryFileSize(KSDictionary* self, SEL) {
  return numberFor(self, KSFileSize)->unsignedLongLongValue();
}
KSDate* dictionaryModificationDate(KSDictionary* self, SEL) {
  return ks::as<KSDate>(self->objectForKey(KSFileModificationDate));
}
KSString* dictionaryFileType(KSDictionary* self, SEL) { return ks::as<KSString>(self->objectForKey(KSFileType)); }
KSString* dictionaryOwnerName(KSDictionary* self, SEL) {
  return ks::as<KSString>(self->objectForKey(KSFileOwnerAccountName));
}
KSString* dictionaryGroupName(KSDictionary* self, SEL) {
  return ks::as<KSString>(self->objectForKey(KSFileGroupOwnerAccountName));
}
uint32_t dictionaryPermissions(KSDictionary* self, SEL) {
  return numberFor(self, KSFilePosixPermissions)->unsignedIntValue() & 0xFFF;
}
uint32_t dictionaryNoAccountNumber(KSDictionary*, SEL) { return 0; }
unsigned long long dictionarySystemNumber(KSDictionary* self, SEL) {
  return numberFor(self, KSFileSystemNumber)->unsignedLongLongValue();
}
unsigned long long dictionaryFileNumber(KSDictionary* self, SEL) {
  return numberFor(self, KSFileSystemFileNumber)->unsignedLongLongValue();
}

}  // namespace

KS_CLASS_DEFINITION(KSFileAttributes, KSDictionary);
KS_REGISTER_CLASS(KSFileAttributes,
                  {ks::method<objectForKey>("objectForKey:"), ks::method<count>("count"),
                   ks::method<keyEnumerator>("keyEnumerator"), ks::method<hash>("hash"),
                   ks::method<isEqual>("isEqual:"), ks::method<dealloc>("dealloc"),
                   ks::method<fileSize>("fileSize"), ks::method<fileModificationDate>("fileModificationDate"),
                   ks::method<fileType>("fileType"), ks::method<filePosixPermissions>("filePosixPermissions"),
                   ks::method<noAccountName>("fileOwnerAccountName"),
                   ks::method<fileOwnerAccountNumber>("fileOwnerAccountNumber"),
                   ks::method<noAccountName>("fileGroupOwnerAccountName"),
                   ks::method<fileGroupOwnerAccountNumber>("fileGroupOwnerAccountNumber"),
                   ks::method<fileSystemNumber>("fileSystemNumber"),
                   ks::method<fileSystemFileNumber>("fileSystemFileNumber")},
                  {ks::method<attributesWithStat>("attributesWithStat:")},
                  {ks::ivar<&KSFileAttributes::dict>("dict")});

KS_REGISTER_CATEGORY(KSDictionary, KSFileAttributes,
                     {ks::method<dictionaryFileSize>("fileSize"),
                      ks::method<dictionaryModificationDate>("fileModificationDate"),
                      ks::method<dictionaryFileType>("fileType"),
                      ks::method<dictionaryOwnerName>("fileOwnerAccountName"),
                      ks::method<dictionaryNoAccountNumber>("fileOwnerAccountNumber"),
                      ks::method<dictionaryGroupName>("fileGroupOwnerAccountName"),
                      ks::method<dictionaryNoAccountNumber>("fileGroupOwnerAccountNumber"),
                      ks::method<dictionaryPermissions>("filePosixPermissions"),
                      ks::method<dictionarySystemNumber>("fileSystemNumber"),
                      ks::method<dictionaryFileNumber>("fileSystemFileNumber")});
