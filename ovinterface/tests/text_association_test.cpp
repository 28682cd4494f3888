// The text association on a kit text view: strings, RTF and RTFD made by
// the kit's writer shown and read back as the same kind, the header rules,
// data that is neither (logged, shown empty, the cycle going on), the
// editable aspect, and editing: typing saved when the group ends editing,
// a refusal keeping the change, a notice replacing typed text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVTextAssociation.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/control_association_test_support.h"
#include "platform/glasswork/KSTextView.h"
#include "platform/glasswork/KSWindow.h"

namespace {

using ks::str;
using ovitest::numbers;
using ovitest::S;
using ovitest::text;

KSData* bytes(const std::string& b) {
  return KSData::class_()->dataWithBytes_length(b.data(), static_cast<uint32_t>(b.size()));
}
std::string bytesOf(id data) {
  auto* d = ks::as<KSData>(data);
  return std::string(static_cast<const char*>(d->bytes()), d->length());
}

class TextAssociation : public ovitest::ControlWindowTest {
 protected:
  void SetUp() override {
    ovitest::ControlWindowTest::SetUp();
    view = ks::as<KSTextView>(add(KSTextView::class_(), 10, 10, 300, 200));
  }
  void TearDown() override {
    if (association) {
      association->breakConnection();
      KSRelease(association);
    }
    ovitest::ControlWindowTest::TearDown();
  }
  OVTextAssociation* connect(OVDisplayGroup* on, const char* key, const char* editableKey = nullptr) {
    association = ks::as<OVTextAssociation>(OVTextAssociation::class_()->alloc()->initWithObject(view));
    association->bindAspect_displayGroup_key(str<"value">(), on, S(key));
    if (editableKey) association->bindAspect_displayGroup_key(str<"editable">(), on, S(editableKey));
    association->establishConnection();
    return association;
  }
  KSMutableDictionary* ann() { return ks::as<KSMutableDictionary>(people->objectAtIndex(0)); }
  void notice() {
    group->redisplay();
    endOfEvent();
  }
  // Data the kit's writer makes of text in a rich text view.
  KSData* written(const char* words, bool rtfd) {
    KSTextView* source = ks::as<KSTextView>(KSTextView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 200, 50)));
    source->setString(S(words));
    KSData* data = rtfd ? source->RTFDFromRange(KSMakeRange(0, source->string()->length()))
                        : source->RTFFromRange(KSMakeRange(0, source->string()->length()));
    KSRelease(source);
    return data;
  }
  // What a rich text view shows of data.
  std::string readBack(KSData* data, bool rtfd) {
    KSTextView* reader = ks::as<KSTextView>(KSTextView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 200, 50)));
    reader->setImportsGraphics(rtfd);
    if (rtfd) reader->replaceCharactersInRange_withRTFD(KSMakeRange(0, 0), data);
    else reader->replaceCharactersInRange_withRTF(KSMakeRange(0, 0), data);
    std::string shown = text(reader->string());
    KSRelease(reader);
    return shown;
  }
  KSTextView* view = nullptr;
  OVTextAssociation* association = nullptr;
};

// Each kind is shown, edited by typing and saved when the group ends
// editing, as the kind the text gives: plain text a string, rich text RTF,
// rich text that imports graphics RTFD.
TEST_F(TextAssociation, EachKindIsShownAndReadBackAsTheSameKind) {
  enum Kind { string, rtf, rtfd };
  struct Case {
    const char* name;
    std::function<id()> value;
    bool rich, graphics;
    const char* shown;
    Kind saved;
  } cases[] = {
      {"a string in plain text", [] { return S("Plain words"); }, false, false, "Plain words", string},
      {"a number shows its description", [] { return KSNumber::class_()->numberWithInt(42); }, false, false, "42",
       string},
      {"RTF of the kit's writer", [this] { return written("Rich words", false); }, true, false, "Rich words", rtf},
      {"RTFD of the kit's writer", [this] { return written("Bound words", true); }, true, true, "Bound words", rtfd},
  };
  for (const Case& c : cases) {
    view->setRichText(c.rich);
    view->setImportsGraphics(c.graphics);
    view->setString(S("before"));
    ann()->setObject_forKey(c.value(), str<"notes">());
    connect(group, "notes");
    notice();
    EXPECT_EQ(text(view->string()), c.shown) << c.name;
    EXPECT_TRUE(view->isEditable()) << c.name;
    window->makeFirstResponder(view);
    view->setSelectedRange(KSMakeRange(view->string()->length(), 0));
    type(" typed");
    EXPECT_TRUE(association->_didChange) << c.name;
    EXPECT_EQ(group->editingAssociation(), static_cast<id>(association)) << c.name;
    ASSERT_TRUE(group->endEditing()) << c.name;
    EXPECT_FALSE(association->_didChange) << c.name;
    EXPECT_EQ(group->editingAssociation(), nil) << c.name;
    id saved = ann()->objectForKey(str<"notes">());
    std::string expected = std::string(c.shown) + " typed";
    switch (c.saved) {
      case string:
        ASSERT_TRUE(ks::rootFace(saved)->isKindOfClass(KSString::class_())) << c.name;
        EXPECT_EQ(text(ks::as<KSString>(saved)), expected) << c.name;
        break;
      case rtf:
        ASSERT_TRUE(ks::rootFace(saved)->isKindOfClass(KSData::class_())) << c.name;
        EXPECT_EQ(bytesOf(saved).substr(0, 6), "{\\rtf1") << c.name;
        EXPECT_EQ(readBack(ks::as<KSData>(saved), false), expected) << c.name;
        break;
      case rtfd:
        ASSERT_TRUE(ks::rootFace(saved)->isKindOfClass(KSData::class_())) << c.name;
        EXPECT_EQ(bytesOf(saved).substr(0, 8), std::string("rtfd\0\0\0\0", 8)) << c.name;
        EXPECT_EQ(readBack(ks::as<KSData>(saved), true), expected) << c.name;
        break;
    }
    window->makeFirstResponder(window);
    association->breakConnection();
    KSRelease(association);
    association = nullptr;
  }
}

// An object that cannot be copied (an object of the store, say) shows its
// description and is kept as the value last loaded.
TEST_F(TextAssociation, AnObjectThatCannotBeCopiedShowsItsDescription) {
  CAPerson* kit = ovitest::checkedPerson("Kit");
  ann()->setObject_forKey(kit, str<"notes">());
  connect(group, "notes");
  notice();
  EXPECT_EQ(text(view->string()), text(ks::rootFace(kit)->description()));
  EXPECT_EQ(association->_lastValue, static_cast<id>(kit));
}

// RTFD needs its header and four zero bytes, RTF "{\rtf" and a version
// digit; data that is neither, or that the readers refuse (cut short), is
// logged and shows an empty text, and the next notice shows again.
TEST_F(TextAssociation, DataIsReadByItsHeaderAndWhatCannotBeReadShowsEmpty) {
  std::string kitRTF = bytesOf(written("Cut words", false));
  std::string kitRTFD = bytesOf(written("Cut words", true));
  struct Case {
    const char* name;
    std::string data;
    const char* shown;
    bool logged;
  } cases[] = {
      {"version 0", "{\\rtf0 Old}", "Old", false},
      {"version 1, as the kit writes", "{\\rtf1 New}", "New", false},
      {"no version", "{\\rtfx Bad}", "", true},
      {"only the five header bytes", "{\\rtf", "", true},
      {"RTF cut short", kitRTF.substr(0, kitRTF.size() / 2), "", true},
      {"RTFD cut short", kitRTFD.substr(0, 14), "", true},
      {"an RTFD header without its zero bytes", "rtfd1234{\\rtf1 X}", "", true},
      {"other data", "GIF89a and pixels", "", true},
  };
  view->setImportsGraphics(YES);
  connect(group, "notes");
  for (const Case& c : cases) {
    view->setString(S("before"));
    ann()->setObject_forKey(bytes(c.data), str<"notes">());
    ovitest::LogCapture log;
    notice();
    EXPECT_EQ(text(view->string()), c.shown) << c.name;
    ASSERT_EQ(log.lines.size(), c.logged ? 1u : 0u) << c.name;
    if (c.logged) {
      EXPECT_NE(log.lines[0].find("Text object unable to read value for association <"), std::string::npos)
          << log.lines[0];
      EXPECT_NE(log.lines[0].find("value truncation in external data store ("), std::string::npos) << log.lines[0];
    }
    // The cycle goes on: the next value is shown.
    ann()->setObject_forKey(S("after"), str<"notes">());
    notice();
    EXPECT_EQ(text(view->string()), "after") << c.name;
  }
  // Asked directly, the update raises: the outer text around the inner one.
  std::string reason = "(nothing raised)";
  KS_DURING
    association->updateTextObjectWithValue(bytes("GIF89a"));
  KS_HANDLER
    reason = text(localException->name()) + ": " + text(localException->reason());
  KS_ENDHANDLER
  EXPECT_EQ(reason.find("KSInvalidArgumentException: Text object unable to read value for association <"), 0u)
      << reason;
  EXPECT_NE(reason.find("store (Text object unable to read value for association: <"), std::string::npos) << reason;
  EXPECT_NE(reason.find("result of value truncation in external data store)"), std::string::npos) << reason;
}

// Editable only with one selected object and an editable value of none
// or exactly 1.
TEST_F(TextAssociation, TheEditableAspectAndTheSelection) {
  struct Case {
    const char* editable;  // the key's value; nullptr: none
    std::vector<unsigned> selected;
    bool expected;
  } cases[] = {
      {nullptr, {0}, true}, {"1", {0}, true},     {"2", {0}, false},      {"0", {0}, false},
      {nullptr, {}, false}, {"1", {}, false},     {nullptr, {0, 1}, false}, {"1", {0, 1}, false},
      {"a dictionary", {0}, false},  // no number: not 1
  };
  connect(group, "name", "editable");
  for (const Case& c : cases) {
    for (uint32_t i = 0; i < people->count(); i++) {
      auto* p = ks::as<KSMutableDictionary>(people->objectAtIndex(i));
      if (!c.editable) p->removeObjectForKey(str<"editable">());
      else if (std::string(c.editable) == "a dictionary")
        p->setObject_forKey(KSMutableDictionary::class_()->dictionary(), str<"editable">());
      else p->setObject_forKey(KSNumber::class_()->numberWithInt(std::atoi(c.editable)), str<"editable">());
    }
    group->setSelectionIndexes(c.selected.empty() ? numbers({}) : c.selected.size() == 1 ? numbers({0}) : numbers({0, 1}));
    view->setEditable(!c.expected);
    notice();
    EXPECT_EQ(bool(view->isEditable()), c.expected)
        << (c.editable ? c.editable : "none") << ", " << c.selected.size() << " selected";
  }
}

// A notice during typing replaces the typed text with the object's value;
// a value the group refuses keeps the change pending and answers no.
TEST_F(TextAssociation, NoticesDuringTypingAndRefusals) {
  view->setRichText(NO);
  connect(group, "name");
  notice();
  window->makeFirstResponder(view);
  view->setSelectedRange(KSMakeRange(3, 0));
  type("ie");
  EXPECT_EQ(text(view->string()), "Annie");
  EXPECT_TRUE(association->_didChange);
  EXPECT_EQ(group->editingAssociation(), static_cast<id>(association));
  notice();
  EXPECT_EQ(text(view->string()), "Ann");
  EXPECT_FALSE(association->_didChange);
  EXPECT_EQ(group->editingAssociation(), nil);
  window->makeFirstResponder(window);
  association->breakConnection();
  EXPECT_EQ(view->delegate(), nil);  // no freed delegate left behind
  KSRelease(association);
  association = nullptr;

  OVDisplayGroup* checked = OVDisplayGroup::class_()->alloc()->init()->autorelease();
  OVDictionaryDataSource* s = OVDictionaryDataSource::class_()->alloc()->init()->autorelease();
  s->setArray(KSArray::class_()->arrayWithObjects(ovitest::checkedPerson("Ann")));
  checked->setDataSource(s);
  checked->fetch();
  connect(checked, "name");
  endOfEvent();
  window->makeFirstResponder(view);
  view->selectAll(nil);
  type("Nobody");
  EXPECT_FALSE(association->saveEdits());
  EXPECT_FALSE(checked->endEditing());
  EXPECT_TRUE(association->_didChange);
  EXPECT_EQ(checked->editingAssociation(), static_cast<id>(association));
  EXPECT_EQ(text(ks::as<KSString>(checked->selectedObjectValueForKey(str<"name">()))), "Ann");
  view->selectAll(nil);
  type("Amy");
  EXPECT_TRUE(association->textShouldEndEditing(view));
  EXPECT_EQ(text(ks::as<KSString>(checked->selectedObjectValueForKey(str<"name">()))), "Amy");
  window->makeFirstResponder(window);
}

// As a control's delegate (a text object inside a control), the field
// editor's check saves the edits, and a formatter's refusal asks the value
// aspect's end-editing question.
TEST_F(TextAssociation, TheControlQuestionsSaveAndAskTheValueAspect) {
  ovitest::ValidationRecorder recorder;
  OVDisplayGroup* asking = recorder.group(source);
  view->setRichText(NO);
  connect(asking, "name");
  endOfEvent();
  EXPECT_TRUE(association->control_isValidObject(nil, nil));  // nothing typed: nothing to save
  association->textShouldBeginEditing(view);
  view->setString(S("Checked"));
  EXPECT_TRUE(association->control_isValidObject(nil, S("ignored")));
  EXPECT_EQ(text(ks::as<KSString>(asking->selectedObjectValueForKey(str<"name">()))), "Checked");
  EXPECT_FALSE(association->control_didFailToFormatString_errorDescription(nil, S("x1"), S("not a number")));
  EXPECT_EQ(recorder.asked, "x1 name Checked not a number");
  EXPECT_EQ(recorder.asker, static_cast<id>(association));
}

}  // namespace
