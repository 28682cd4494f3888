// Cells: one value in every form, read and written through the formatter;
// states; the flags that hang together; bad input refused; drawing that a
// subclass takes over by replacing drawInteriorWithFrame:inView: alone.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSGraphicsContext.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/tests/glasswork_test_support.h"

// A cell that draws its own interior: a red square where the text goes.
struct GWSquareCell : KSActionCell {
  KS_CLASS_FACE(GWSquareCell)
};

namespace {

void drawSquare(GWSquareCell*, SEL, KSRect frame, KSView*) {
  gwtest::hear("interior");
  KSColor::class_()->redColor()->set();
  KSRectFill(KSInsetRect(frame, 4, 4));
}

}  // namespace

KS_CLASS_DEFINITION(GWSquareCell, KSActionCell);
KS_REGISTER_CLASS(GWSquareCell, {ks::method<drawSquare>("drawInteriorWithFrame:inView:")});

namespace {

using gwtest::heard;
using gwtest::KitTest;

using gwtest::utf8;
using gwtest::s;

std::string raisedByCellCall(void (*body)(KSCell*), KSCell* cell) {
  std::string name;
  KS_DURING
    body(cell);
  KS_HANDLER
    name = localException->name()->UTF8String();
  KS_ENDHANDLER
  return name;
}

class Cells : public KitTest {
 protected:
  KSCell* cell = KSActionCell::class_()->alloc()->initTextCell(s("start"))->autorelease();
};

TEST_F(Cells, EveryFormOfTheValueIsReadFromTheOneObject) {
  struct Case {
    const char* name;
    void (*set)(KSCell*);
    const char* string;
    int intValue;
    double doubleValue;
  } cases[] = {
      {"string", [](KSCell* c) { c->setStringValue(s("42.5")); }, "42.5", 42, 42.5},
      {"int", [](KSCell* c) { c->setIntValue(-7); }, "-7", -7, -7},
      {"double", [](KSCell* c) { c->setDoubleValue(0.25); }, "0.25", 0, 0.25},
      {"number object", [](KSCell* c) { c->setObjectValue(KSNumber::class_()->numberWithInt(3)); }, "3", 3, 3},
      {"nil object", [](KSCell* c) { c->setObjectValue(nil); }, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(cell);
    EXPECT_EQ(utf8(cell->stringValue()), c.string);
    EXPECT_EQ(cell->intValue(), c.intValue);
    EXPECT_DOUBLE_EQ(cell->doubleValue(), c.doubleValue);
    EXPECT_EQ(utf8(cell->title()), c.string);
  }
}

TEST_F(Cells, TheFormatterWritesTheValueAndReadsTextBack) {
  KSNumberFormatter* formatter = KSNumberFormatter::class_()->alloc()->init()->autorelease();
  formatter->setFormat(s("#,##0.00"));
  cell->setFormatter(formatter);
  struct Case {
    const char* typed;
    bool isNumber;  // the formatter read it; else the text is kept as it is
    const char* shown;
  } cases[] = {{"1234.5", true, "1,234.50"}, {"1,000", true, "1,000.00"}, {"12x", false, "12x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    cell->setStringValue(s(c.typed));
    EXPECT_EQ(ks::asIfInstance<KSNumber>(cell->objectValue()) != nullptr, c.isNumber);
    EXPECT_EQ(utf8(cell->stringValue()), c.shown);
  }
  // A stored string is copied: changing the caller's string later changes nothing.
  EXPECT_NE(cell->objectValue(), static_cast<id>(s("12x")));
}

TEST_F(Cells, StatesAreOffOnAndMixedOnlyWhenAllowed) {
  struct Case {
    BOOL mixed;
    int set;
    int state;
    int next;
  } cases[] = {
      {NO, 0, 0, 1}, {NO, 1, 1, 0}, {NO, 5, 1, 0}, {NO, -1, 1, 0}, {YES, -1, -1, 1}, {YES, 0, 0, -1}, {YES, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mixed) + " " + std::to_string(c.set));
    cell->setAllowsMixedState(c.mixed);
    cell->setState(c.set);
    EXPECT_EQ(cell->state(), c.state);
    EXPECT_EQ(cell->nextState(), c.next);
    cell->setNextState();
    EXPECT_EQ(cell->state(), c.next);
  }
}

TEST_F(Cells, EditableImpliesSelectableAndActionCellsKeepTagTargetAndAction) {
  cell->setSelectable(NO);
  cell->setEditable(YES);
  EXPECT_TRUE(cell->isSelectable());
  cell->setSelectable(NO);
  EXPECT_FALSE(cell->isEditable());

  GWClickTarget* target = gwtest::actionTarget("t");
  cell->setTag(9);
  cell->setTarget(target);
  cell->setAction(ks::sel<"clicked:">());
  EXPECT_EQ(cell->tag(), 9);
  EXPECT_EQ(cell->target(), static_cast<id>(target));
  EXPECT_EQ(cell->action(), ks::sel<"clicked:">());
  // A plain cell keeps none of them.
  KSCell* plain = KSCell::class_()->alloc()->initTextCell(s("p"))->autorelease();
  plain->setTag(9);
  plain->setTarget(target);
  EXPECT_EQ(plain->tag(), -1);
  EXPECT_EQ(plain->target(), nil);
}

TEST_F(Cells, BadInputRaisesInvalidArgument) {
  struct Case {
    const char* name;
    void (*body)(KSCell*);
  } cases[] = {
      {"nil string", [](KSCell* c) { c->setStringValue(nil); }},
      {"nil title", [](KSCell* c) { c->setTitle(nil); }},
      {"nil font", [](KSCell* c) { c->setFont(nil); }},
      {"alignment 3", [](KSCell* c) { c->setAlignment(3); }},
      {"alignment -1", [](KSCell* c) { c->setAlignment(-1); }},
      {"cell type 7", [](KSCell* c) { c->setType(7); }},
      {"tracking with no event", [](KSCell* c) { c->trackMouse_inRect_ofView_untilMouseUp(nil, KSMakeRect(0, 0, 1, 1), nil, YES); }},
      {"editing with no editor", [](KSCell* c) {
         c->editWithFrame_inView_editor_delegate_event(KSMakeRect(0, 0, 1, 1), nil, nil, nil, nil);
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raisedByCellCall(c.body, cell), "KSInvalidArgumentException") << c.name;
  }
  EXPECT_EQ(utf8(cell->stringValue()), "start");
}

TEST_F(Cells, TheBorderIsDrawnThenTheInteriorTheSubclassReplaced) {
  KSWindow* w = window("Cells", 100, 40, KSBackingStoreRecording);
  KSCell* square = GWSquareCell::class_()->alloc()->initTextCell(s("x"))->autorelease();
  square->setBordered(YES);
  KSView* content = w->contentView();
  content->lockFocus();
  square->drawWithFrame_inView(KSMakeRect(10, 10, 40, 20), content);
  content->unlockFocus();
  EXPECT_EQ(heard(), std::vector<std::string>{"interior"});
  std::vector<std::string> lines = gw::recording(w->graphicsContext());
  std::vector<std::string> drawn;
  for (const std::string& l : lines)
    if (l.rfind("focus", 0) != 0) drawn.push_back(l);
  std::vector<std::string> expected = {"frame rect(10,10,40,20) width 1 rgba(0,0,0,1)",
                                       "fill rect(14,14,32,12) rgba(1,0,0,1)"};
  EXPECT_EQ(drawn, expected);
}

TEST_F(Cells, TheSizeIsTheTextsWithTheBorder) {
  struct Case {
    BOOL bordered, bezeled;
    float extra;
  } cases[] = {{NO, NO, 0}, {YES, NO, 2}, {NO, YES, 4}};
  cell->setStringValue(s("Glasswork"));
  for (const Case& c : cases) {
    cell->setBordered(c.bordered);
    cell->setBezeled(c.bezeled);
    KSSize s = cell->cellSize();
    // 61.529 points of text (the fonts' table) and 2 points of inset each side.
    EXPECT_NEAR(s.width, 61.529 + 4 + c.extra, 0.01);
    EXPECT_NEAR(s.height, 14 + c.extra, 1);
  }
}

}  // namespace
