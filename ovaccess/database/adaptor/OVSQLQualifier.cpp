// The SQL-text qualifier: its entity, the parsed text and the flag word, the
// refusals of the qualifier operations it cannot serve, and the making of
// its contents from a format. Formatted string arguments never reach the
// contents as text: they stay values (_OVSQLStringArgument) that the
// rendering expression writes, as a literal outside quotes and with the
// quote character doubled inside them, so no argument can end a quoted
// section or add to the statement.
#include "ovaccess/database/adaptor/OVSQLQualifier.h"

#include <vector>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSParser.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"

// A string argument of a format, kept as a value among the parsed parts and
// written by the expression that renders it: as a string literal outside
// quotes, as the text of the quoted section it stands in otherwise.
struct _OVSQLStringArgument : KSObject {
  KS_CLASS_FACE(_OVSQLStringArgument)
  KSString* _string;  // a copy
  unichar _quote;     // the quote of the section it stands in; 0 outside quotes
};

namespace {

using ks::sel;
using ks::str;

// ---- String arguments

KSString* doubled(KSString* string, unichar quote) {
  uint32_t length = string->length();
  std::vector<unichar> in(length), out;
  string->getCharacters(in.data());
  out.reserve(length + 2);
  for (unichar c : in) {
    out.push_back(c);
    if (c == quote) out.push_back(c);
  }
  return KSString::class_()->stringWithCharacters_length(out.data(), static_cast<uint32_t>(out.size()));
}

_OVSQLStringArgument* initWithString(_OVSQLStringArgument* self, SEL, KSString* string) {
  self = ks::sendSuper<_OVSQLStringArgument*>(&_OVSQLStringArgument::_obrt_class, self, sel<"init">());
  if (self) self->_string = string->copy();
  return self;
}

void argumentDealloc(_OVSQLStringArgument* self, SEL) {
  self->_string->release();
  ks::sendSuper<void>(&_OVSQLStringArgument::_obrt_class, self, sel<"dealloc">());
}

// Written by the rendering expression, which knows its database; without
// one, as the base expression writes it.
KSString* argumentValue(_OVSQLStringArgument* self, SEL, id expression) {
  if (expression && ks::rootFace(expression)->respondsToSelector(sel<"sqlStringForString:insideQuote:">()))
    return ks::as<OVSQLExpression>(expression)->sqlStringForString_insideQuote(self->_string, self->_quote);
  if (self->_quote) return doubled(self->_string, self->_quote);
  return OVSQLExpression::class_()->formatStringValue(self->_string);
}

id argumentCopy(_OVSQLStringArgument* self, SEL, KSZone*) { return self->retain(); }
KSString* argumentDescription(_OVSQLStringArgument* self, SEL) { return argumentValue(self, nullptr, nullptr); }

id newArgument(KSString* string, unichar quote) {
  id argument = ks::send<id>(_OVSQLStringArgument::class_()->alloc(), sel<"initWithString:">(), string);
  ks::as<_OVSQLStringArgument>(argument)->_quote = quote;
  return ks::rootFace(argument)->autorelease();
}

// ---- Formats

bool isDirective(unichar c) { return c == '@' || c == 'A' || c == 'd' || c == 'f' || c == 's'; }

// The format and arguments the entity's reader is given: the same text with
// every string argument's "%@" or "%s" as "%@" and the argument made safe
// for where it stands. The scan follows the reader's: a backslash takes the
// next character literally, directives are read inside quotes too.
struct SafeFormat {
  KSMutableString* format = KSMutableString::class_()->string();
  std::vector<KSArg> args;
  bool nulInQuotes = false;
  static constexpr unichar kNul = 0;

  void build(KSString* text, KSArgList in) {
    uint32_t length = text->length();
    std::vector<unichar> chars(length);
    text->getCharacters(chars.data());
    uint32_t next = 0;
    unichar quote = 0;
    for (uint32_t i = 0; i < length;) {
      unichar c = chars[i];
      if (c == '\\' || (c == '%' && i + 1 < length && !isDirective(chars[i + 1]))) {
        append(chars.data() + i, i + 1 < length ? 2 : 1);
        i += 2;
      } else if (c == '%' && i + 1 < length) {
        unichar letter = chars[i + 1];
        i += 2;
        if (next == in.count) {
          append(chars.data() + i - 2, 2);  // adds nothing, as before
          continue;
        }
        directive(letter, ks::argAt(in, next++), quote);
      } else {
        if (quote && c == quote) quote = 0;
        else if (!quote && (c == '\'' || c == '"')) quote = c;
        append(&c, 1);
        ++i;
      }
    }
  }

  void append(const unichar* chars, uint32_t n) {
    format->appendString(KSString::class_()->stringWithCharacters_length(chars, n));
  }

  void directive(unichar letter, ks::ArgReader arg, unichar quote) {
    KSString* string = nullptr;
    if (letter == '@' && arg.isObject() && arg.object() &&
        ks::rootFace(arg.object())->isKindOfClass(KSString::class_()))
      string = ks::as<KSString>(arg.object());
    else if (letter == 's' && arg.code() == '*' && arg.as<const char*>())
      string = KSString::class_()->stringWithUTF8String(arg.as<const char*>());
    if (!string) {
      unichar directive[2] = {'%', letter};
      append(directive, 2);
      args.push_back(arg.arg);
      return;
    }
    format->appendString(str<"%@">());
    // A NUL ends the text for many database clients; outside quotes the
    // expression class refuses it when it writes the literal.
    if (quote && string->rangeOfString(KSString::class_()->stringWithCharacters_length(&kNul, 1)).length)
      nulInQuotes = true;
    args.push_back(ks::makeArg(newArgument(string, quote)));
  }
};

// ---- The qualifier

OVSQLQualifier* initWithEntity(OVSQLQualifier* self, SEL cmd, OVEntity* entity, KSString* format, KSArgList args) {
  self = ks::sendSuper<OVSQLQualifier*>(&OVSQLQualifier::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_entity = entity ? entity->retain() : nullptr;
  if (!format) return self;
  SafeFormat safe;
  id parsed = nullptr;
  // A half-made qualifier goes with the exception that stops it.
  KS_DURING {
    safe.build(format, args);
    if (safe.nulInQuotes)
      ks::raise(KSInvalidArgumentException, "%s: a quoted argument holds a NUL character\n", sel_getName(cmd));
    KSArgList list{safe.args.data(), static_cast<uint32_t>(safe.args.size())};
    parsed = entity->_parseDescription_isFormat_arguments(safe.format, YES, list);
    if (parsed && !ks::rootFace(parsed)->isKindOfClass(OVExpressionArray::class_()))
      ks::raise(KSParseErrorException, "%s: qualifierFormat is not in qualifier form: %@\n", sel_getName(cmd),
                format);
  }
  KS_HANDLER {
    self->release();
    localException->raise();
  }
  KS_ENDHANDLER
  self->_contents = parsed ? ks::as<OVExpressionArray>(parsed)->retain() : nullptr;
  return self;
}

void dealloc(OVSQLQualifier* self, SEL) {
  if (self->_entity) self->_entity->release();
  if (self->_contents) self->_contents->release();
  ks::sendSuper<void>(&OVSQLQualifier::_obrt_class, self, sel<"dealloc">());
}

[[noreturn]] OVQualifier* refuseFormat(Class, SEL cmd, KSString*, KSArgList) {
  ks::raise(KSGenericException,
            "%@: may not be called to create objects of OVSQLQualifier and its subclasses. Use +[OVSQLQualifier "
            "initWithEntity:qualifierFormat:] instead.",
            KSStringFromSelector(cmd));
}

[[noreturn]] OVQualifier* refuseMigration(OVSQLQualifier* self, SEL cmd, OVEntity*, KSString*) {
  ks::raise(KSGenericException, "%@: may not be invoked with objects of clas %@.", KSStringFromSelector(cmd),
            KSStringFromClass(self->isa));
}

BOOL isEmpty(OVSQLQualifier* self, SEL) { return !self->_contents || self->_contents->count() == 0; }

KSString* valueForSQLExpression(OVSQLQualifier* self, SEL, OVSQLExpression* expression) {
  return self->_contents ? self->_contents->valueForSQLExpression(expression) : nullptr;
}

void encodeIntoPropertyList(OVSQLQualifier* self, SEL, KSMutableDictionary* plist) {
  if (KSString* name = self->_entity ? self->_entity->name() : nullptr)
    plist->setObject_forKey(name->copy()->autorelease(), str<"entity">());
  if (self->_contents) plist->setObject_forKey(self->_contents->copy()->autorelease(), str<"contents">());
}

KSString* description(OVSQLQualifier* self, SEL) {
  KSMutableDictionary* plist = KSMutableDictionary::class_()->dictionaryWithCapacity(2);
  self->encodeIntoPropertyList(plist);
  return plist->description();
}

// Always of this class, and without the flags: a copy selects rows and
// leaves DISTINCT to whoever copies it.
OVSQLQualifier* copyWithZone(OVSQLQualifier* self, SEL, KSZone* zone) {
  OVSQLQualifier* copy =
      OVSQLQualifier::class_()->allocWithZone(zone)->initWithEntity_qualifierFormat(self->_entity, nullptr);
  if (self->_contents) copy->_contents = self->_contents->copyWithZone(zone);
  return copy;
}

OVSQLQualifier* copy(OVSQLQualifier* self, SEL) { return self->copyWithZone(nullptr); }

OVQualifier* answerSelf(OVSQLQualifier* self, SEL, id) { return self; }
OVQualifier* withBindings(OVSQLQualifier* self, SEL, KSDictionary*, BOOL) { return self; }
id noComplaint(OVSQLQualifier*, SEL, id) { return nullptr; }

OVExpressionArray* contents(OVSQLQualifier* self, SEL) { return self->_contents; }

void setContents(OVSQLQualifier* self, SEL, OVExpressionArray* contents) {
  if (contents) contents->retain();
  if (self->_contents) self->_contents->autorelease();
  self->_contents = contents;
}

}  // namespace

KS_CLASS_DEFINITION(_OVSQLStringArgument, KSObject);
KS_REGISTER_CLASS(_OVSQLStringArgument, {
                                            ks::method<initWithString>("initWithString:"),
                                            ks::method<argumentDealloc>("dealloc"),
                                            ks::method<argumentValue>("valueForSQLExpression:"),
                                            ks::method<argumentCopy>("copyWithZone:"),
                                            ks::method<argumentDescription>("description"),
                                        });

KS_CLASS_DEFINITION(OVSQLQualifier, OVQualifier);
KS_REGISTER_CLASS(OVSQLQualifier,
                  {
                      ks::method<initWithEntity>("initWithEntity:qualifierFormat:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<isEmpty>("isEmpty"),
                      ks::method<valueForSQLExpression>("valueForSQLExpression:"),
                      ks::method<valueForSQLExpression>("sqlStringForSQLExpression:"),
                      ks::method<encodeIntoPropertyList>("encodeIntoPropertyList:"),
                      ks::method<description>("description"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<copy>("copy"),
                      ks::method<answerSelf>("schemaBasedQualifierWithRootEntity:"),
                      ks::method<noComplaint>("validateKeysWithRootClassDescription:"),
                      ks::method<withBindings>("qualifierWithBindings:requiresAllVariables:"),
                      ks::method<contents>("_contents"),
                      ks::method<setContents>("_setContents:"),
                  },
                  {ks::method<refuseFormat>("qualifierWithQualifierFormat:")});
KS_REGISTER_CATEGORY(OVSQLQualifier, OVModelExtenstions,
                     {ks::method<refuseMigration>("qualifierMigratedFromEntity:relationshipPath:")});
