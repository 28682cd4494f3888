// What HashTable's and StreamTable's parts of the category
// KSCoderExtensions1 share: the check of the types an archive gives a
// table, and the letting go of one key or value word by its type.
#pragma once

#include "runtime/HashTable.h"

namespace ks::older {

// Whether a value of type fits the word a bucket holds and the reader can
// read it: a numeric scalar of up to 8 bytes or "!" (a word not written),
// a C string ("*"), a unique string ("%") or an object ("@"). Keys may not
// be "!" (every key would be zero); a StreamTable's values are "!".
bool fitsBucketWord(const char* type, bool isKey);

// Lets go of a word read with type: releases an object, frees a C string
// copy; nothing for the other types.
void disposeWord(const char* type, void* word);

// The function freeObjects gives freeKeys:values: for words of type: a
// release for objects, nothing for the rest.
void (*releaserFor(const char* type))(void*);

}  // namespace ks::older
