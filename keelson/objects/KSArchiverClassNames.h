// The process-wide class-name substitutions of the typed-stream coders: one
// table from a class's true name to the name archived, one from an archived
// name to the class name used when reading. Both are made once, safely
// under concurrent first use, and read and changed under a lock; the names
// they hold are unique C strings, valid for the process.
#pragma once

namespace ks::archivenames {

// The substitute written for trueName, or null.
const char* encodedName(const char* trueName);
void setEncodedName(const char* trueName, const char* archivedName);
// The class name used for archivedName, or null. The table starts with the
// built-in substitutions of older archives.
const char* decodedName(const char* archivedName);
void setDecodedName(const char* archivedName, const char* className);

}  // namespace ks::archivenames
