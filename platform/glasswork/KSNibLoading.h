// Loading interface files (KSBundle+NibLoading.cpp): the class methods
// KSBundle answers, and their C++ faces.
//
//   KSDictionary* table = KSDictionary::class_()->dictionaryWithObjectsAndKeys(owner, KSNibOwner);
//   BOOL loaded = gw::loadNibFile(path, table);
//
// A load reads the archive, puts the table's objects in place of the
// placeholders named after their keys, makes windows from their
// templates, puts what every object answering nibInstantiate answers in
// its place (in the top-level objects and at both ends of each connector),
// checks every connector, then establishes them all, sends awakeFromNib
// once to every object of the file (and of the table) that answers it, and
// orders front the windows marked visible at load. Classes are looked up
// among the loaded classes only: a file never loads code. Any failure
// (missing or unreadable file, unknown class, bad archive, placeholder
// with no object, connector that cannot connect) answers NO before any
// connection is made, with a log line naming the file and the cause.
#pragma once

#include <string>

#include "keelson/objects/KSObject.h"

struct KSBundle;
struct KSData;
struct KSDictionary;
struct KSString;

namespace gw {

// loadNibFile:externalNameTable:withZone:; why, when given, receives the
// cause of a failure (the text of the log line after the file's name).
BOOL loadNibFile(KSString* path, KSDictionary* table, KSZone* zone = nullptr, std::string* why = nullptr);

// The same for the bytes of a file, without the log line.
BOOL loadNibData(KSData* data, KSDictionary* table, KSZone* zone = nullptr, std::string* why = nullptr);

// loadNibNamed:owner: the file Name.nib of the bundle of owner's class,
// then of the main bundle, each time in the user's languages' directories
// first; the owner under KSNibOwner.
BOOL loadNibNamed(KSString* name, id owner);

// The path loadNibNamed:owner: would load, or nil.
KSString* pathForNibNamed(KSString* name, id owner);
// Name.nib of bundle: in the directory of the first of the user's
// languages ("KSLanguages") that has it, else unlocalized; nil when none.
KSString* pathForNibInBundle(KSBundle* bundle, KSString* name);

}  // namespace gw
