// Editing through the window's field editor: text typed by the driver, the
// delegate's questions in order, the formatter's read-back and its
// refusals, validation that keeps editing, tab to the next key view,
// endEditingFor: from outside, the delegate's own field editor, and copy,
// cut and paste through the general pasteboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSNotification.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSPasteboard.h"
#include "platform/glasswork/KSText.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// Notes each question and notice of a text-bearing control and answers as
// its fields say.
struct GWEditDelegate : KSObject {
  KS_CLASS_FACE(GWEditDelegate)
  BOOL refusesBegin;
  BOOL acceptsUnformatted;
  BOOL refusesValue;
  KSText* ownEditor;  // answered by windowWillReturnFieldEditor:toObject: when set
};

namespace {

using gw::ViewKey;
using gwtest::hear;
using gwtest::heard;
using gwtest::KitTest;

using gwtest::utf8;
using gwtest::describe;
std::string tagOf(id control) { return std::to_string(ks::as<KSView>(control)->tag()); }

BOOL shouldBegin(GWEditDelegate* self, SEL, KSControl* c, KSText*) {
  hear(tagOf(c) + " textShouldBeginEditing");
  return !self->refusesBegin;
}
void didBegin(GWEditDelegate*, SEL, KSNotification* n) { hear(tagOf(n->object()) + " didBegin"); }
void didChange(GWEditDelegate*, SEL, KSNotification* n) {
  KSText* editor = ks::as<KSText>(n->userInfo()->objectForKey(ks::str<"KSFieldEditor">()));
  hear(tagOf(n->object()) + " didChange " + utf8(editor->string()));
}
BOOL failed(GWEditDelegate* self, SEL, KSControl* c, KSString* text, KSString* error) {
  hear(tagOf(c) + " didFailToFormatString " + utf8(text) + " (" + utf8(error) + ")");
  return self->acceptsUnformatted;
}
BOOL isValid(GWEditDelegate* self, SEL, KSControl* c, id value) {
  hear(tagOf(c) + " isValidObject " + describe(value));
  return !self->refusesValue;
}
void didEnd(GWEditDelegate*, SEL, KSNotification* n) {
  hear(tagOf(n->object()) + " didEnd " + describe(n->userInfo()->objectForKey(ks::str<"KSTextMovement">())));
}
id fieldEditorFor(GWEditDelegate* self, SEL, KSWindow*, id) { return self->ownEditor; }

}  // namespace

KS_CLASS_DEFINITION(GWEditDelegate, KSObject);
KS_REGISTER_CLASS(GWEditDelegate, {
                                      ks::method<shouldBegin>("control:textShouldBeginEditing:"),
                                      ks::method<didBegin>("controlTextDidBeginEditing:"),
                                      ks::method<didChange>("controlTextDidChange:"),
                                      ks::method<failed>("control:didFailToFormatString:errorDescription:"),
                                      ks::method<isValid>("control:isValidObject:"),
                                      ks::method<didEnd>("controlTextDidEndEditing:"),
                                      ks::method<fieldEditorFor>("windowWillReturnFieldEditor:toObject:"),
                                  });

namespace {

class Editing : public KitTest {
 protected:
  KSWindow* w = window("Editing", 300, 120);
  KSTextField* first = nullptr;
  KSTextField* second = nullptr;
  GWEditDelegate* delegate = GWEditDelegate::class_()->alloc()->init()->autorelease();
  GWClickTarget* target = gwtest::actionTarget("target");
  void SetUp() override {
    KitTest::SetUp();
    w->makeKeyAndOrderFront(nil);
    first = field(1, 70);
    second = field(2, 30);
    first->setNextKeyView(second);
    second->setNextKeyView(first);
  }
  KSTextField* field(int tag, float y) {
    KSTextField* f = ks::as<KSTextField>(view(KSTextField::class_(), w->contentView(), KSMakeRect(10, y, 200, 22), tag));
    f->setDelegate(delegate);
    f->setTarget(target);
    f->setAction(ks::sel<"clicked:">());
    return f;
  }
  // Clicks into the field, types text and then the ending key, if any.
  void type(const char* text, const char* ending, int tag = 1) {
    gw::ScriptedDriver driver(application);
    driver.click("Editing", {ViewKey::withTag(tag)}).text("Editing", text);
    if (ending) driver.key("Editing", ending);
    gwtest::pump(nullptr, 0.05);
  }
};

TEST_F(Editing, ReturnAsksTheDelegateInOrderThenSendsTheAction) {
  first->setStringValue(ks::str<"old">());
  type("42", "\r");
  std::vector<std::string> expected = {
      "1 textShouldBeginEditing", "1 didBegin",        "1 didChange 4", "1 didChange 42",
      "1 isValidObject 42",       "1 didEnd 16",       "target clicked 1",
  };
  EXPECT_EQ(heard(), expected);
  EXPECT_EQ(utf8(first->stringValue()), "42");
  EXPECT_EQ(first->currentEditor(), nullptr);
  EXPECT_EQ(w->firstResponder(), static_cast<KSResponder*>(w));
}

TEST_F(Editing, TheFormatterReadsTheTextBackOrTheDelegateDecides) {
  KSNumberFormatter* formatter = KSNumberFormatter::class_()->alloc()->init()->autorelease();
  formatter->setFormat(ks::str<"#,##0.00">());
  first->setFormatter(formatter);
  struct Case {
    const char* name;
    const char* typed;
    BOOL accepts;
    std::vector<std::string> questions;  // the end's, after the typing's notices
    bool editing;                        // still editing after return
    const char* value;
  } cases[] = {
      {"read", "1234.5", NO, {"1 isValidObject 1234.5", "1 didEnd 16", "target clicked 1"}, false, "1,234.50"},
      {"refused, delegate says no", "12x", NO, {"1 didFailToFormatString 12x (Invalid number)"}, true, "0.00"},
      {"refused, delegate takes it", "12x", YES,
       {"1 didFailToFormatString 12x (Invalid number)", "1 isValidObject 12x", "1 didEnd 16", "target clicked 1"},
       false, "12x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    first->setIntValue(0);
    delegate->acceptsUnformatted = c.accepts;
    type(c.typed, nullptr);
    heard().clear();
    uint32_t beeps = KSBeepCount();
    gw::ScriptedDriver driver(application);
    driver.key("Editing", "\r");
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(heard(), c.questions);
    EXPECT_EQ(first->currentEditor() != nullptr, c.editing);
    EXPECT_EQ(KSBeepCount() - beeps, c.editing ? 1u : 0u);
    if (c.editing) first->abortEditing();
    EXPECT_EQ(utf8(first->stringValue()), c.value);
  }
}

TEST_F(Editing, AnInvalidValueKeepsEditing) {
  delegate->refusesValue = YES;
  type("no", "\r");
  EXPECT_EQ(heard().back(), "1 isValidObject no");
  ASSERT_NE(first->currentEditor(), nullptr);
  EXPECT_EQ(w->firstResponder(), static_cast<KSResponder*>(first->currentEditor()));
  // Still editing: more text goes on the same text.
  delegate->refusesValue = NO;
  heard().clear();
  gw::ScriptedDriver driver(application);
  driver.text("Editing", "w").key("Editing", "\r");
  gwtest::pump(nullptr, 0.05);
  EXPECT_EQ(utf8(first->stringValue()), "now");
  EXPECT_EQ(heard().back(), "target clicked 1");
}

TEST_F(Editing, TabEndsWithTheActionAndMovesToTheNextKeyView) {
  type("a", "\t");
  EXPECT_EQ(utf8(first->stringValue()), "a");
  EXPECT_EQ(first->currentEditor(), nullptr);
  ASSERT_NE(second->currentEditor(), nullptr);
  EXPECT_EQ(w->firstResponder(), static_cast<KSResponder*>(second->currentEditor()));
  ASSERT_GE(heard().size(), 3u);
  std::vector<std::string> tail(heard().end() - 3, heard().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"1 isValidObject a", "1 didEnd 17", "target clicked 1"}));
  // The one field editor now edits the second field.
  EXPECT_EQ(second->currentEditor(), w->fieldEditor_forObject(NO, second));
}

TEST_F(Editing, EndEditingForEndsFromOutsideWithoutQuestionsOrAction) {
  type("xy", nullptr);
  heard().clear();
  w->endEditingFor(nil);
  EXPECT_EQ(heard(), std::vector<std::string>{"1 didEnd 0"});
  EXPECT_EQ(utf8(first->stringValue()), "xy");
  EXPECT_EQ(first->currentEditor(), nullptr);
  EXPECT_EQ(w->firstResponder(), static_cast<KSResponder*>(w));
}

TEST_F(Editing, ARefusedBeginLeavesTheTextAlone) {
  first->setStringValue(ks::str<"kept">());
  delegate->refusesBegin = YES;
  type("zz", "\r");
  EXPECT_EQ(heard().front(), "1 textShouldBeginEditing");
  EXPECT_EQ(utf8(first->stringValue()), "kept");
}

TEST_F(Editing, TheWindowsDelegateMayHandOutTheEditor) {
  KSText* own = ks::as<KSText>(KSText::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0))->autorelease());
  delegate->ownEditor = own;
  w->setDelegate(delegate);
  type("q", nullptr);
  EXPECT_EQ(first->currentEditor(), own);
  EXPECT_TRUE(own->isFieldEditor());
  w->endEditingFor(nil);
  w->setDelegate(nil);
  EXPECT_EQ(utf8(first->stringValue()), "q");
}

TEST_F(Editing, TheEditorsKeysAndBadInput) {
  type("abc", nullptr);
  KSText* editor = first->currentEditor();
  ASSERT_NE(editor, nullptr);
  struct Case {
    const char* keys;
    const char* text;
    uint32_t caret;
  } cases[] = {
      {"\x7f", "ab", 2}, {"\xef\x9c\x82" "X", "aXb", 2}, {"\xef\x9c\x83\x08", "aX", 2}, {"\x08\x08\x08", "", 0},
  };
  for (const Case& c : cases) {
    gw::ScriptedDriver driver(application);
    driver.key("Editing", c.keys);
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(utf8(editor->string()), c.text) << c.keys;
    EXPECT_EQ(editor->selectedRange().location, c.caret) << c.keys;
  }
  editor->setSelectedRange(KSMakeRange(10, 10));
  EXPECT_EQ(editor->selectedRange().location, 0u);
  EXPECT_EQ(editor->selectedRange().length, 0u);
  std::string name;
  KS_DURING
    editor->setString(nil);
  KS_HANDLER
    name = localException->name()->UTF8String();
  KS_ENDHANDLER
  EXPECT_EQ(name, "KSInvalidArgumentException");
}

TEST_F(Editing, CommandKeysCopyCutAndPasteThroughTheGeneralPasteboard) {
  type("hello world", nullptr);
  KSText* editor = first->currentEditor();
  ASSERT_NE(editor, nullptr);
  KSPasteboard* board = KSPasteboard::class_()->generalPasteboard();
  board->declareTypes_owner(KSArray::class_()->arrayWithObject(KSStringPboardType), nil);
  board->setString_forType(ks::str<"before">(), KSStringPboardType);
  struct Case {
    KSRange selection;
    const char* key;
    const char* text;   // the editor's afterwards
    const char* board;  // the general board's string afterwards
    uint32_t beeps;
  } cases[] = {
      {KSMakeRange(6, 5), "c", "hello world", "world", 0},
      {KSMakeRange(0, 6), "x", "world", "hello ", 0},
      {KSMakeRange(5, 0), "v", "worldhello ", "hello ", 0},
      {KSMakeRange(0, 0), "a", "worldhello ", "hello ", 0},  // all selected: the paste replaces it
      {KSMakeRange(0, 11), "v", "hello ", "hello ", 0},
      {KSMakeRange(2, 0), "c", "hello ", "hello ", 1},  // nothing selected to copy
      {KSMakeRange(2, 0), "x", "hello ", "hello ", 1},
      {KSMakeRange(2, 0), "q", "hello ", "hello ", 0},  // no command, and no text either
  };
  for (const Case& c : cases) {
    editor->setSelectedRange(c.selection);
    uint32_t beeps = KSBeepCount();
    gw::ScriptedDriver driver(application);
    driver.key("Editing", c.key, 0, KSCommandKeyMask);
    gwtest::pump(nullptr, 0.05);
    EXPECT_EQ(utf8(editor->string()), c.text) << c.key;
    EXPECT_EQ(utf8(board->stringForType(KSStringPboardType)), c.board) << c.key;
    EXPECT_EQ(KSBeepCount() - beeps, c.beeps) << c.key;
  }
  // Cut and paste are changes the control's delegate hears.
  EXPECT_NE(std::find(heard().begin(), heard().end(), "1 didChange world"), heard().end());
  EXPECT_NE(std::find(heard().begin(), heard().end(), "1 didChange worldhello "), heard().end());
  // With nothing on the board a paste beeps and changes nothing.
  board->declareTypes_owner(KSArray::class_()->array(), nil);
  uint32_t beeps = KSBeepCount();
  editor->paste(nil);
  EXPECT_EQ(utf8(editor->string()), "hello ");
  EXPECT_EQ(KSBeepCount() - beeps, 1u);
}

TEST_F(Editing, ASecureFieldsTextNeverReachesTheBoard) {
  KSTextField* secret = ks::as<KSTextField>(
      view(KSSecureTextField::class_(), w->contentView(), KSMakeRect(10, 5, 200, 22), 3));
  KSPasteboard* board = KSPasteboard::class_()->generalPasteboard();
  board->declareTypes_owner(KSArray::class_()->arrayWithObject(KSStringPboardType), nil);
  board->setString_forType(ks::str<"public">(), KSStringPboardType);
  gw::ScriptedDriver driver(application);
  driver.click("Editing", {ViewKey::withTag(3)}).text("Editing", "pw");
  driver.key("Editing", "a", 0, KSCommandKeyMask).key("Editing", "c", 0, KSCommandKeyMask);
  driver.key("Editing", "x", 0, KSCommandKeyMask);
  gwtest::pump(nullptr, 0.05);
  ASSERT_NE(secret->currentEditor(), nullptr);
  EXPECT_EQ(utf8(secret->currentEditor()->string()), "pw");
  EXPECT_EQ(utf8(board->stringForType(KSStringPboardType)), "public");
}

}  // namespace
