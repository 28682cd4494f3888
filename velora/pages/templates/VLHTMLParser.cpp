// VLHTMLParser's class-wide tables, its tokenizer and its tree builder.
// The tables come from the resource "taginfo.plist" once per process and
// are used under one recursive lock, so parses on different threads take
// turns; a parser object belongs to one thread.
#include "velora/pages/templates/VLHTMLParser.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSScanner.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"
#include "velora/pages/templates/VLHTMLParserTables.h"

namespace velora::html {

KSMutableDictionary* containerTable = nullptr;
KSMutableDictionary* emptyTable = nullptr;
KSDictionary* ruleTable = nullptr;
KSCharacterSet* whiteSpaceSet = nullptr;
KSCharacterSet* letterSet = nullptr;
KSCharacterSet* decimalDigitCharacterSet = nullptr;
KSCharacterSet* terminatorSet = nullptr;
KSRecursiveLock* TheGlobalLock = nullptr;
int debugging = 0;

}  // namespace velora::html

namespace {

using ks::sel;
using ks::str;
using Parser = VLHTMLParser;
using namespace velora::html;

// Deeper templates would run the thread out of stack, one call a level;
// the bound is the one archives are read with.
constexpr uint32_t kDeepestNesting = 512;

KSMutableDictionary* tableOfNames(KSArray* names) {
  uint32_t count = names ? names->count() : 0;
  KSMutableDictionary* table = KSMutableDictionary::class_()->alloc()->initWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) table->setObject_forKey(names->objectAtIndex(i), names->objectAtIndex(i));
  return table;
}

void initialize(Class cls, SEL) {
  if (cls != Parser::class_()) return;
  KSBundle* bundle = KSBundle::class_()->bundleForClass(cls);
  KSString* path = bundle ? bundle->pathForResource_ofType(str<"taginfo">(), str<"plist">()) : nil;
  if (!path)
    ks::raise(KSInternalInconsistencyException, "%@: Problem locating %@.%@ needed for TAG mapping",
              KSStringFromClass(cls), str<"taginfo">(), str<"plist">());
  KSDictionary* info = KSDictionary::class_()->dictionaryWithContentsOfFile(path);
  if (!info)
    ks::raise(KSInternalInconsistencyException, "%@: Problem reading TAG mapping file <%@>", KSStringFromClass(cls),
              path);
  if (!containerTable) containerTable = tableOfNames(ks::as<KSArray>(info->objectForKey(str<"containers">())));
  if (!emptyTable) emptyTable = tableOfNames(ks::as<KSArray>(info->objectForKey(str<"empties">())));
  if (!ruleTable) ruleTable = KSRetain(ks::as<KSDictionary>(info->objectForKey(str<"rules">())));
  KSCharacterSet::Meta<KSCharacterSet>* sets = KSCharacterSet::class_();
  if (!whiteSpaceSet) whiteSpaceSet = KSRetain(sets->characterSetWithCharactersInString(str<"\n\t\r ">()));
  if (!letterSet) letterSet = KSRetain(sets->alphanumericCharacterSet());
  if (!decimalDigitCharacterSet) decimalDigitCharacterSet = KSRetain(sets->decimalDigitCharacterSet());
  if (!terminatorSet) terminatorSet = KSRetain(sets->characterSetWithCharactersInString(str<"; ">()));
  if (!TheGlobalLock) TheGlobalLock = KSRecursiveLock::class_()->alloc()->init();
}

// ---- The text under the scanner.

struct Text {
  KSScanner* scanner;
  KSString* string;
  uint32_t length;
  explicit Text(Parser* self)
      : scanner(self->_scanner), string(scanner->string()), length(string->length()) {}
  uint32_t at() { return scanner->scanLocation(); }
  void go(uint32_t location) { scanner->setScanLocation(location); }
  unichar c(uint32_t i) { return string->characterAtIndex(i); }
  bool is(uint32_t i, unichar want) { return i < length && c(i) == want; }
  bool startsWith(uint32_t i, const char* word) {
    for (uint32_t k = 0; word[k]; k++)
      if (!is(i + k, static_cast<unsigned char>(word[k]))) return false;
    return true;
  }
  bool in(uint32_t i, KSCharacterSet* set) { return i < length && set->characterIsMember(c(i)); }
  // The end of a run of members of set from i.
  uint32_t over(uint32_t i, KSCharacterSet* set) {
    while (in(i, set)) i++;
    return i;
  }
  // The first position from i holding word; length when none.
  uint32_t find(uint32_t i, const char* word) {
    while (i < length && !startsWith(i, word)) i++;
    return i;
  }
};

// ---- Tag scanning: each form answers with the scanner after the tag, or
// leaves it where it found it.

BOOL scanElementName(Parser* self, SEL, KSRange* name) {
  Text text(self);
  uint32_t start = text.at(), end = text.over(start, letterSet);
  if (end == start || end >= text.length) return NO;
  *name = KSRange{start, end - start};
  text.go(end);
  return YES;
}

BOOL scanAttributeString(Parser* self, SEL, KSRange* attributes) {
  Text text(self);
  uint32_t start = text.at(), close = text.find(start, ">");
  if (close == start || close >= text.length) return NO;
  *attributes = KSRange{start, close - start};
  text.go(close);
  return YES;
}

BOOL scanElement(Parser* self, SEL, KSRange* name, KSRange* attributes) {
  Text text(self);
  uint32_t start = text.at();
  KSRange scannedName;
  if (!ks::send<BOOL>(self, sel<"scanElementName:">(), &scannedName)) return NO;
  text.go(text.over(text.at(), whiteSpaceSet));
  KSRange scannedAttributes{text.at(), 0};
  if (!text.is(text.at(), '>') && !ks::send<BOOL>(self, sel<"scanAttributeString:">(), &scannedAttributes)) {
    text.go(start);
    return NO;
  }
  if (!text.is(text.at(), '>')) {
    text.go(start);
    return NO;
  }
  text.go(text.at() + 1);
  *name = scannedName;
  *attributes = scannedAttributes;
  return YES;
}

BOOL scanClosingElement(Parser* self, SEL, KSRange* name) {
  Text text(self);
  uint32_t start = text.at();
  if (!text.is(start, '/')) return NO;
  text.go(start + 1);
  KSRange scannedName;
  if (!ks::send<BOOL>(self, sel<"scanElementName:">(), &scannedName)) {
    text.go(start);
    return NO;
  }
  uint32_t close = text.find(text.at(), ">");
  if (close >= text.length) {
    text.go(start);
    return NO;
  }
  text.go(close + 1);
  *name = scannedName;
  return YES;
}

BOOL scanCommentString(Parser* self, SEL, KSRange* body) {
  Text text(self);
  uint32_t start = text.at();
  if (!text.startsWith(start, "!--")) return NO;
  uint32_t from = text.over(start + 3, whiteSpaceSet), end = text.find(from, "-->");
  if (end == from || end >= text.length) return NO;
  *body = KSRange{from, end - from};
  text.go(end + 3);
  return YES;
}

BOOL scanComment(Parser* self, SEL, KSRange* body) {
  Text text(self);
  uint32_t start = text.at();
  if (text.startsWith(start, "!>")) {
    *body = KSRange{start + 1, 0};
    text.go(start + 2);
    return YES;
  }
  return ks::send<BOOL>(self, sel<"scanCommentString:">(), body);
}

BOOL scanNewerCommentString(Parser* self, SEL, KSRange* body) {
  Text text(self);
  uint32_t start = text.at();
  if (!text.is(start, '!')) return NO;
  uint32_t close = text.find(start + 1, ">");
  *body = KSRange{start + 1, close - start - 1};
  text.go(close < text.length ? close + 1 : close);
  return YES;
}

BOOL scanNewerComment(Parser* self, SEL, KSRange* body) {
  return ks::send<BOOL>(self, sel<"scanNewerCommentString:">(), body);
}

int scanTag(Parser* self, SEL, KSRange* name, KSRange* attributes) {
  Text text(self);
  uint32_t start = text.at();
  if (!text.is(start, '<')) return 0;
  text.go(start + 1);
  if (ks::send<BOOL>(self, sel<"scanElementIntoNameRange:attributeRange:">(), name, attributes))
    return VLHTMLElementToken;
  if (ks::send<BOOL>(self, sel<"scanClosingElementIntoRange:">(), name)) return VLHTMLClosingElementToken;
  if (ks::send<BOOL>(self, sel<"scanCommentIntoRange:">(), attributes)) return VLHTMLCommentToken;
  if (ks::send<BOOL>(self, sel<"scanNewerCommentIntoRange:">(), attributes)) return VLHTMLNewerCommentToken;
  return 0;
}

// ---- The tokenizer.

// The text from the scanner up to the following "<" or the end.
BOOL scanText(Parser* self, SEL, KSRange* range) {
  Text text(self);
  uint32_t start = text.at(), next = text.find(start, "<");
  *range = KSRange{start, next - start};
  text.go(next);
  return next > start ? YES : NO;
}

int tryTag(Parser* self) {
  KSRange name{0, 0}, attributes{0, 0};
  int kind = ks::send<int>(self, sel<"scanTagIntoNameRange:attributeRange:">(), &name, &attributes);
  if (kind) {
    self->_nameRange = name;
    self->_attrRange = attributes;
  }
  return kind;
}

int scanToken(Parser* self, SEL) {
  if (self->_nextToken) {
    int pending = self->_nextToken;
    self->_nextToken = 0;
    return pending;
  }
  Text text(self);
  uint32_t start = text.at();
  self->_textRange = KSRange{start, 0};
  while (true) {
    uint32_t at = text.at();
    if (at >= text.length) {
      if (at == start) return 0;
      self->_textRange.length = text.length - start;
      return VLHTMLTextToken;
    }
    self->_rewindLocation = -1;
    KSRange scanned;
    ks::send<BOOL>(self, sel<"scanTextIntoRange:">(), &scanned);
    uint32_t next = scanned.location + scanned.length;
    self->_rewindLocation = static_cast<int32_t>(next);
    int kind = next < text.length ? tryTag(self) : 0;
    if (kind) {
      if (next == start) {
        self->_nextToken = 0;
        return kind;
      }
      self->_textRange.length = next - start;
      self->_nextToken = kind;
      return VLHTMLTextToken;
    }
    if (next >= text.length) {
      self->_textRange.length = text.length - start;
      return VLHTMLTextToken;
    }
    // The "<" began no tag: it is text.
    text.go(next + 1);
  }
}

void rewindToTag(Parser* self, SEL) {
  self->_scanner->setScanLocation(static_cast<uint32_t>(self->_rewindLocation));
  self->_rewindLocation = -1;
  self->_nextToken = 0;
}

// ---- The tree.

int lineHere(Parser* self) { return self->_lineNumberAtLocation(self->_scanner->scanLocation()); }

KSString* current(KSMutableArray* stack) {
  uint32_t count = stack->count();
  return count ? ks::as<KSString>(stack->objectAtIndex(count - 1)) : nil;
}

id container(Parser* self, KSMutableArray* stack, KSString* marker, KSString* attributes) {
  if (stack->count() >= kDeepestNesting)
    ks::raise(KSGenericException, "HTML nested more than %u containers deep at line #%d", kDeepestNesting,
              lineHere(self));
  stack->addObject(marker);
  KSArray* children = ks::send<KSArray*>(self, sel<"parseContainerWithMarkerStack:">(), stack);
  return ks::send<id>(self, sel<"nodeElementWithMarker:attributes:children:">(), marker, attributes, children);
}

// Whether the level of top ends here: the answer of a closing tag's walk
// down the stack.
enum class Closing { Dropped, Consumed, Rewound };

Closing closingTag(Parser* self, KSMutableArray* stack, KSString* marker) {
  KSString* top = current(stack);
  for (uint32_t i = stack->count(); i > 0; i--) {
    KSString* open = ks::as<KSString>(stack->objectAtIndex(i - 1));
    if (open->isEqualToString(marker)) {
      if (i == stack->count()) return Closing::Consumed;
      if (debugging)
        ks::log("*** Warning: closing marker %@ terminated container %@ at line #%d", marker, top, lineHere(self));
      return Closing::Rewound;
    }
    // A container without rules ends only at its own closing tag.
    if (!ruleTable || !ruleTable->objectForKey(open)) {
      if (debugging)
        ks::log("*** Warning: closing marker %@ ignored in container %@ at line #%d", marker, top, lineHere(self));
      break;
    }
  }
  return Closing::Dropped;
}

// Adds the nodes of one level to nodes; answers when the level ends.
void parseLevel(Parser* self, KSMutableArray* stack, KSMutableArray* nodes) {
  KSString* top = current(stack);
  while (int kind = self->scanToken()) {
    id node = nil;
    switch (kind) {
      case VLHTMLTextToken:
        node = ks::send<id>(self, sel<"leafElementWithText:">(),
                            self->_subStringWithRange_unescape(self->_textRange, YES));
        break;
      case VLHTMLCommentToken:
        node = ks::send<id>(self, sel<"leafElementWithComment:">(),
                            self->_subStringWithRange_unescape(self->_attrRange, YES));
        break;
      case VLHTMLNewerCommentToken:
        node = ks::send<id>(self, sel<"leafElementWithNewerComment:">(),
                            self->_subStringWithRange_unescape(self->_attrRange, YES));
        break;
      case VLHTMLElementToken: {
        KSString* marker = self->_staticUppercaseName(self->_subStringWithRange_unescape(self->_nameRange, NO));
        int type = self->typeOfElementsWithMarker(marker);
        if (type == VLHTMLUnknownElementType && self->_isUnknownContainer(marker)) {
          node = container(self, stack, marker, self->_subStringWithRange_unescape(self->_attrRange, YES));
        } else if (type == VLHTMLContainerElementType) {
          if (top && self->doElementsWithMarker_terminateElementsWithMarker(marker, top)) {
            self->rewind();
            return;
          }
          if (debugging && top && marker->isEqualToString(top))
            ks::log("*** Warning: a new container <%@> is opened in parent container <%@> at line #%d", marker, top,
                    lineHere(self));
          node = container(self, stack, marker, self->_subStringWithRange_unescape(self->_attrRange, YES));
        } else {
          node = ks::send<id>(self, sel<"leafElementWithMarker:attributes:">(), marker,
                              self->_subStringWithRange_unescape(self->_attrRange, YES));
        }
        break;
      }
      case VLHTMLClosingElementToken: {
        KSString* marker = self->_staticUppercaseName(self->_subStringWithRange_unescape(self->_nameRange, NO));
        Closing how = closingTag(self, stack, marker);
        if (how == Closing::Dropped) continue;
        if (how == Closing::Rewound) self->rewind();
        return;
      }
      default:
        ks::raise(KSGenericException, "Unknown token type %d", kind);
    }
    if (node) nodes->addObject(node);
  }
}

KSArray* parseContainer(Parser* self, SEL, KSMutableArray* stack) {
  KSMutableArray* nodes = KSMutableArray::class_()->array();
  TheGlobalLock->lock();
  KSAutoreleasePool* pool = KSAutoreleasePool::class_()->alloc()->init();
  KS_DURING
    parseLevel(self, stack, nodes);
  KS_HANDLER
    localException->retain();
    pool->release();
    TheGlobalLock->unlock();
    KSAutorelease(localException)->raise();
  KS_ENDHANDLER
  if (stack->count()) stack->removeLastObject();
  pool->release();
  TheGlobalLock->unlock();
  return nodes;
}

KSArray* parseWithHTMLString(Parser* self, SEL, KSString* html) {
  KSMutableArray* stack = KSMutableArray::class_()->alloc()->initWithCapacity(50);
  self->_textRange = self->_nameRange = self->_attrRange = KSRange{0, 0};
  self->_nextToken = 0;
  self->_rewindLocation = -1;
  KSScanner* scanner = KSScanner::class_()->alloc()->initWithString(html);
  scanner->setCharactersToBeSkipped(nil);
  KSRelease(self->_scanner);
  self->_scanner = scanner;
  forgetClosingNames(self);
  KSArray* nodes = nil;
  KS_DURING
    nodes = ks::send<KSArray*>(self, sel<"parseContainerWithMarkerStack:">(), stack);
  KS_HANDLER
    stack->release();
    localException->raise();
  KS_ENDHANDLER
  stack->release();
  return nodes;
}

void dealloc(Parser* self, SEL cmd) {
  KSRelease(self->_scanner);
  forgetClosingNames(self);
  ks::sendSuper<void>(&Parser::_obrt_class, self, cmd);
}

id elementsWithHTMLString(Class cls, SEL, KSString* html) {
  Parser* parser = KSAutorelease(ks::as<Parser>(ks::send<id>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()),
                                                              sel<"init">())));
  return parser->parseWithHTMLString(html);
}

void setDebugging(Class, SEL, BOOL flag) {
  TheGlobalLock->lock();
  debugging = flag ? 1 : 0;
  TheGlobalLock->unlock();
}

// ---- The rules.

int typeOfElements(Parser*, SEL, KSString* marker) {
  if (!marker) ks::raise(KSInvalidArgumentException, "*** nil argument sent to -typeOfElementsWithMarker:");
  ks::HeldLock held(TheGlobalLock);
  if (containerTable->objectForKey(marker)) return VLHTMLContainerElementType;
  if (emptyTable->objectForKey(marker)) return VLHTMLEmptyElementType;
  return VLHTMLUnknownElementType;
}

BOOL doElementsTerminate(Parser*, SEL, KSString* marker, KSString* container) {
  if (!marker || !container)
    ks::raise(KSInvalidArgumentException, "*** nil argument sent to -doElementsWithName:terminateElementsWithMarker:");
  ks::HeldLock held(TheGlobalLock);
  KSArray* ended = ruleTable ? ks::as<KSArray>(ruleTable->objectForKey(container)) : nil;
  return ended && ended->containsObject(marker) ? YES : NO;
}

// ---- What VLHTMLParser itself builds: nothing.

id leafWithMarker(Parser* self, SEL cmd, KSString*, KSString*) {
  HTMLParserRequireConcreteImplementationException(self, cmd);
  return nil;
}
id nodeWithMarker(Parser* self, SEL cmd, KSString*, KSString*, KSArray*) {
  HTMLParserRequireConcreteImplementationException(self, cmd);
  return nil;
}
id leafWithText(Parser* self, SEL cmd, KSString*) {
  HTMLParserRequireConcreteImplementationException(self, cmd);
  return nil;
}

}  // namespace

extern "C" void HTMLParserRequireConcreteImplementationException(id object, SEL selector) {
  ks::raise(KSInvalidArgumentException, "*** %@: require concrete implementation for %s",
            KSStringFromClass(object->isa), sel_getName(selector));
}

KS_CLASS_DEFINITION(VLHTMLParser, KSObject);
KS_REGISTER_CLASS(VLHTMLParser,
                  {ks::method<parseWithHTMLString>("parseWithHTMLString:"), ks::method<dealloc>("dealloc")},
                  {ks::method<initialize>("initialize"),
                   ks::method<elementsWithHTMLString>("elementsWithHTMLString:")});
KS_REGISTER_CATEGORY(VLHTMLParser, HTMLParserDebugging, {}, {ks::method<setDebugging>("setDebugging:")});
KS_REGISTER_CATEGORY(VLHTMLParser, HTMLSyntacticTreeGeneration,
                     {ks::method<leafWithMarker>("leafElementWithMarker:attributes:"),
                      ks::method<nodeWithMarker>("nodeElementWithMarker:attributes:children:"),
                      ks::method<leafWithText>("leafElementWithText:"),
                      ks::method<leafWithText>("leafElementWithComment:"),
                      ks::method<leafWithText>("leafElementWithNewerComment:")},
                     {});
KS_REGISTER_CATEGORY(VLHTMLParser, HTMLParsingRules,
                     {ks::method<typeOfElements>("typeOfElementsWithMarker:"),
                      ks::method<doElementsTerminate>("doElementsWithMarker:terminateElementsWithMarker:"),
                      ks::method<characterForEscapedString>("characterForEscapedString:")},
                     {});
KS_REGISTER_CATEGORY(VLHTMLParser, HTMLParsingPrivate,
                     {ks::method<parseContainer>("parseContainerWithMarkerStack:"),
                      ks::method<scanToken>("scanToken"), ks::method<rewindToTag>("rewind"),
                      ks::method<scanText>("scanTextIntoRange:"),
                      ks::method<scanTag>("scanTagIntoNameRange:attributeRange:"),
                      ks::method<scanNewerComment>("scanNewerCommentIntoRange:"),
                      ks::method<scanComment>("scanCommentIntoRange:"),
                      ks::method<scanClosingElement>("scanClosingElementIntoRange:"),
                      ks::method<scanElement>("scanElementIntoNameRange:attributeRange:"),
                      ks::method<scanAttributeString>("scanAttributeString:"),
                      ks::method<scanElementName>("scanElementName:"),
                      ks::method<scanNewerCommentString>("scanNewerCommentString:"),
                      ks::method<scanCommentString>("scanCommentString:")},
                     {});
