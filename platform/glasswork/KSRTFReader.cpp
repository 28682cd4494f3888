// The RTF reader: one pass over the bytes with a stack of group states
// (font, size, bold, italic, underline, colour, Unicode fallback count and
// whether the group's text is kept). A group that is a destination the
// reader does not show (the font and colour tables are read on the side,
// "{\*...}" and the known others are skipped) keeps no text. The stack is
// bounded, every escape is checked against the end of the data, and the
// text is cut into runs of equal attributes as it comes.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSFontManager.h"
#include "platform/glasswork/KSRTF.h"

namespace gw {

// Set by the RTFD reader: the pictures by name, for "\gwattachment".
using Attachments = std::map<std::string, KSData*>;
KSAttributedString* readRTFWith(KSData* data, const Attachments* attachments);

namespace {

// Windows-1252's letters at 0x80...0x9f; the rest of the byte range is Latin-1.
const unichar kCp1252[32] = {0x20ac, 0xfffd, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
                             0x2039, 0x0152, 0xfffd, 0x017d, 0xfffd, 0xfffd, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
                             0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0xfffd, 0x017e, 0x0178};
unichar fromByte(unsigned char b) { return b >= 0x80 && b < 0xa0 ? kCp1252[b - 0x80] : b; }

enum class Destination { text, fontTable, colourTable, skipped, attachment };

struct State {
  int font = 0;
  int halfPoints = 24;
  bool bold = false, italic = false, underline = false;
  int colour = 0;
  int fallback = 1;  // \uc: characters after \u that stand in for it
  Destination destination = Destination::text;
};

struct FontEntry {
  std::string family;
  std::string name;
};

[[noreturn]] void bad(const char* why) { ks::raise(KSInvalidArgumentException, "RTF: %s", why); }

class Reader {
 public:
  Reader(const unsigned char* bytes, size_t size, const Attachments* attachments)
      : p_(bytes), end_(bytes + size), attachments_(attachments) {}

  KSAttributedString* read() {
    static const char kMagic[] = "{\\rtf";
    if (static_cast<size_t>(end_ - p_) < sizeof kMagic - 1 || memcmp(p_, kMagic, sizeof kMagic - 1) != 0)
      bad("the data does not begin with {\\rtf");
    result_ = KSMutableAttributedString::class_()->alloc()->init()->autorelease();
    while (p_ < end_) {
      unsigned char c = *p_++;
      if (c == '{') {
        if (stack_.size() >= static_cast<size_t>(kMaxRTFDepth)) bad("groups nest too deep");
        stack_.push_back(stack_.empty() ? State() : stack_.back());
        if (p_ + 1 < end_ && p_[0] == '\\' && p_[1] == '*') {
          p_ += 2;
          starred_ = true;
        }
      } else if (c == '}') {
        if (stack_.empty()) bad("a group closes that never opened");
        closeGroup();
        if (stack_.empty()) break;  // the document's own group: what follows is not RTF
      } else if (stack_.empty()) {
        bad("text outside the document's group");
      } else if (c == '\\') {
        control();
      } else if (c == '\r' || c == '\n') {
        // Line ends in RTF are layout only.
      } else {
        text(fromByte(c));
      }
    }
    if (!stack_.empty()) bad("the data ends inside a group");
    flush();
    return result_;
  }

 private:
  State& state() { return stack_.back(); }

  void closeGroup() {
    State closing = stack_.back();
    if (closing.destination == Destination::fontTable && !fontName_.empty()) endFontEntry();
    if (closing.destination == Destination::attachment) attach();
    stack_.pop_back();
    if (!stack_.empty() && closing.destination != stack_.back().destination) fieldText_.clear();
  }

  void control() {
    if (p_ >= end_) bad("the data ends in an escape");
    unsigned char c = *p_;
    if (!isalpha(c)) {
      p_++;
      switch (c) {
        case '\\': case '{': case '}': text(c); break;
        case '~': text(0xa0); break;
        case '_': text(0x2011); break;
        case '-': break;  // an optional hyphen
        case '\n': case '\r': text('\n'); break;
        case '*': starred_ = true; break;
        case '\'': {
          if (end_ - p_ < 2 || !isxdigit(p_[0]) || !isxdigit(p_[1])) bad("a cut hexadecimal escape");
          char hex[3] = {static_cast<char>(p_[0]), static_cast<char>(p_[1]), 0};
          p_ += 2;
          text(fromByte(static_cast<unsigned char>(strtol(hex, nullptr, 16))));
          break;
        }
        default: break;  // other symbols mean nothing here
      }
      return;
    }
    std::string word;
    while (p_ < end_ && isalpha(*p_) && word.size() < 32) word += static_cast<char>(*p_++);
    bool hasNumber = false, negative = false;
    long long number = 0;
    if (p_ < end_ && *p_ == '-') {
      negative = true;
      p_++;
    }
    int digits = 0;
    while (p_ < end_ && isdigit(*p_)) {
      if (digits++ < 12) number = number * 10 + (*p_ - '0');
      p_++;
      hasNumber = true;
    }
    if (negative && !hasNumber) bad("a minus sign without a number");
    if (negative) number = -number;
    if (p_ < end_ && *p_ == ' ') p_++;
    word_(word, hasNumber, number);
  }

  void destination(Destination d) {
    state().destination = d;
    fieldText_.clear();
  }

  void word_(const std::string& w, bool hasNumber, long long n) {
    State& s = state();
    bool starred = starred_;
    starred_ = false;
    if (w == "fonttbl") return destination(Destination::fontTable);
    if (w == "colortbl") {
      colours_.clear();
      red_ = green_ = blue_ = 0;
      colourSeen_ = false;
      return destination(Destination::colourTable);
    }
    if (w == "gwattachment" && starred) return destination(Destination::attachment);
    static const char* const kSkipped[] = {"stylesheet", "info", "pict", "header", "footer", "headerl", "headerr",
                                           "footerl", "footerr", "footnote", "object", "field", "fldinst",
                                           "listtable", "listoverridetable", "revtbl", "generator", "themedata",
                                           "colorschememapping", "latentstyles", "datastore", "xmlnstbl"};
    for (const char* k : kSkipped)
      if (w == k) return destination(Destination::skipped);
    if (starred) return destination(Destination::skipped);
    if (s.destination == Destination::fontTable) {
      if (w == "f") {
        if (!fontName_.empty()) endFontEntry();
        fontNumber_ = static_cast<int>(n);
      } else if (w == "froman") {
        fontFamily_ = "DejaVu Serif";
      } else if (w == "fmodern") {
        fontFamily_ = "DejaVu Sans Mono";
      }
      return;
    }
    if (s.destination == Destination::colourTable) {
      int v = static_cast<int>(n < 0 ? 0 : n > 255 ? 255 : n);
      if (w == "red") red_ = v;
      if (w == "green") green_ = v;
      if (w == "blue") blue_ = v;
      colourSeen_ = colourSeen_ || w == "red" || w == "green" || w == "blue";
      return;
    }
    if (s.destination != Destination::text) return;
    long long v = hasNumber ? n : 1;
    if (w == "par" || w == "line") text('\n');
    else if (w == "tab") text('\t');
    else if (w == "b") s.bold = v != 0;
    else if (w == "i") s.italic = v != 0;
    else if (w == "ul") s.underline = v != 0;
    else if (w == "ulnone") s.underline = false;
    else if (w == "plain") s.bold = s.italic = s.underline = false, s.halfPoints = 24, s.font = 0, s.colour = 0;
    else if (w == "f") s.font = static_cast<int>(n);
    else if (w == "cf") s.colour = static_cast<int>(n);
    else if (w == "fs") {
      if (!hasNumber || n < 0 || n > 2 * 16384) bad("a font size outside 0...16384 points");
      s.halfPoints = static_cast<int>(n);
    } else if (w == "uc") {
      s.fallback = static_cast<int>(n < 0 ? 0 : n > 8 ? 8 : n);
    } else if (w == "u") {
      if (!hasNumber) bad("a \\u without its number");
      text(static_cast<unichar>(static_cast<int16_t>(n)));
      skipFallback(s.fallback);
    } else if (w == "emdash") text(0x2014);
    else if (w == "endash") text(0x2013);
    else if (w == "lquote") text(0x2018);
    else if (w == "rquote") text(0x2019);
    else if (w == "ldblquote") text(0x201c);
    else if (w == "rdblquote") text(0x201d);
    else if (w == "bullet") text(0x2022);
    // Any other word is a property the kit does not keep.
  }

  // Skips the characters standing in for a \u: plain bytes, a \'hh or a
  // whole other control counts one; a group or its end stops it.
  void skipFallback(int count) {
    for (int i = 0; i < count && p_ < end_; i++) {
      if (*p_ == '{' || *p_ == '}') return;
      if (*p_ != '\\') {
        p_++;
        continue;
      }
      if (end_ - p_ < 2) bad("the data ends in an escape");
      if (p_[1] == '\'') {
        if (end_ - p_ < 4) bad("a cut hexadecimal escape");
        p_ += 4;
      } else if (isalpha(p_[1])) {
        p_++;
        while (p_ < end_ && (isalnum(*p_) || *p_ == '-')) p_++;
        if (p_ < end_ && *p_ == ' ') p_++;
      } else {
        p_ += 2;
      }
    }
  }

  void endFontEntry() {
    std::string name = fontName_;
    while (!name.empty() && (name.back() == ';' || name.back() == ' ')) name.pop_back();
    std::string family = name == "DejaVu Sans" || name == "DejaVu Sans Mono" || name == "DejaVu Serif" ? name
                         : fontFamily_.empty()                                                           ? "DejaVu Sans"
                                                                                                         : fontFamily_;
    fonts_[fontNumber_] = FontEntry{family, name};
    fontName_.clear();
    fontFamily_.clear();
  }

  void attach() {
    std::string name = fieldText_;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    fieldText_.clear();
    if (!attachments_) return;
    auto found = attachments_->find(name);
    if (found == attachments_->end()) bad("an attachment the RTFD does not hold");
    // The document's own group named as the attachment leaves no enclosing
    // group for its character.
    if (stack_.size() < 2) bad("an attachment outside the document's text");
    pendingAttachment_ = found->second;
    stack_.pop_back();  // the text goes in the enclosing group's attributes
    text(0xfffc);
    stack_.push_back(State());
    pendingAttachment_ = nil;
  }

  void text(unichar c) {
    State& s = state();
    switch (s.destination) {
      case Destination::text: break;
      case Destination::fontTable:
        if (c == ';') endFontEntry();
        else if (fontName_.size() < 256) fontName_ += static_cast<char>(c < 0x80 ? c : '?');
        return;
      case Destination::colourTable:
        if (c == ';') {
          // An entry without components is the automatic colour.
          colours_.push_back(colourSeen_ ? KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(
                                               red_ / 255.0f, green_ / 255.0f, blue_ / 255.0f, 1)
                                         : nullptr);
          red_ = green_ = blue_ = 0;
          colourSeen_ = false;
        }
        return;
      case Destination::attachment:
        if (fieldText_.size() < 256) fieldText_ += static_cast<char>(c < 0x80 ? c : '?');
        return;
      case Destination::skipped: return;
    }
    KSDictionary* a = attributesFor(s);
    if (pendingAttachment_ || a != runAttributes_ || !a) flush();
    runAttributes_ = a;
    run_.push_back(c);
    if (pendingAttachment_) {
      KSMutableDictionary* withPicture = KSMutableDictionary::class_()->dictionaryWithDictionary(a);
      withPicture->setObject_forKey(pendingAttachment_, ks::str<"KSAttachment">());
      runAttributes_ = withPicture;
      flush();
    }
  }

  KSDictionary* attributesFor(const State& s) {
    // The dictionary of the last state is kept while nothing changes.
    if (cached_ && s.font == cachedState_.font && s.halfPoints == cachedState_.halfPoints &&
        s.bold == cachedState_.bold && s.italic == cachedState_.italic && s.underline == cachedState_.underline &&
        s.colour == cachedState_.colour)
      return cached_;
    auto f = fonts_.find(s.font);
    KSString* family = KSString::class_()->stringWithUTF8String(f == fonts_.end() ? "DejaVu Sans" : f->second.family.c_str());
    KSFont* font = KSFontManager::class_()->sharedFontManager()->fontWithFamily_traits_weight_size(
        family, (s.bold ? 2u : 0u) | (s.italic ? 1u : 0u), s.bold ? 9 : 5, s.halfPoints / 2.0f);
    if (!font) font = KSFont::class_()->userFontOfSize(s.halfPoints / 2.0f);
    KSMutableDictionary* a = KSMutableDictionary::class_()->dictionary();
    a->setObject_forKey(font, ks::str<"KSFont">());
    if (s.colour > 0 && static_cast<size_t>(s.colour) < colours_.size() && colours_[static_cast<size_t>(s.colour)])
      a->setObject_forKey(colours_[static_cast<size_t>(s.colour)], ks::str<"KSColor">());
    if (s.underline) a->setObject_forKey(KSNumber::class_()->numberWithInt(1), ks::str<"KSUnderline">());
    cached_ = a;
    cachedState_ = s;
    return a;
  }

  void flush() {
    if (run_.empty()) return;
    KSString* s = KSString::class_()->stringWithCharacters_length(run_.data(), static_cast<uint32_t>(run_.size()));
    KSAttributedString* piece =
        KSAttributedString::class_()->alloc()->initWithString_attributes(s, runAttributes_)->autorelease();
    result_->appendAttributedString(piece);
    run_.clear();
  }

  const unsigned char* p_;
  const unsigned char* end_;
  const Attachments* attachments_;
  std::vector<State> stack_;
  bool starred_ = false;
  std::map<int, FontEntry> fonts_;
  int fontNumber_ = 0;
  std::string fontName_, fontFamily_, fieldText_;
  std::vector<KSColor*> colours_{nullptr};
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colourSeen_ = false;
  KSMutableAttributedString* result_ = nullptr;
  std::vector<unichar> run_;
  KSDictionary* runAttributes_ = nullptr;
  KSDictionary* cached_ = nullptr;
  State cachedState_;
  KSData* pendingAttachment_ = nullptr;
};

}  // namespace

KSAttributedString* readRTFWith(KSData* data, const Attachments* attachments) {
  if (!data) bad("nil data");
  Reader reader(static_cast<const unsigned char*>(data->bytes()), data->length(), attachments);
  return reader.read();
}

KSAttributedString* readRTF(KSData* data) { return readRTFWith(data, nullptr); }

}  // namespace gw
