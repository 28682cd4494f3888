// The text property-list reader: KSPropertyListParser over the one shared
// grammar, its strings-file variant _KSPListParserOldStyle, the test that
// tells whether an object tree is a property list, and the readers of data
// objects and strings files. The shared grammar, once made, never changes.
//
//   id plist = KSString::class_()->stringWithCString("{a = (1, 2); }")->propertyList();
#pragma once

#include "keelson/objects/KSParser.h"

struct KSData;

struct KSPropertyListParser : KSParser {
  KS_CLASS_FACE(KSPropertyListParser)

  KSPropertyListParser* initWithString(KSString* text) {
    return ks::send<KSPropertyListParser*>(this, ks::sel<"initWithString:">(), text);
  }
  id parseArray() { return ks::send<id>(this, ks::sel<"parseArray">()); }
  id parseDictionary() { return ks::send<id>(this, ks::sel<"parseDictionary">()); }
};

// Reads strings files: entries may be lone keys, braces are optional.
struct _KSPListParserOldStyle : KSPropertyListParser {
  KS_CLASS_FACE(_KSPListParserOldStyle)
  KS_INIT_AS_FACE(KSPropertyListParser, initWithString)

  id parseDictionaryBracketLess() { return ks::send<id>(this, ks::sel<"parseDictionaryBracketLess">()); }
  id parseOldOrNewStringsFile() { return ks::send<id>(this, ks::sel<"parseOldOrNewStringsFile">()); }
};

// Kinds answered by _KSIsPList.
enum : uint32_t { KSNotPList = 0, KSPListString = 1, KSPListData = 2, KSPListArray = 3, KSPListDictionary = 4 };

extern "C" {
// The kind of object; with deep set, a collection counts only when all it
// holds (keys too) are property lists.
uint32_t _KSIsPList(id object, BOOL deep);
// The property list held by data in either form, or nil: data whose first
// little-endian word is below 32 is the binary form, anything else text.
id _KSParseObjectFromASCIIPropertyListOrSerialization(KSData* data);
// The dictionary of a strings file (or the binary form's property list),
// autoreleased, or nil; with log set a syntax error is logged first.
id _KSParseStringsFile(KSString* path, BOOL log);
}
