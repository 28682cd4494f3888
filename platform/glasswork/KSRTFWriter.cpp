// The RTF writer. The font table always lists the three DejaVu families
// (\f0 Sans, \f1 Sans Mono, \f2 Serif); the colour table lists each colour
// the text uses once, after the automatic colour 0. Each run states every
// property, so a reader needs no memory of the run before.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSFontManager.h"
#include "platform/glasswork/KSRTF.h"

namespace gw {

namespace {

int familyIndex(KSFont* font) {
  std::string family = font->familyName()->UTF8String();
  return family == "DejaVu Sans Mono" ? 1 : family == "DejaVu Serif" ? 2 : 0;
}

int channel(float v) { return static_cast<int>(std::lround(v * 255)); }

struct ColourTable {
  std::vector<KSColor*> colours;
  int indexOf(KSColor* c) {
    for (size_t i = 0; i < colours.size(); i++)
      if (colours[i]->isEqual(c)) return static_cast<int>(i) + 1;
    colours.push_back(c);
    return static_cast<int>(colours.size());
  }
};

// pictured: the run carries a picture, so its U+FFFC stand for it (and
// are left out here); elsewhere U+FFFC is a character like any other.
void appendText(std::string& out, KSString* s, bool pictured) {
  for (uint32_t i = 0, n = s->length(); i < n; i++) {
    unichar c = s->characterAtIndex(i);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\par\n";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c == 0xfffc && pictured) {
      // An attachment: only RTFD keeps it, through its own group.
    } else if (c >= 0x20 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xa0 && c <= 0xff) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\'%02x", c);
      out += hex;
    } else {
      char u[16];
      snprintf(u, sizeof u, "\\u%d?", static_cast<int>(static_cast<int16_t>(c)));
      out += u;
    }
  }
}

}  // namespace

// RTF of range; attachmentName, when given, names each attachment in turn
// for RTFD (nullptr: attachments are dropped).
std::string rtfText(KSAttributedString* text, KSRange range, const std::vector<std::string>* attachmentNames) {
  KSFontManager* fm = KSFontManager::class_()->sharedFontManager();
  ColourTable colours;
  std::string body;
  size_t attachment = 0;
  uint32_t end = range.location + range.length;
  for (uint32_t at = range.location; at < end;) {
    KSRange run;
    KSDictionary* a = text->attributesAtIndex_longestEffectiveRange_inRange(at, &run, KSMakeRange(at, end - at));
    if (run.length == 0) break;
    KSFont* font = ks::asIfInstance<KSFont>(a->objectForKey(ks::str<"KSFont">()));
    if (!font) font = KSFont::class_()->userFontOfSize(12);
    unsigned traits = fm->traitsOfFont(font);
    KSColor* colour = ks::asIfInstance<KSColor>(a->objectForKey(ks::str<"KSColor">()));
    KSNumber* underline = ks::asIfInstance<KSNumber>(a->objectForKey(ks::str<"KSUnderline">()));
    char props[128];
    snprintf(props, sizeof props, "\\f%d\\fs%d%s%s%s\\cf%d ", familyIndex(font),
             static_cast<int>(std::lround(font->pointSize() * 2)), traits & 2 ? "\\b" : "\\b0",
             traits & 1 ? "\\i" : "\\i0", underline && underline->intValue() ? "\\ul" : "\\ulnone",
             colour ? colours.indexOf(colour) : 0);
    body += props;
    KSString* piece = text->string()->substringWithRange(KSMakeRange(at, run.location + run.length - at));
    bool pictured = a->objectForKey(ks::str<"KSAttachment">()) != nil;
    if (attachmentNames && pictured) {
      // Each attachment character becomes its group; the rest is text.
      for (uint32_t i = 0, n = piece->length(); i < n; i++) {
        unichar c = piece->characterAtIndex(i);
        if (c == 0xfffc && attachment < attachmentNames->size()) {
          body += "{\\*\\gwattachment " + (*attachmentNames)[attachment++] + "}";
        } else {
          appendText(body, KSString::class_()->stringWithCharacters_length(&c, 1), false);
        }
      }
    } else {
      appendText(body, piece, pictured);
    }
    at = run.location + run.length;
  }
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}{\\f1\\fmodern DejaVu Sans "
      "Mono;}{\\f2\\froman DejaVu Serif;}}\n{\\colortbl;";
  for (KSColor* c : colours.colours) {
    char entry[64];
    snprintf(entry, sizeof entry, "\\red%d\\green%d\\blue%d;", channel(c->_red), channel(c->_green), channel(c->_blue));
    out += entry;
  }
  out += "}\n" + body + "}";
  return out;
}

KSData* writeRTF(KSAttributedString* text, KSRange range) {
  std::string out = rtfText(text, range, nullptr);
  return KSData::class_()->dataWithBytes_length(out.data(), static_cast<uint32_t>(out.size()));
}

}  // namespace gw
