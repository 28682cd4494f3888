// Whole files: reading one into memory, writing one (atomically through a
// temporary file in the target's directory), unique temporary names, and
// moving files over existing ones. An atomic write either replaces the
// target completely or leaves it untouched, and never leaves its temporary
// file behind. Paths of any length the system accepts are used whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keelson/os/KSZone.h"

extern "C" {

// Reads the whole regular file at path, to its end when its reported size
// is 0 (files of /proc); nothing else is opened for long enough to block on
// it (a named pipe is refused at once). On YES, *bytes is a new buffer that
// the caller owns: from KSAllocateMemoryPages (release it with
// KSDeallocateMemoryPages and KSRoundUpToMultipleOfPageSize of its
// allocation) when usePages is YES, else from zone (null: the default zone);
// *length is the number of bytes read. An empty file gives a 4-byte buffer and
// length 0. NO, with *bytes null and errno kept, for a missing file, a read
// error, a file of 4 GB or more (EFBIG) or a path that is not a regular file (EACCES).
BOOL _KSReadBytesFromFile(const char* path, void** bytes, uint32_t* length, KSZone* zone, BOOL usePages);

// Creates a new file, exclusively, read-write for its owner only, with a
// unique short name "<prefix up to 4 chars><4 hex digits of the thread
// ID>.<3 hex digits of a counter>" in the directory held in buffer (empty:
// the current directory). buffer (of bufferSize bytes) then holds the full
// name and *descriptor the open descriptor. Answers 0, or -1 with errno set:
// ENAMETOOLONG when the name does not fit, EEXIST when every name is taken.
int _KSmkstemp83(char* buffer, size_t bufferSize, const char* prefix, int* descriptor);

// Moves a file or directory, replacing an existing destination (a directory
// only when it is empty). Answers 0, or -1 with errno set.
int _KSMoveFile(const char* source, const char* destination);
}

// Writes length bytes to the file at path; YES when all of them reached the
// disk. An existing file keeps its permission bits; a new file gets 0666
// less the umask. Not atomic: the file is created or cut to length 0 and
// written in place. Atomic: the bytes go to a temporary file (prefix "data")
// in the target's directory, are flushed to disk, and the temporary file is
// then renamed over the target; on any failure the temporary file is
// removed and the target is left as it was. NO leaves errno of the failing step.
BOOL _KSWriteBytesToFile(const char* path, const void* bytes, uint32_t length, BOOL atomically);
