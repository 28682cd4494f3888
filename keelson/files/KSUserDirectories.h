// Where things are: the user's name and home directory, the directory for
// temporary files, the installation root and the search paths below it
// (docs/files.md lists the search-path table). The user name, full name and
// current home directory are worked out once and kept; the root and the
// paths made from it follow TARVO_ROOT as it stands at each call (without
// it, the tree the library lies in, ks::libraryRootPath).
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSString;
struct KSArray;

typedef uint32_t KSSearchPathDirectory;
enum : KSSearchPathDirectory {
  KSLibraryDirectory = 5,
  KSDeveloperDirectory = 6,
  KSDocumentationDirectory = 8,
};

typedef uint32_t KSSearchPathDomainMask;
enum : KSSearchPathDomainMask {
  KSUserDomainMask = 1,
  KSLocalDomainMask = 2,
  KSNetworkDomainMask = 4,
  KSSystemDomainMask = 8,
  KSAllDomainsMask = 0xFFFF,
};

extern "C" {

// The effective user's account name, else USER, else ""; never nil.
KSString* KSUserName(void);
// The full-name field (up to its first comma) of the effective user's
// account; "" when there is none. Never nil.
KSString* KSFullUserName(void);
// The home directory of user (nil: the current user) as a standardised
// path, or nil. HOME answers for the current user only; any other user's
// comes from the account database. A nil user also refreshes the cache
// KSHomeDirectory answers from.
KSString* KSHomeDirectoryForUser(KSString* user);
// The current user's home directory, worked out once; nil when unknown.
KSString* KSHomeDirectory(void);
// TMPDIR when it names an absolute path, else /tmp, standardised.
KSString* KSTemporaryDirectory(void);
// TARVO_ROOT standardised when it is set and not empty, else the tree the
// library lies in (ks::libraryRootPath), else "/".
KSString* KSCorlissRootDirectory(void);
KSString* KSTarvoRootDirectory(void);
// The directories of a kind in the domains of mask, user domain first; a
// leading "~" is expanded when expandTilde is YES. Unknown kinds give the
// shared empty array.
KSArray* KSSearchPathForDirectoriesInDomains(KSSearchPathDirectory kind, KSSearchPathDomainMask mask,
                                             BOOL expandTilde);
// ~/Applications, <root>/Local/Applications, <root>/Executables.
KSArray* KSStandardApplicationPaths(void);
// ~/Library, <root>/Local/Library, <root> (the installed layout keeps
// Frameworks/ and Executables/ right under the root).
KSArray* KSStandardLibraryPaths(void);
}
