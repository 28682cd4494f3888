// VLHTMLParser's markers, substrings, line numbers and character
// references. References decode as the 3.5 release did, kept here since
// templates written for it rely on them: a number's low 8 bits make one
// Latin-1 character, and an entity name matches the first row of the
// table that is a prefix of it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSScanner.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/pages/templates/VLHTMLParser.h"
#include "velora/pages/templates/VLHTMLParserTables.h"

namespace {

using ks::str;
using Parser = VLHTMLParser;
using namespace velora::html;

struct Escape {
  const char* name;
  unsigned char code;
};

// Searched in this order; 215 and 247 carry "?" as that release's table
// did.
constexpr Escape ampersand_escapes[] = {
    {"lt", 60},      {"LT", 60},      {"gt", 62},      {"GT", 62},      {"amp", 38},     {"AMP", 38},
    {"quot", 34},    {"QUOT", 34},    {"copy", 169},   {"reg", 174},    {"nbsp", 160},   {"Agrave", 192},
    {"Aacute", 193}, {"Acirc", 194},  {"Atilde", 195}, {"Auml", 196},   {"Aring", 197},  {"AElig", 198},
    {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202},  {"Euml", 203},   {"Igrave", 204},
    {"Iacute", 205}, {"Icirc", 206},  {"Iuml", 207},   {"ETH", 208},    {"Ntilde", 209}, {"Ograve", 210},
    {"Oacute", 211}, {"Ocirc", 212},  {"Otilde", 213}, {"Ouml", 214},   {"?", 215},      {"Oslash", 216},
    {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},  {"Uuml", 220},   {"Yacute", 221}, {"THORN", 222},
    {"szlig", 223},  {"agrave", 224}, {"aacute", 225}, {"acirc", 226},  {"atilde", 227}, {"auml", 228},
    {"aring", 229},  {"aelig", 230},  {"ccedil", 231}, {"egrave", 232}, {"eacute", 233}, {"ecirc", 234},
    {"euml", 235},   {"igrave", 236}, {"iacute", 237}, {"icirc", 238},  {"iuml", 239},   {"eth", 240},
    {"ntilde", 241}, {"ograve", 242}, {"oacute", 243}, {"ocirc", 244},  {"otilde", 245}, {"ouml", 246},
    {"?", 247},      {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251},  {"uuml", 252},
    {"yacute", 253}, {"thorn", 254},  {"yuml", 255},
};
static_assert(sizeof(ampersand_escapes) / sizeof(ampersand_escapes[0]) == 75);

KSString* interned(KSString* name) {
  if (id known = containerTable->objectForKey(name)) return ks::as<KSString>(known);
  if (id known = emptyTable->objectForKey(name)) return ks::as<KSString>(known);
  return name;
}

// Upper-cases a to z; tag names that fit stay on the stack.
KSString* staticUppercaseName(Parser*, SEL, KSString* name) {
  ks::HeldLock held(TheGlobalLock);
  if (!name->canBeConvertedToEncoding(KSASCIIStringEncoding)) return interned(name->uppercaseString());
  uint32_t length = name->length();
  char small[64];
  char* bytes = length < sizeof small ? small : new char[length + 1];
  bool changed = false;
  for (uint32_t i = 0; i < length; i++) {
    char c = static_cast<char>(name->characterAtIndex(i));
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
      changed = true;
    }
    bytes[i] = c;
  }
  KSString* upper = changed ? KSString::class_()->stringWithCString_length(bytes, length) : name;
  if (bytes != small) delete[] bytes;
  return interned(upper);
}

int lineNumberAtLocation(Parser* self, SEL, uint32_t location) {
  KSString* text = self->_scanner->string();
  uint32_t end = location < text->length() ? location : text->length();
  int line = 1;
  for (uint32_t i = 0; i < end; i++)
    if (text->characterAtIndex(i) == '\n') line++;
  return line;
}

KSString* subStringWithRange(Parser* self, SEL, KSRange range, BOOL unescape) {
  if (!range.length) return nil;
  KSString* part = self->_scanner->string()->substringWithRange(range);
  if (debugging && part->characterAtIndex(0) == '/')
    ks::log("*** BAD %@ at line:%d", part, self->_lineNumberAtLocation(self->_scanner->scanLocation()));
  if (unescape && part->rangeOfString(str<"&">()).length &&
      (part->rangeOfString(str<";">()).length || part->rangeOfString(str<" ">()).length))
    return self->_unescapeString(part);
  return part;
}

KSString* unescapeString(Parser* self, SEL, KSString* text) {
  if (!text->rangeOfString(str<"&">()).length) return text;
  uint32_t length = text->length();
  KSMutableString* out = KSMutableString::class_()->stringWithCapacity(length);
  auto add = [out](KSString* part) { out->appendString(part); };
  auto piece = [text](uint32_t from, uint32_t to) { return text->substringWithRange(KSRange{from, to - from}); };
  uint32_t i = 0, copied = 0;
  while (i < length) {
    if (text->characterAtIndex(i) != '&') {
      i++;
      continue;
    }
    add(piece(copied, i));
    uint32_t start = ++i;
    bool number = start < length && text->characterAtIndex(start) == '#';
    uint32_t from = number ? start + 1 : start, end = from;
    while (end < length && !terminatorSet->characterIsMember(text->characterAtIndex(end))) end++;
    unichar decoded = 0;
    bool replaced = false;
    if (number) {
      replaced = end > from;
      unsigned value = 0;
      for (uint32_t k = from; k < end && replaced; k++) {
        unichar c = text->characterAtIndex(k);
        replaced = c >= '0' && c <= '9';
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      decoded = static_cast<unichar>(value & 0xFF);
    } else if (end > from) {
      decoded = self->characterForEscapedString(piece(from, end));
      replaced = decoded != 0;
    }
    if (replaced) {
      add(KSString::class_()->stringWithCharacters_length(&decoded, 1));
      if (end < length) end++;  // one blank or one ";"
    } else {
      // "&" and what followed it stay, the terminator too.
      add(piece(start - 1, end));
    }
    i = copied = end;
  }
  add(piece(copied, length));
  return out;
}

std::u16string charactersOf(KSString* text) {
  std::u16string out(text->length(), u'\0');
  for (uint32_t i = 0; i < out.size(); i++) out[i] = text->characterAtIndex(i);
  return out;
}

ClosingNames* closingNamesOf(Parser* self) {
  KSString* text = self->_scanner->string();
  uint32_t length = text->length();
  auto* names = new ClosingNames;
  for (uint32_t i = 0; i + 1 < length; i++) {
    if (text->characterAtIndex(i) != '<' || text->characterAtIndex(i + 1) != '/') continue;
    uint32_t end = i + 2;
    while (end < length && letterSet->characterIsMember(text->characterAtIndex(end))) end++;
    if (end > i + 2)
      names->push_back(charactersOf(self->_staticUppercaseName(text->substringWithRange(KSRange{i + 2, end - i - 2}))));
  }
  std::sort(names->begin(), names->end());
  return names;
}

// Whether "</" and the marker stand anywhere in the text, in any case: a
// marker is all letters and digits, so it begins one of the names.
BOOL isUnknownContainer(Parser* self, SEL, KSString* marker) {
  if (!self->_closingNames) self->_closingNames = closingNamesOf(self);
  const ClosingNames& names = *static_cast<ClosingNames*>(self->_closingNames);
  std::u16string wanted = charactersOf(marker);
  auto at = std::lower_bound(names.begin(), names.end(), wanted);
  return at != names.end() && at->compare(0, wanted.size(), wanted) == 0 ? YES : NO;
}

}  // namespace

namespace velora::html {

void forgetClosingNames(VLHTMLParser* parser) {
  delete static_cast<ClosingNames*>(parser->_closingNames);
  parser->_closingNames = nullptr;
}

unsigned char characterForEscapedString(VLHTMLParser*, SEL, KSString* name) {
  uint32_t length = name->length();
  for (const Escape& row : ampersand_escapes) {
    uint32_t k = 0;
    while (row.name[k] && k < length && name->characterAtIndex(k) == static_cast<unsigned char>(row.name[k])) k++;
    if (!row.name[k]) return row.code;
  }
  return 0;
}

}  // namespace velora::html

KS_REGISTER_CATEGORY(VLHTMLParser, HTMLParserUtilities,
                     {ks::method<lineNumberAtLocation>("_lineNumberAtLocation:"),
                      ks::method<subStringWithRange>("_subStringWithRange:unescape:"),
                      ks::method<unescapeString>("_unescapeString:"),
                      ks::method<isUnknownContainer>("_isUnknownContainer:"),
                      ks::method<staticUppercaseName>("_staticUppercaseName:")},
                     {});
