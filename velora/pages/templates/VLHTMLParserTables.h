// The class-wide state of VLHTMLParser, built once by its +initialize and
// used under TheGlobalLock; shared by the parser's files.
#pragma once

#include <string>
#include <vector>

#include "runtime/obrt_types.h"

struct KSCharacterSet;
struct KSDictionary;
struct KSMutableDictionary;
struct KSString;
struct KSRecursiveLock;
struct VLHTMLParser;

namespace velora::html {

// Names to themselves, so that a marker is the table's own string.
extern KSMutableDictionary* containerTable;
extern KSMutableDictionary* emptyTable;
// Container name to the names whose opening tag ends it.
extern KSDictionary* ruleTable;
extern KSCharacterSet* whiteSpaceSet;
extern KSCharacterSet* letterSet;
extern KSCharacterSet* decimalDigitCharacterSet;
extern KSCharacterSet* terminatorSet;
extern KSRecursiveLock* TheGlobalLock;
extern int debugging;

// What a parser's _closingNames holds, and its release.
using ClosingNames = std::vector<std::u16string>;
void forgetClosingNames(VLHTMLParser* parser);

// The code of the first entity whose name begins name, 0 when none.
unsigned char characterForEscapedString(VLHTMLParser* parser, SEL, KSString* name);

}  // namespace velora::html
