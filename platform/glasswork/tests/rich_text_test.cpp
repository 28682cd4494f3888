// RTF and RTFD: attributed strings written and read back equal (bold,
// italic, colours, sizes, tabs, paragraphs, accents, a character outside
// the 16-bit range), a sample written by hand as other writers do, a
// picture through RTFD, and bad data refused with a clear exception.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSRTF.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

namespace {

using gwtest::KitTest;

class RichText : public KitTest {};

using gwtest::utf8;
KSString* u8(const char* s) { return KSString::class_()->stringWithUTF8String(s); }
KSData* bytes(const std::string& s) { return KSData::class_()->dataWithBytes_length(s.data(), static_cast<uint32_t>(s.size())); }
std::string asText(KSData* d) { return std::string(static_cast<const char*>(d->bytes()), d->length()); }

struct StyledRun {
  const char* text;
  const char* font;
  float size;
  KSColor* colour;  // nil: none
  bool underline;
};

KSAttributedString* build(const std::vector<StyledRun>& runs) {
  KSMutableAttributedString* s = KSMutableAttributedString::class_()->alloc()->init()->autorelease();
  for (const StyledRun& r : runs) {
    KSMutableDictionary* a = KSMutableDictionary::class_()->dictionary();
    a->setObject_forKey(KSFont::class_()->fontWithName_size(u8(r.font), r.size), ks::str<"KSFont">());
    if (r.colour) a->setObject_forKey(r.colour, ks::str<"KSColor">());
    if (r.underline) a->setObject_forKey(KSNumber::class_()->numberWithInt(1), ks::str<"KSUnderline">());
    s->appendAttributedString(KSAttributedString::class_()->alloc()->initWithString_attributes(u8(r.text), a)->autorelease());
  }
  return s;
}

KSColor* rgb(int r, int g, int b) {
  return KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(r / 255.0f, g / 255.0f, b / 255.0f, 1);
}

TEST_F(RichText, RTFRoundTripsGiveEqualAttributedStrings) {
  struct Case {
    const char* name;
    std::vector<StyledRun> runs;
  } cases[] = {
      {"plain", {{"plain text", "DejaVu Sans", 12, nil, false}}},
      {"bold and italic faces of each family",
       {{"bold ", "DejaVuSans-Bold", 12, nil, false},
        {"italic ", "DejaVuSerif-Italic", 12, nil, false},
        {"both ", "DejaVuSansMono-BoldOblique", 12, nil, false},
        {"serif", "DejaVu Serif", 12, nil, false}}},
      {"colours, and the same colour twice",
       {{"red ", "DejaVu Sans", 12, rgb(255, 0, 0), false},
        {"grey ", "DejaVu Sans", 12, rgb(51, 51, 51), false},
        {"red again", "DejaVu Sans", 12, rgb(255, 0, 0), false}}},
      {"sizes, halves too",
       {{"small ", "DejaVu Sans", 9, nil, false}, {"half ", "DejaVu Sans", 10.5f, nil, false},
        {"large", "DejaVu Sans", 36, nil, false}}},
      {"underline", {{"under", "DejaVu Sans", 12, nil, true}, {" not", "DejaVu Sans", 12, nil, false}}},
      {"tabs and paragraphs", {{"a\tb\n\nc\td\n", "DejaVu Sans", 12, nil, false}}},
      {"accents and other letters", {{"Café, Übermut, naïve, “quoted” – €, Ωμέγα, 日本", "DejaVu Sans", 12, nil, false}}},
      {"outside the 16-bit range", {{"smile \xF0\x9F\x98\x80 and \xF0\x9D\x84\x9E", "DejaVu Sans", 12, nil, false}}},
      {"the characters RTF escapes", {{"{braces} and \\backslash\\", "DejaVu Sans", 12, nil, false}}},
      {"a space and digits after a run's properties", {{" 42", "DejaVu Sans", 14, nil, false}}},
      {"an attachment character without a picture", {{"a \xEF\xBF\xBC b", "DejaVu Sans", 12, nil, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSAttributedString* source = build(c.runs);
    KSData* rtf = gw::writeRTF(source, KSMakeRange(0, source->length()));
    std::string written = asText(rtf);
    EXPECT_EQ(written.rfind("{\\rtf1", 0), 0u);
    for (unsigned char ch : written) EXPECT_LT(ch, 0x80) << "RTF is 7-bit text";
    KSAttributedString* read = gw::readRTF(rtf);
    EXPECT_TRUE(read->isEqualToAttributedString(source)) << written;
    EXPECT_EQ(utf8(read->string()), utf8(source->string()));
  }
  // A part of the text.
  KSAttributedString* source = build({{"abc", "DejaVuSans-Bold", 12, nil, false}, {"def", "DejaVu Sans", 12, nil, false}});
  KSAttributedString* part = gw::readRTF(gw::writeRTF(source, KSMakeRange(2, 2)));
  EXPECT_TRUE(part->isEqualToAttributedString(source->attributedSubstringFromRange(KSMakeRange(2, 2))));
}

TEST_F(RichText, RTFWrittenByHandInTheUsualFormReadsAsExpected) {
  std::string sample =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
      "{\\f1\\fswiss\\fprq2\\fcharset0 Helvetica;}{\\f2\\fmodern Courier;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
      "{\\*\\generator a writer 1.0;}{\\info{\\title Notes}{\\author someone}}\\viewkind4\\uc1 \r\n"
      "\\pard\\sa200\\sl276\\slmult1\\qc\\f0\\fs24\\lang9 Plain {\\b bold} \\i italic\\i0  and \\cf1 red\\cf0 .\\par\r\n"
      "\\f1\\fs20 Caf\\'e9 \\u8364?\\tab \\cf2\\ul end\\ulnone\\cf0\\par\r\n"
      "{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}{\\*\\unknowndestination skipped {\\b nested}}\\f2 mono\\~x}";
  KSAttributedString* read = gw::readRTF(bytes(sample));
  EXPECT_EQ(utf8(read->string()), "Plain bold italic and red.\nCaf\xC3\xA9 \xE2\x82\xAC\tend\nmono\xC2\xA0x");
  struct Expect {
    const char* word;
    const char* font;
    KSColor* colour;
    bool underline;
  } expected[] = {
      {"Plain", "DejaVuSerif 12", nil, false},
      {"bold", "DejaVuSerif-Bold 12", nil, false},
      {"italic", "DejaVuSerif-Italic 12", nil, false},
      {"red", "DejaVuSerif 12", KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1), false},
      {"Caf", "DejaVuSans 10", nil, false},
      {"end", "DejaVuSans 10", KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 1), true},
      {"mono", "DejaVuSansMono 10", nil, false},
  };
  KSString* all = read->string();
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.word);
    KSRange at = all->rangeOfString(u8(e.word));
    ASSERT_NE(at.length, 0u);
    KSDictionary* a = read->attributesAtIndex_effectiveRange(at.location, nullptr);
    EXPECT_EQ(utf8(ks::as<KSFont>(a->objectForKey(ks::str<"KSFont">()))->fullName()), e.font);
    id colour = a->objectForKey(ks::str<"KSColor">());
    EXPECT_TRUE(e.colour ? colour && ks::rootFace(colour)->isEqual(e.colour) : !colour);
    EXPECT_EQ(a->objectForKey(ks::str<"KSUnderline">()) != nil, e.underline);
  }
}

TEST_F(RichText, RTFDWithAPictureRoundTrips) {
  KSImage* image = KSImage::class_()->alloc()->initWithSize(KSMakeSize(4, 3))->autorelease();
  KSData* png = image->PNGRepresentation();
  KSMutableAttributedString* source = ks::as<KSMutableAttributedString>(
      build({{"see ", "DejaVu Sans", 12, nil, false}, {"\xEF\xBF\xBC", "DejaVu Sans", 12, nil, false},
             {" here", "DejaVuSans-Bold", 12, nil, false}})->mutableCopy()->autorelease());
  source->addAttribute_value_range(ks::str<"KSAttachment">(), png, KSMakeRange(4, 1));
  KSData* rtfd = gw::writeRTFD(source, KSMakeRange(0, source->length()));
  EXPECT_TRUE(gw::isRTFD(rtfd));
  EXPECT_EQ(asText(rtfd).substr(0, 8), std::string("rtfd\0\0\0\0", 8));
  KSAttributedString* read = gw::readRTFD(rtfd);
  EXPECT_TRUE(read->isEqualToAttributedString(source));
  KSData* picture = ks::as<KSData>(read->attribute_atIndex_effectiveRange(ks::str<"KSAttachment">(), 4, nullptr));
  ASSERT_NE(picture, nil);
  EXPECT_EQ(KSImage::class_()->imageWithData(picture)->size().width, 4);
  // Plain RTF leaves the picture out.
  EXPECT_EQ(utf8(gw::readRTF(gw::writeRTF(source, KSMakeRange(0, source->length())))->string()), "see  here");
}

TEST_F(RichText, BadDataIsRefusedWithAClearException) {
  std::string deep = "{\\rtf1 ";
  for (int i = 0; i < 100000; i++) deep += '{';
  std::string rtfd = std::string("rtfd\0\0\0\0", 8);
  auto be = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  KSData* good = gw::writeRTFD(build({{"x", "DejaVu Sans", 12, nil, false}}), KSMakeRange(0, 1));
  std::string goodText = asText(good);
  const std::string selfAttached = "{\\rtf1 \\*\\gwattachment p.png}";
  struct Case {
    const char* name;
    std::string data;
    bool rtfd;
  } cases[] = {
      {"not RTF", "hello", false},
      {"empty", "", false},
      {"a group left open", "{\\rtf1 abc {\\b bold}", false},
      {"a group closed that never opened", "}{\\rtf1 a}", false},
      {"a font size of 10^9 points", "{\\rtf1 \\fs2000000000 big}", false},
      {"100,000 nested groups", deep, false},
      {"a cut Unicode escape", "{\\rtf1 a\\u", false},
      {"a cut Unicode number", "{\\rtf1 a\\u-", false},
      {"a cut hexadecimal escape", "{\\rtf1 a\\'4", false},
      {"a backslash at the end", "{\\rtf1 a\\", false},
      {"not RTFD", "rtfx0000", true},
      {"RTFD cut in its count", rtfd + "\0\0", true},
      {"RTFD with more entries than the data holds", rtfd + be(1000000), true},
      {"RTFD with no entries", rtfd + be(0), true},
      {"an entry's name longer than the data", rtfd + be(1) + be(200) + "TXT.rtf" + be(0), true},
      {"an entry's data longer than the data", rtfd + be(1) + be(7) + "TXT.rtf" + be(0xffffff00u) + "{", true},
      {"no TXT.rtf", rtfd + be(1) + be(5) + "a.png" + be(0), true},
      {"data after the last entry", goodText + "x", true},
      {"an attachment the RTFD does not hold",
       rtfd + be(1) + be(7) + "TXT.rtf" + be(35) + "{\\rtf1 {\\*\\gwattachment picture9.png}}", true},
      {"the document's own group as the attachment",
       rtfd + be(2) + be(7) + "TXT.rtf" + be(uint32_t(selfAttached.size())) + selfAttached + be(5) + "p.png" + be(1) +
           "x",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = gwtest::raisedBy([&] { c.rtfd ? gw::readRTFD(bytes(c.data)) : gw::readRTF(bytes(c.data)); });
    EXPECT_EQ(name, "KSInvalidArgumentException");
  }
  // A document's end stops the reading: what follows is not looked at.
  EXPECT_EQ(utf8(gw::readRTF(bytes("{\\rtf1 a}} trailing {"))->string()), "a");
  // Unknown words and their numbers, huge or negative, are passed over.
  EXPECT_EQ(utf8(gw::readRTF(bytes("{\\rtf1 \\madeup123456789012345 \\other-5 b}"))->string()), "b");
}

}  // namespace
