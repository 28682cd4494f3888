// VLHTMLParser reads a whole HTML text into a tree of containers by the
// tag rules of the resource "taginfo.plist" and hands every node to four
// tree-building operations a subclass implements; the class itself builds
// nothing. VL35HTMLTemplateParser is that subclass for templates, the
// reader of the framework's release 3.5 (chosen by the application's
// "VLRequiresVLF35TemplateParser"):
//
//   <p>Hello <VELORID NAME=Who>guest</VELORID>!</p>   Who: VLString {...};
//
// Every piece of the page becomes a static element; a VELORID container
// becomes the element its declaration names. Character references are
// decoded as that release did: &#321; gives "A" (the low 8 bits), entity
// names match by prefix (&ltfoo; gives "<").
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRange.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSScanner;
struct KSString;

// What scanToken answers; 0 is the end of the input.
enum : int {
  VLHTMLTextToken = 1,
  VLHTMLElementToken = 2,
  VLHTMLClosingElementToken = 4,
  VLHTMLCommentToken = 8,
  VLHTMLNewerCommentToken = 16,
};

// What typeOfElementsWithMarker: answers.
enum : int {
  VLHTMLUnknownElementType = 0,
  VLHTMLContainerElementType = 1,
  VLHTMLEmptyElementType = 2,
};

struct VLHTMLParser : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The top-level nodes of html, built by a parser of the receiving class.
    KSArray* elementsWithHTMLString(KSString* html) {
      return ks::send<KSArray*>(this, ks::sel<"elementsWithHTMLString:">(), html);
    }
    void setDebugging(BOOL flag) { ks::send<void>(this, ks::sel<"setDebugging:">(), flag); }
  };
  KS_CLASS_FACE(VLHTMLParser)

  KSScanner* _scanner;
  KSRange _textRange;
  KSRange _nameRange;
  KSRange _attrRange;
  int32_t _rewindLocation;
  int32_t _nextToken;
  // The upper-cased names after each "</" of the text, sorted: made by
  // the first unknown tag of a parse, so that each one after it is a
  // look-up and not a search of the whole text.
  void* _closingNames;

  KSArray* parseWithHTMLString(KSString* html) {
    return ks::send<KSArray*>(this, ks::sel<"parseWithHTMLString:">(), html);
  }
  int typeOfElementsWithMarker(KSString* marker) {
    return ks::send<int>(this, ks::sel<"typeOfElementsWithMarker:">(), marker);
  }
  BOOL doElementsWithMarker_terminateElementsWithMarker(KSString* marker, KSString* container) {
    return ks::send<BOOL>(this, ks::sel<"doElementsWithMarker:terminateElementsWithMarker:">(), marker, container);
  }
  unsigned char characterForEscapedString(KSString* name) {
    return ks::send<unsigned char>(this, ks::sel<"characterForEscapedString:">(), name);
  }
  int scanToken() { return ks::send<int>(this, ks::sel<"scanToken">()); }
  void rewind() { ks::send<void>(this, ks::sel<"rewind">()); }
  KSString* _subStringWithRange_unescape(KSRange range, BOOL unescape) {
    return ks::send<KSString*>(this, ks::sel<"_subStringWithRange:unescape:">(), range, unescape);
  }
  KSString* _unescapeString(KSString* text) { return ks::send<KSString*>(this, ks::sel<"_unescapeString:">(), text); }
  BOOL _isUnknownContainer(KSString* marker) {
    return ks::send<BOOL>(this, ks::sel<"_isUnknownContainer:">(), marker);
  }
  int _lineNumberAtLocation(uint32_t location) {
    return ks::send<int>(this, ks::sel<"_lineNumberAtLocation:">(), location);
  }
  KSString* _staticUppercaseName(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"_staticUppercaseName:">(), name);
  }
};

struct VL35HTMLTemplateParser : VLHTMLParser {
  template <class Self>
  struct Meta : VLHTMLParser::Meta<Self> {
    // nil when the text gives no node.
    id templateWithHTMLString_declarations_languages(KSString* html, KSDictionary* declarations,
                                                     KSArray* languages) {
      return ks::send<id>(this, ks::sel<"templateWithHTMLString:declarations:languages:">(), html, declarations,
                          languages);
    }
  };
  KS_CLASS_FACE(VL35HTMLTemplateParser)

  KSDictionary* _declarations;
  KSArray* _languages;

  VL35HTMLTemplateParser* initWithDeclarations_languages(KSDictionary* declarations, KSArray* languages) {
    return ks::send<VL35HTMLTemplateParser*>(this, ks::sel<"initWithDeclarations:languages:">(), declarations,
                                             languages);
  }
};

extern "C" {
// Raises KSInvalidArgumentException: the class of object lacks the
// operation selector names.
void HTMLParserRequireConcreteImplementationException(id object, SEL selector);
}
