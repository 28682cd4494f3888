// The parts of a new and- or or-qualifier, handed to initWithQualifierArray:
// in one array. The combination keeps a copy of the array it is given, and
// copying a mutable array copies each of its objects; a qualifier copies by
// retaining itself, so where every part's class keeps that way the parts go
// in an immutable array, whose copy is the array itself, and the new
// qualifier holds the same parts without a copy made and freed for each.
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;

// parts[0, count) as the array to make a combination of (autoreleased):
// immutable where each part copies by retaining itself, else mutable, so
// the combination copies each part as it would from any caller's array.
KSArray* _OVQualifierPartsArray(const id* parts, uint32_t count);
