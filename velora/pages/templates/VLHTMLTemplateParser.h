// VLHTMLTemplateParser, the default reader of HTML templates: it copies
// ordinary HTML through as text and turns comments and the dynamic tags
// into elements.
//
//   <p>Hello <velorid name=Who>guest</velorid>!</p>     Who: VLString {...};
//   <velorid NAME=Clock/>                                (an empty tag)
//
// A dynamic tag's name may be quoted with double quotes (single quotes
// stay part of it) and ends at ">", a double quote, white space or "/";
// a line ending with a carriage return ends it as a line feed does. The
// name's declaration says which dynamic element or component stands
// there. A closing tag without its opening tag is an error, at any depth.
//
// VLTemplateParser is the factory that chooses the readers; the element
// builders below serve this reader and the 3.5-compatible one.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct VLElement;

struct VLHTMLTemplateParser : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // nil when the text gives no element.
    id templateWithHTMLString_declarations_languages(KSString* html, KSDictionary* declarations,
                                                     KSArray* languages) {
      return ks::send<id>(this, ks::sel<"templateWithHTMLString:declarations:languages:">(), html, declarations,
                          languages);
    }
  };
  KS_CLASS_FACE(VLHTMLTemplateParser)

  KSDictionary* _declarations;
  KSArray* _languages;

  VLHTMLTemplateParser* initWithDeclarations_languages(KSDictionary* declarations, KSArray* languages) {
    return ks::send<VLHTMLTemplateParser*>(this, ks::sel<"initWithDeclarations:languages:">(), declarations,
                                           languages);
  }
  KSArray* _parseWithHTMLString(KSString* html) {
    return ks::send<KSArray*>(this, ks::sel<"_parseWithHTMLString:">(), html);
  }
  // Logs the static-form warning while debugging is on.
  void _validateBareString(KSString* text) { ks::send<void>(this, ks::sel<"_validateBareString:">(), text); }
};

struct VLTemplateParser : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Reads the declarations text (nil: none) with the declarations reader
    // the user default "VLDeclarationParserClass" names (chosen once per
    // process) and the HTML with the reader the application asks for;
    // errors are raised as KSGenericException naming the receiving class.
    id templateWithHTMLString_declarationString_languages(KSString* html, KSString* declarations,
                                                          KSArray* languages) {
      return ks::send<id>(this, ks::sel<"templateWithHTMLString:declarationString:languages:">(), html,
                          declarations, languages);
    }
  };
  KS_CLASS_FACE(VLTemplateParser)
};

extern "C" {
// The element for a dynamic tag: a dynamic element or a component
// reference, after the declaration of name; recorded in the element tree
// table.
VLElement* _elementWithDeclarationsDeclarationNameAndChildren(KSDictionary* declarations, KSString* name,
                                                              KSArray* children, KSArray* languages);
VLElement* _elementWithClassDeclarationAndChildren(Class cls, id declaration, KSArray* children);
VLElement* _componentReferenceWithClassNameDeclarationAndChildrenWithLanguages(KSString* name, id declaration,
                                                                              KSArray* children,
                                                                              KSArray* languages);
}
