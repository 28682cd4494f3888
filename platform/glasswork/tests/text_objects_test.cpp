// Text objects: a text view in a scroll view typed into by the driver,
// the delegate's messages in order, rich text of ranges read and written
// as RTF and RTFD through the text object, lines laid out to the width
// with the view growing and the caret scrolled into view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSRTF.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTextView.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Notes the text delegate's messages with the text at the time.
struct GWTextListener : KSObject {
  KS_CLASS_FACE(GWTextListener)
};

namespace {

using gw::ViewKey;
using gwtest::hear;
using gwtest::heard;

using gwtest::utf8;
std::string textOf(id n) { return utf8(ks::as<KSText>(ks::as<KSNotification>(n)->object())->string()); }

BOOL textListenerShouldBegin(GWTextListener*, SEL, KSText* t) {
  hear("textShouldBeginEditing " + utf8(t->string()));
  return YES;
}
void textListenerDidBegin(GWTextListener*, SEL, KSNotification* n) { hear("textDidBeginEditing " + textOf(n)); }
void textListenerDidChange(GWTextListener*, SEL, KSNotification* n) { hear("textDidChange " + textOf(n)); }
BOOL shouldEnd(GWTextListener*, SEL, KSText* t) {
  hear("textShouldEndEditing " + utf8(t->string()));
  return YES;
}
void textListenerDidEnd(GWTextListener*, SEL, KSNotification* n) { hear("textDidEndEditing " + textOf(n)); }

}  // namespace

KS_CLASS_DEFINITION(GWTextListener, KSObject);
KS_REGISTER_CLASS(GWTextListener, {
                                      ks::method<textListenerShouldBegin>("textShouldBeginEditing:"),
                                      ks::method<textListenerDidBegin>("textDidBeginEditing:"),
                                      ks::method<textListenerDidChange>("textDidChange:"),
                                      ks::method<shouldEnd>("textShouldEndEditing:"),
                                      ks::method<textListenerDidEnd>("textDidEndEditing:"),
                                  });

namespace {

class TextObjects : public gwtest::KitTest {
 protected:
  KSWindow* w = window("Text", 300, 200);
  KSScrollView* scroll = nullptr;
  KSTextView* text = nullptr;
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
    scroll = ks::as<KSScrollView>(view(KSScrollView::class_(), w->contentView(), KSMakeRect(10, 10, 220, 104), 5));
    scroll->setBorderType(KSBezelBorder);
    scroll->setHasVerticalScroller(YES);
    text = ks::as<KSTextView>(KSTextView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 200, 100))->autorelease());
    scroll->setDocumentView(text);
  }
  KSFont* font(const char* name, float size) {
    return KSFont::class_()->fontWithName_size(KSString::class_()->stringWithUTF8String(name), size);
  }
};

TEST_F(TextObjects, TheDelegateHearsTypingInOrder) {
  GWTextListener* listener = GWTextListener::class_()->alloc()->init()->autorelease();
  text->setDelegate(listener);
  gw::ScriptedDriver driver(application);
  driver.click("Text", {ViewKey::withTag(5), ViewKey::atIndex(0), ViewKey::atIndex(0)}).text("Text", "ab\r");
  gwtest::pump(nullptr, 0.05);
  w->makeFirstResponder(w);
  std::vector<std::string> expected = {
      "textShouldBeginEditing ",   "textDidBeginEditing ",     "textDidChange a",         "textDidChange ab",
      "textDidChange ab\n",        "textShouldEndEditing ab\n", "textDidEndEditing ab\n",
  };
  EXPECT_EQ(heard(), expected);
  EXPECT_EQ(utf8(text->string()), "ab\n") << "return is text in a text view";
  EXPECT_FALSE(text->isFieldEditor());
}

TEST_F(TextObjects, RangesKeepTheirFontsAndColoursThroughRTFAndRTFD) {
  text->setString(KSString::class_()->stringWithUTF8String("Bold, red and plain\tend"));
  text->setFont_range(font("DejaVuSerif-Bold", 16), KSMakeRange(0, 4));
  text->setTextColor_range(KSColor::class_()->redColor(), KSMakeRange(6, 3));
  KSAttributedString* before = text->attributedString();
  EXPECT_EQ(utf8(ks::as<KSFont>(before->attribute_atIndex_effectiveRange(ks::str<"KSFont">(), 2, nullptr))->fullName()),
            "DejaVuSerif-Bold 16");
  // Out through RTF and back in place of the whole text: equal.
  KSData* rtf = text->RTFFromRange(KSMakeRange(0, 1000));
  text->setString(ks::str<"">());
  text->replaceCharactersInRange_withRTF(KSMakeRange(0, 0), rtf);
  EXPECT_TRUE(text->attributedString()->isEqualToAttributedString(before));
  EXPECT_EQ(text->selectedRange().location, before->length());
  // Typing after the red word takes its colour.
  text->setSelectedRange(KSMakeRange(9, 0));
  text->insertText(ks::str<"!">());
  EXPECT_TRUE(ks::rootFace(text->attributedString()->attribute_atIndex_effectiveRange(ks::str<"KSColor">(), 9, nullptr))
                  ->isEqual(KSColor::class_()->redColor()));

  // A picture goes in through RTFD only when the text imports graphics.
  KSImage* image = KSImage::class_()->alloc()->initWithSize(KSMakeSize(2, 2))->autorelease();
  KSMutableAttributedString* picture = KSMutableAttributedString::class_()->alloc()->init()->autorelease();
  KSMutableDictionary* a = KSMutableDictionary::class_()->dictionary();
  a->setObject_forKey(font("DejaVu Sans", 12), ks::str<"KSFont">());
  a->setObject_forKey(image->PNGRepresentation(), ks::str<"KSAttachment">());
  picture->appendAttributedString(
      KSAttributedString::class_()->alloc()->initWithString_attributes(KSString::class_()->stringWithUTF8String("\xEF\xBF\xBC"), a)->autorelease());
  KSData* rtfd = gw::writeRTFD(picture, KSMakeRange(0, 1));
  for (BOOL imports : {NO, YES}) {
    SCOPED_TRACE(imports ? "imports graphics" : "no graphics");
    text->setImportsGraphics(imports);
    text->setString(ks::str<"ab">());
    text->replaceCharactersInRange_withRTFD(KSMakeRange(1, 0), rtfd);
    EXPECT_EQ(text->string()->length(), imports ? 3u : 2u);
    if (imports) {
      KSData* out = text->RTFDFromRange(KSMakeRange(0, 3));
      EXPECT_TRUE(gw::readRTFD(out)->isEqualToAttributedString(text->attributedString()));
    }
  }
  // Plain text takes characters only, in its own font.
  text->setRichText(NO);
  text->setString(ks::str<"x">());
  text->replaceCharactersInRange_withRTF(KSMakeRange(1, 0), rtf);
  KSRange run;
  text->attributedString()->attributesAtIndex_effectiveRange(0, &run);
  EXPECT_EQ(run.length, text->string()->length()) << "one run";
  EXPECT_EQ(gwtest::raisedBy([&] { text->setAlignment(3); }), "KSInvalidArgumentException");
  EXPECT_EQ(gwtest::raisedBy([&] { text->replaceCharactersInRange_withRTF(KSMakeRange(0, 0), rtfd); }),
            "KSInvalidArgumentException");
}

TEST_F(TextObjects, LinesWrapToTheWidthAndTheCaretScrollsIntoView) {
  gw::ScriptedDriver driver(application);
  driver.click("Text", {ViewKey::withTag(5), ViewKey::atIndex(0), ViewKey::atIndex(0)})
      .text("Text", "one two three four five six seven eight nine ten eleven twelve");
  gwtest::pump(nullptr, 0.05);
  float line = font("DejaVu Sans", 12)->defaultLineHeightForFont();
  KSRect first = text->caretRectForIndex(0), last = text->caretRectForIndex(text->string()->length());
  EXPECT_GT(last.origin.y, first.origin.y) << "the words broke into lines within 196 points";
  EXPECT_EQ(text->frame().size.height, 100) << "two or three lines fit the clip";
  for (int i = 0; i < 12; i++) driver.key("Text", "\r");
  driver.text("Text", "bottom");
  gwtest::pump(nullptr, 0.05);
  // Two lines or more of words, twelve line breaks and the last line.
  EXPECT_GE(text->frame().size.height, 15 * line) << "the view grew to its text";
  KSRect caret = text->caretRectForIndex(text->selectedRange().location);
  KSRect visible = text->visibleRect();
  EXPECT_GE(caret.origin.y, visible.origin.y);
  EXPECT_LE(caret.origin.y + caret.size.height, visible.origin.y + visible.size.height) << "the caret is in view";
  // A press puts the caret at the nearest character: the start of the text.
  text->scrollPoint(KSMakePoint(0, 0));
  KSPoint start = KSMakePoint(2, 4);
  driver.click("Text", {ViewKey::withTag(5), ViewKey::atIndex(0), ViewKey::atIndex(0)}, &start);
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(text->selectedRange().location, 0u);
  // Past the end of the last line: the end of the text.
  KSRect end = text->caretRectForIndex(text->string()->length());
  EXPECT_EQ(text->characterIndexForPoint(KSMakePoint(190, end.origin.y + 2)), text->string()->length());
}

}  // namespace
