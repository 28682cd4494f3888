// KSFileManager, the process-wide service for the file system by path, and
// the handler protocol its copy, move and remove consult. The manager holds
// no state: one shared instance, never freed, serves every thread. Trees are
// walked through directory descriptors and entries examined without
// following links, so a link is copied, compared or removed as a link and
// nothing outside the tree named is ever changed.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;
struct KSData;
struct KSDictionary;
struct KSDirectoryEnumerator;

// Option bit of directory listings by extension: compare the extension
// without regard to ASCII letter case.
enum : uint32_t { KSListingIgnoresExtensionCase = 1 };

struct KSFileManager : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* defaultManager() { return ks::send<Self*>(this, ks::sel<"defaultManager">()); }
  };
  KS_CLASS_FACE(KSFileManager)

  // ---- The current directory.
  KSString* currentDirectoryPath() { return ks::send<KSString*>(this, ks::sel<"currentDirectoryPath">()); }
  BOOL changeCurrentDirectoryPath(KSString* path) {
    return ks::send<BOOL>(this, ks::sel<"changeCurrentDirectoryPath:">(), path);
  }

  // ---- Questions (a path that is a link is asked about its target).
  BOOL fileExistsAtPath(KSString* path) { return ks::send<BOOL>(this, ks::sel<"fileExistsAtPath:">(), path); }
  BOOL fileExistsAtPath_isDirectory(KSString* path, BOOL* isDirectory) {
    return ks::send<BOOL>(this, ks::sel<"fileExistsAtPath:isDirectory:">(), path, isDirectory);
  }
  BOOL isReadableFileAtPath(KSString* path) { return ks::send<BOOL>(this, ks::sel<"isReadableFileAtPath:">(), path); }
  BOOL isWritableFileAtPath(KSString* path) { return ks::send<BOOL>(this, ks::sel<"isWritableFileAtPath:">(), path); }
  BOOL isExecutableFileAtPath(KSString* path) {
    return ks::send<BOOL>(this, ks::sel<"isExecutableFileAtPath:">(), path);
  }
  // The parent must be writable; in a sticky parent only the owner of the
  // file or of the parent, or root, may remove it.
  BOOL isDeletableFileAtPath(KSString* path) {
    return ks::send<BOOL>(this, ks::sel<"isDeletableFileAtPath:">(), path);
  }

  // ---- Listings: the names of a directory without "." and "..", in the
  // order the file system gives them; nil when it cannot be read.
  KSArray* directoryContentsAtPath(KSString* path) {
    return ks::send<KSArray*>(this, ks::sel<"directoryContentsAtPath:">(), path);
  }
  // From the web library's category VLExtensions (velora/server): full
  // paths of the entries that are directories, in listing order.
  KSArray* directoriesAtPath(KSString* path) {
    return ks::send<KSArray*>(this, ks::sel<"directoriesAtPath:">(), path);
  }
  // Only names ending in "." and extension (options: KSListingIgnoresExtensionCase),
  // the suffix dropped unless keep is YES.
  KSArray* directoryContentsAtPath_matchingExtension_options_keepExtension(KSString* path, KSString* extension,
                                                                           uint32_t options, BOOL keep) {
    return ks::send<KSArray*>(this, ks::sel<"directoryContentsAtPath:matchingExtension:options:keepExtension:">(),
                              path, extension, options, keep);
  }

  // ---- Making and reading.
  BOOL createDirectoryAtPath_attributes(KSString* path, KSDictionary* attributes) {
    return ks::send<BOOL>(this, ks::sel<"createDirectoryAtPath:attributes:">(), path, attributes);
  }
  // Writes atomically (nil contents: an empty file).
  BOOL createFileAtPath_contents_attributes(KSString* path, KSData* contents, KSDictionary* attributes) {
    return ks::send<BOOL>(this, ks::sel<"createFileAtPath:contents:attributes:">(), path, contents, attributes);
  }
  KSData* contentsAtPath(KSString* path) { return ks::send<KSData*>(this, ks::sel<"contentsAtPath:">(), path); }
  BOOL contentsEqualAtPath_andPath(KSString* path, KSString* other) {
    return ks::send<BOOL>(this, ks::sel<"contentsEqualAtPath:andPath:">(), path, other);
  }

  // ---- Copy, move and remove, consulting handler (any object; see
  // KSFileManagerHandler below).
  BOOL copyPath_toPath_handler(KSString* source, KSString* destination, id handler) {
    return ks::send<BOOL>(this, ks::sel<"copyPath:toPath:handler:">(), source, destination, handler);
  }
  // Never replaces an existing destination.
  BOOL movePath_toPath_handler(KSString* source, KSString* destination, id handler) {
    return ks::send<BOOL>(this, ks::sel<"movePath:toPath:handler:">(), source, destination, handler);
  }
  BOOL removeFileAtPath_handler(KSString* path, id handler) {
    return ks::send<BOOL>(this, ks::sel<"removeFileAtPath:handler:">(), path, handler);
  }

  // ---- Links.
  // A hard link at destination to source.
  BOOL linkPath_toPath_handler(KSString* source, KSString* destination, id handler) {
    return ks::send<BOOL>(this, ks::sel<"linkPath:toPath:handler:">(), source, destination, handler);
  }
  BOOL createSymbolicLinkAtPath_pathContent(KSString* path, KSString* content) {
    return ks::send<BOOL>(this, ks::sel<"createSymbolicLinkAtPath:pathContent:">(), path, content);
  }
  KSString* pathContentOfSymbolicLinkAtPath(KSString* path) {
    return ks::send<KSString*>(this, ks::sel<"pathContentOfSymbolicLinkAtPath:">(), path);
  }
  // Nothing is known about file systems: nil.
  KSDictionary* fileSystemAttributesAtPath(KSString* path) {
    return ks::send<KSDictionary*>(this, ks::sel<"fileSystemAttributesAtPath:">(), path);
  }

  // ---- The file-system form (keelson/files/KSFileSystemRepresentation.h).
  // Raises KSInvalidArgumentException for nil, empty or unconvertible paths.
  const char* fileSystemRepresentationWithPath(KSString* path) {
    return ks::send<const char*>(this, ks::sel<"fileSystemRepresentationWithPath:">(), path);
  }
  // buffer holds maxLength bytes and a terminating zero; NO (buffer
  // emptied) when the form does not fit whole.
  BOOL getFileSystemRepresentation_maxLength_withPath(char* buffer, uint32_t maxLength, KSString* path) {
    return ks::send<BOOL>(this, ks::sel<"getFileSystemRepresentation:maxLength:withPath:">(), buffer, maxLength,
                          path);
  }
  KSString* stringWithFileSystemRepresentation_length(const char* bytes, uint32_t length) {
    return ks::send<KSString*>(this, ks::sel<"stringWithFileSystemRepresentation:length:">(), bytes, length);
  }
  KSArray* _posixPathComponentsWithPath(KSString* path) {
    return ks::send<KSArray*>(this, ks::sel<"_posixPathComponentsWithPath:">(), path);
  }
  // YES when a directory exists at path or could be made there (it is made
  // and removed again to find out).
  BOOL directoryCanBeCreatedAtPath(KSString* path) {
    return ks::send<BOOL>(this, ks::sel<"directoryCanBeCreatedAtPath:">(), path);
  }

  // ---- Attributes and enumeration (KSFileAttributes.h, KSDirectoryEnumerator.h).
  // A KSFileAttributes of the path, of the link itself when traverse is NO.
  KSDictionary* fileAttributesAtPath_traverseLink(KSString* path, BOOL traverse) {
    return ks::send<KSDictionary*>(this, ks::sel<"fileAttributesAtPath:traverseLink:">(), path, traverse);
  }
  // Applies permissions and the modification date; never through a link.
  BOOL changeFileAttributes_atPath(KSDictionary* attributes, KSString* path) {
    return ks::send<BOOL>(this, ks::sel<"changeFileAttributes:atPath:">(), attributes, path);
  }
  KSDirectoryEnumerator* enumeratorAtPath(KSString* path) {
    return ks::send<KSDirectoryEnumerator*>(this, ks::sel<"enumeratorAtPath:">(), path);
  }
  KSArray* subpathsAtPath(KSString* path) { return ks::send<KSArray*>(this, ks::sel<"subpathsAtPath:">(), path); }
};

// The handler protocol, for objects that answer it (each message is sent
// only when the handler responds to it):
//   fileManager:willProcessPath:       before a path is processed;
//   fileManager:shouldProceedAfterError: with the error dictionary ("Path",
//     "ToPath" for a rename, "Error"): YES counts the failed step as done.
namespace ks::files {
void tellWillProcessPath(KSFileManager* manager, id handler, KSString* path);
// Hands the error to the handler; answers what it answers (NO without one).
BOOL proceedAfterError(KSFileManager* manager, id handler, KSString* path, KSString* toPath, const char* error);
}  // namespace ks::files
