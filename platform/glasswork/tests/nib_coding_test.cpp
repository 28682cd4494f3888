// The archives of the kit's classes: each reads back with the state it was
// written with, views built in code write the checked-in description, and
// archives whose parts contradict each other are refused naming the class.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWNibCompiler.h"
#include "platform/glasswork/GWNibReading.h"
#include "platform/glasswork/GWNibText.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSButtonCell.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSComboBox.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSForm.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSImageView.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSMenu.h"
#include "platform/glasswork/KSMenuItem.h"
#include "platform/glasswork/KSNibConnector.h"
#include "platform/glasswork/KSNibContents.h"
#include "platform/glasswork/KSPopUpButton.h"
#include "platform/glasswork/KSBrowser.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableHeaderView.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSSplitView.h"
#include "platform/glasswork/KSTabView.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/KSTextView.h"
#include "platform/glasswork/KSWindowTemplate.h"
#include "platform/glasswork/tests/glasswork_test_support.h"
#include "platform/glasswork/tests/nib_test_support.h"

namespace {

KSString* S(const char* s) { return KSString::class_()->stringWithUTF8String(s); }

template <class T>
T* make(Class cls, KSRect frame) {
  return ks::as<T>(ks::asClass<KSView>(cls)->alloc()->initWithFrame(frame)->autorelease());
}

// The description gw-nibc would write of object as the one top-level object.
std::string described(id object) {
  KSNibContents* c = KSNibContents::class_()->alloc()->initWithObjects_names_connectors(
      KSArray::class_()->arrayWithObject(object), nil, nil);
  c->autorelease();
  return gw::nibtext::write(gw::nib::decompile(c));
}

id readBack(id object) {
  return KSUnarchiver::class_()->unarchiveObjectWithData(KSArchiver::class_()->archivedDataWithRootObject(object));
}

// The reason of what body raised, or "".
template <class F>
std::string reasonRaisedBy(F body) {
  std::string reason;
  KS_DURING
    body();
  KS_HANDLER
    reason = localException->reason()->UTF8String();
  KS_ENDHANDLER
  return reason;
}

class NibCoding : public gwtest::KitTest {};

TEST_F(NibCoding, EveryKitClassReadsBackWithEqualState) {
  struct Case {
    const char* name;
    std::function<id()> make;
    std::function<void(id original, id copy)> check;  // beyond the description
  };
  const Case cases[] = {
      {"view",
       [] {
         KSView* v = make<KSView>(KSView::class_(), KSMakeRect(1, 2, 100, 50));
         v->setTag(5);
         v->setAutoresizingMask(KSViewWidthSizable | KSViewMinYMargin);
         v->setBoundsSize(KSMakeSize(200, 100));
         v->addSubview(make<KSView>(KSView::class_(), KSMakeRect(0, 0, 10, 10)));
         v->addSubview(make<KSButton>(KSButton::class_(), KSMakeRect(10, 0, 10, 10)));
         return v;
       },
       [](id, id copy) {
         KSView* v = ks::as<KSView>(copy);
         EXPECT_EQ(v->bounds().size.width, 200);
         ASSERT_EQ(v->subviews()->count(), 2u);
         EXPECT_EQ(ks::as<KSView>(v->subviews()->objectAtIndex(1))->superview(), v);
       }},
      {"button",
       [] {
         KSButton* b = make<KSButton>(KSButton::class_(), KSMakeRect(0, 0, 80, 24));
         b->setButtonType(KSSwitchButton);
         b->setTitle(S("Beep"));
         b->setAlternateTitle(S("Quiet"));
         b->setState(1);
         b->setKeyEquivalent(S("b"));
         return b;
       },
       [](id, id copy) { EXPECT_EQ(ks::as<KSButtonCell>(ks::as<KSButton>(copy)->cell())->controlView(), copy); }},
      {"text field",
       [] {
         KSTextField* f = make<KSTextField>(KSTextField::class_(), KSMakeRect(0, 0, 100, 22));
         f->setStringValue(S("Hello"));
         f->setTextColor(KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(1, 0.5, 0, 1));
         f->setFont(KSFont::class_()->fontWithName_size(S("DejaVuSerif-Bold"), 14));
         f->setEditable(NO);
         f->setAlignment(2);
         return f;
       },
       nullptr},
      {"secure text field",
       [] {
         KSTextField* f = make<KSTextField>(KSSecureTextField::class_(), KSMakeRect(0, 0, 100, 22));
         f->setStringValue(S("secret"));
         return f;
       },
       [](id, id copy) { EXPECT_TRUE(ks::asIfInstance<KSSecureTextField>(copy) != nil); }},
      {"radio matrix",
       [] {
         KSMatrix* m = make<KSMatrix>(KSMatrix::class_(), KSMakeRect(0, 0, 200, 41));
         m->setPrototype(KSButtonCell::class_()->alloc()->initTextCell(S("Option"))->autorelease());
         m->renewRows_columns(2, 2);
         m->setCellSize(KSMakeSize(99, 20));
         m->setIntercellSpacing(KSMakeSize(2, 1));
         m->cellAtRow_column(1, 0)->setTitle(S("Other"));
         m->selectCellAtRow_column(1, 1);
         return m;
       },
       [](id original, id copy) {
         KSMatrix* m = ks::as<KSMatrix>(copy);
         EXPECT_EQ(m->selectedRow(), 1);
         EXPECT_EQ(m->selectedColumn(), 1);
         EXPECT_EQ(m->cellAtRow_column(1, 1)->controlView(), m);
         EXPECT_EQ(m->cellAtRow_column(1, 1)->state(), ks::as<KSMatrix>(original)->cellAtRow_column(1, 1)->state());
         EXPECT_TRUE(ks::asIfInstance<KSButtonCell>(m->prototype()) != nil);
       }},
      {"form",
       [] {
         KSForm* f = make<KSForm>(KSForm::class_(), KSMakeRect(0, 0, 200, 46));
         f->addEntry(S("Name:"));
         f->addEntry(S("Longer title:"))->setStringValue(S("x"));
         return f;
       },
       [](id original, id copy) {
         EXPECT_EQ(ks::as<KSFormCell>(ks::as<KSForm>(copy)->cellAtRow_column(0, 0))->_titleWidth,
                   ks::as<KSFormCell>(ks::as<KSForm>(original)->cellAtRow_column(0, 0))->_titleWidth);
       }},
      {"pop-up button",
       [] {
         KSPopUpButton* p = make<KSPopUpButton>(KSPopUpButton::class_(), KSMakeRect(0, 0, 100, 24));
         for (const char* t : {"Red", "Green", "Blue"}) p->addItemWithTitle(S(t));
         p->selectItemAtIndex(2);
         p->setPullsDown(YES);
         return p;
       },
       [](id, id copy) { EXPECT_EQ(ks::as<KSPopUpButton>(copy)->indexOfSelectedItem(), 2); }},
      {"box",
       [] {
         KSBox* b = make<KSBox>(KSBox::class_(), KSMakeRect(0, 0, 200, 100));
         b->setTitle(S("Sound"));
         b->setTitlePosition(1);
         b->setBorderType(1);
         b->contentView()->addSubview(make<KSButton>(KSButton::class_(), KSMakeRect(5, 5, 50, 20)));
         return b;
       },
       [](id, id copy) {
         KSBox* b = ks::as<KSBox>(copy);
         EXPECT_EQ(b->contentView()->superview(), b);
         EXPECT_EQ(b->contentView()->subviews()->count(), 1u);
       }},
      {"tab view",
       [] {
         KSTabView* t = make<KSTabView>(KSTabView::class_(), KSMakeRect(0, 0, 200, 100));
         for (const char* label : {"One", "Two"}) {
           KSTabViewItem* item = KSTabViewItem::class_()->alloc()->initWithIdentifier(S(label))->autorelease();
           item->setLabel(S(label));
           item->setView(make<KSView>(KSView::class_(), KSMakeRect(0, 0, 10, 10)));
           t->addTabViewItem(item);
         }
         t->selectTabViewItemAtIndex(1);
         return t;
       },
       [](id, id copy) {
         KSTabView* t = ks::as<KSTabView>(copy);
         ASSERT_EQ(t->numberOfTabViewItems(), 2);
         KSTabViewItem* second = t->tabViewItemAtIndex(1);
         EXPECT_EQ(t->_selected, second);
         EXPECT_EQ(second->_tabView, t);
         EXPECT_EQ(second->view()->superview(), t);
         EXPECT_STREQ(ks::as<KSString>(second->identifier())->UTF8String(), "Two");
       }},
      {"split view",
       [] {
         KSSplitView* s = make<KSSplitView>(KSSplitView::class_(), KSMakeRect(0, 0, 200, 100));
         s->setVertical(YES);
         s->addSubview(make<KSView>(KSView::class_(), KSMakeRect(0, 0, 97, 100)));
         s->addSubview(make<KSView>(KSView::class_(), KSMakeRect(103, 0, 97, 100)));
         return s;
       },
       nullptr},
      {"image view",
       [] {
         KSImageView* v = make<KSImageView>(KSImageView::class_(), KSMakeRect(0, 0, 40, 40));
         v->setImage(KSImage::class_()->imageNamed(S("KSSwitch")));
         v->setImageFrameStyle(2);
         return v;
       },
       [](id, id copy) { EXPECT_EQ(ks::as<KSImageView>(copy)->image(), KSImage::class_()->imageNamed(S("KSSwitch"))); }},
      {"combo box",
       [] {
         KSComboBox* c = make<KSComboBox>(KSComboBox::class_(), KSMakeRect(0, 0, 100, 22));
         c->addItemWithObjectValue(S("one"));
         c->addItemWithObjectValue(S("two"));
         c->selectItemAtIndex(1);
         return c;
       },
       [](id, id copy) {
         KSComboBox* c = ks::as<KSComboBox>(copy);
         EXPECT_EQ(c->numberOfItems(), 2);
         EXPECT_EQ(c->indexOfSelectedItem(), 1);
       }},
      {"menu",
       [] {
         KSMenu* m = KSMenu::class_()->alloc()->initWithTitle(S("File"))->autorelease();
         m->addItemWithTitle_action_keyEquivalent(S("Open"), ks::sel<"open:">(), S("o"))->setTag(3);
         KSMenuItem* recent = m->addItemWithTitle_action_keyEquivalent(S("Recent"), nullptr, S(""));
         KSMenu* sub = KSMenu::class_()->alloc()->initWithTitle(S("Recent"))->autorelease();
         sub->addItemWithTitle_action_keyEquivalent(S("a.txt"), ks::sel<"openRecent:">(), S(""));
         m->setSubmenu_forItem(sub, recent);
         return m;
       },
       [](id, id copy) {
         KSMenu* m = ks::as<KSMenu>(copy);
         ASSERT_EQ(m->numberOfItems(), 2);
         KSMenuItem* open = m->itemAtIndex(0);
         EXPECT_EQ(open->menu(), m);
         EXPECT_EQ(open->action(), ks::sel<"open:">());
         EXPECT_EQ(open->tag(), 3);
         EXPECT_STREQ(open->keyEquivalent()->UTF8String(), "o");
         KSMenu* sub = m->itemAtIndex(1)->submenu();
         ASSERT_NE(sub, nil);
         EXPECT_EQ(sub->_supermenu, m);
         EXPECT_STREQ(sub->itemAtIndex(0)->title()->UTF8String(), "a.txt");
       }},
      {"scroll view of a table",
       [] {
         KSScrollView* s = make<KSScrollView>(KSScrollView::class_(), KSMakeRect(0, 0, 200, 100));
         s->setHasVerticalScroller(YES);
         KSTableView* t = make<KSTableView>(KSTableView::class_(), KSMakeRect(0, 0, 183, 100));
         for (const char* name : {"item", "count"}) {
           KSTableColumn* c = KSTableColumn::class_()->alloc()->initWithIdentifier(S(name))->autorelease();
           c->setWidth(60);
           c->headerCell()->setStringValue(S(name));
           t->addTableColumn(c);
         }
         t->setRowHeight(18);
         t->setDrawsGrid(YES);
         s->setDocumentView(t);
         return s;
       },
       [](id, id copy) {
         KSScrollView* s = ks::as<KSScrollView>(copy);
         KSTableView* t = ks::asIfInstance<KSTableView>(s->documentView());
         ASSERT_NE(t, nil);
         EXPECT_EQ(t->superview(), s->contentView());
         EXPECT_TRUE(s->hasVerticalScroller());
         ASSERT_EQ(t->numberOfColumns(), 2);
         auto* second = ks::as<KSTableColumn>(t->tableColumns()->objectAtIndex(1));
         EXPECT_EQ(second->tableView(), t);
         EXPECT_EQ(second->width(), 60);
         EXPECT_STREQ(second->headerCell()->stringValue()->UTF8String(), "count");
         EXPECT_EQ(t->rowHeight(), 18);
         EXPECT_EQ(t->headerView()->_tableView, t);
         EXPECT_EQ(t->numberOfSelectedRows(), 0);
       }},
      {"text view with runs of two fonts",
       [] {
         KSTextView* t = make<KSTextView>(KSTextView::class_(), KSMakeRect(0, 0, 200, 60));
         t->setRichText(YES);
         t->setString(S("plain bold"));
         t->setFont_range(KSFont::class_()->fontWithName_size(S("DejaVuSans-Bold"), 14), KSMakeRange(6, 4));
         t->setAlignment(2);
         return t;
       },
       [](id original, id copy) {
         KSTextView* t = ks::as<KSTextView>(copy);
         EXPECT_STREQ(t->string()->UTF8String(), "plain bold");
         EXPECT_TRUE(t->isRichText());
         EXPECT_EQ(t->alignment(), 2);
         EXPECT_TRUE(t->attributedString()->isEqual(ks::as<KSTextView>(original)->attributedString()));
       }},
      {"browser",
       [] {
         KSBrowser* b = make<KSBrowser>(KSBrowser::class_(), KSMakeRect(0, 0, 300, 150));
         b->setPathSeparator(S(":"));
         b->setMaxVisibleColumns(2);
         b->setTitled(NO);
         return b;
       },
       [](id, id copy) {
         KSBrowser* b = ks::as<KSBrowser>(copy);
         EXPECT_STREQ(b->pathSeparator()->UTF8String(), ":");
         EXPECT_EQ(b->maxVisibleColumns(), 2);
         EXPECT_FALSE(b->isTitled());
       }},
      {"colour", [] { return KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(0.25, 0.5, 0.75, 0.5); },
       [](id, id copy) {
         KSColor* c = ks::as<KSColor>(copy);
         EXPECT_EQ(std::vector<float>({c->_red, c->_green, c->_blue, c->_alpha}),
                   std::vector<float>({0.25, 0.5, 0.75, 0.5}));
         EXPECT_FALSE(c->_isGray);
       }},
      {"grey", [] { return KSColor::class_()->colorWithCalibratedWhite_alpha(0.5, 1); },
       [](id, id copy) { EXPECT_TRUE(ks::as<KSColor>(copy)->_isGray); }},
      {"font", [] { return KSFont::class_()->fontWithName_size(S("DejaVuSerif-Bold"), 14); },
       [](id, id copy) { EXPECT_STREQ(ks::as<KSFont>(copy)->fullName()->UTF8String(), "DejaVuSerif-Bold 14"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;
    id original = c.make();
    id copy = readBack(original);
    ASSERT_NE(copy, nil);
    EXPECT_EQ(ks::rootFace(copy)->isa, ks::rootFace(original)->isa);
    EXPECT_EQ(described(copy), described(original));
    if (c.check) c.check(original, copy);
  }
}

TEST_F(NibCoding, AWindowIsArchivedAsItsTemplate) {
  KSWindow* w = window("Settings", 300, 200);
  w->contentView()->addSubview(make<KSButton>(KSButton::class_(), KSMakeRect(10, 10, 80, 24)));
  w->orderFront(nil);
  auto* t = ks::asIfInstance<KSWindowTemplate>(readBack(w));
  ASSERT_NE(t, nil);
  EXPECT_TRUE(t->isVisibleAtLoad());
  KSWindow* made = t->nibInstantiate();
  ASSERT_NE(made, nil);
  EXPECT_EQ(t->nibInstantiate(), made) << "made once";
  EXPECT_STREQ(made->title()->UTF8String(), "Settings");
  EXPECT_EQ(made->frame().size.width, 300);
  EXPECT_EQ(made->styleMask(), w->styleMask());
  EXPECT_EQ(made->contentView()->subviews()->count(), 1u);
  EXPECT_FALSE(made->isVisible()) << "the loader shows it, not the template";
}

TEST_F(NibCoding, ViewsBuiltInCodeWriteTheirCheckedInText) {
  KSWindow* w = window("Preferences", 320, 160);
  KSBox* box = make<KSBox>(KSBox::class_(), KSMakeRect(10, 40, 300, 110));
  box->setTitle(S("Sound"));
  w->contentView()->addSubview(box);
  KSButton* beep = make<KSButton>(KSButton::class_(), KSMakeRect(10, 50, 120, 20));
  beep->setButtonType(KSSwitchButton);
  beep->setTitle(S("Beep on errors"));
  beep->setState(1);
  box->contentView()->addSubview(beep);
  KSTextField* volume = make<KSTextField>(KSTextField::class_(), KSMakeRect(10, 20, 60, 22));
  volume->setStringValue(S("7"));
  volume->setAlignment(1);
  box->contentView()->addSubview(volume);
  KSButton* done = make<KSButton>(KSButton::class_(), KSMakeRect(230, 8, 80, 24));
  done->setTitle(S("Done"));
  w->contentView()->addSubview(done);

  KSNibPlaceholder* owner = KSNibPlaceholder::class_()->alloc()->initWithName(KSNibOwner)->autorelease();
  KSDictionary* names = KSDictionary::class_()->dictionaryWithObjectsAndKeys(w, S("window"), beep, S("beep"), volume,
                                                                              S("volume"), done, S("done"));
  KSArray* connectors = KSArray::class_()->arrayWithObjects(
      KSNibOutletConnector::class_()->alloc()->initWithSource_destination_label(owner, beep, S("beep"))->autorelease(),
      KSNibOutletConnector::class_()->alloc()->initWithSource_destination_label(owner, volume, S("volume"))->autorelease(),
      KSNibControlConnector::class_()->alloc()->initWithSource_destination_label(done, owner, S("finish:"))->autorelease());
  KSNibContents* contents = KSNibContents::class_()->alloc()->initWithObjects_names_connectors(
      KSArray::class_()->arrayWithObject(w), names, connectors);
  contents->autorelease();
  std::string path = ::testing::TempDir() + "/CodeBuilt.nib";
  ASSERT_TRUE(contents->writeToFile(S(path.c_str())));

  gw::nib::ReadingForText forText;
  auto* read = ks::asIfInstance<KSNibContents>(KSUnarchiver::class_()->unarchiveObjectWithFile(S(path.c_str())));
  ASSERT_NE(read, nil);
  EXPECT_EQ(gw::nibtext::write(gw::nib::decompile(read)), gwtest::nibText("CodeBuilt"));
}

TEST_F(NibCoding, ContradictoryArchivesAreRefusedNamingTheClass) {
  struct Case {
    const char* name;
    std::function<KSData*()> archive;
    const char* reason;
  };
  const Case cases[] = {
      {"matrix rows",
       [] {
         KSMatrix* m = make<KSMatrix>(KSMatrix::class_(), KSMakeRect(0, 0, 100, 41));
         m->renewRows_columns(2, 1);
         m->_rows = 3;  // for the archive only
         KSData* d = KSArchiver::class_()->archivedDataWithRootObject(m);
         m->_rows = 2;
         return d;
       },
       "KSMatrix: a cell count other than rows times columns"},
      {"pop-up selection",
       [] {
         KSPopUpButton* p = make<KSPopUpButton>(KSPopUpButton::class_(), KSMakeRect(0, 0, 100, 24));
         p->addItemWithTitle(S("Only"));
         p->_selectedIndex = 4;
         KSData* d = KSArchiver::class_()->archivedDataWithRootObject(p);
         p->_selectedIndex = 0;
         return d;
       },
       "KSPopUpButton: a selected index outside the items"},
      {"box position",
       [] {
         KSBox* b = make<KSBox>(KSBox::class_(), KSMakeRect(0, 0, 100, 100));
         b->_titlePosition = 9;
         KSData* d = KSArchiver::class_()->archivedDataWithRootObject(b);
         b->_titlePosition = 2;
         return d;
       },
       "KSBox: a title, content view, position, border or margins out of range"},
      {"cell type",
       [] {
         KSCell* c = KSCell::class_()->alloc()->initTextCell(S("x"))->autorelease();
         c->_type = 7;
         KSData* d = KSArchiver::class_()->archivedDataWithRootObject(c);
         c->_type = KSTextCellType;
         return d;
       },
       "KSCell: a cell type outside 0 to 2"},
      {"font name",
       [] {
         KSData* d =
             KSArchiver::class_()->archivedDataWithRootObject(KSFont::class_()->fontWithName_size(S("DejaVuSans"), 12));
         return gwtest::patched(d, "DejaVuSans", "DejaVuSanz");
       },
       "KSFont: a font name the kit does not know"},
      {"item in two menus",
       [] {
         KSMenu* a = KSMenu::class_()->alloc()->initWithTitle(S("A"))->autorelease();
         KSMenu* b = KSMenu::class_()->alloc()->initWithTitle(S("B"))->autorelease();
         KSMenuItem* item = a->addItemWithTitle_action_keyEquivalent(S("Shared"), nullptr, S(""));
         b->_items->addObject(item);  // past addItem:'s refusal, for the archive only
         KSData* d = KSArchiver::class_()->archivedDataWithRootObject(KSArray::class_()->arrayWithObjects(a, b));
         b->_items->removeObjectIdenticalTo(item);
         return d;
       },
       "KSMenu: an item in two menus"},
      {"tab selection",
       [] {
         KSTabView* t = make<KSTabView>(KSTabView::class_(), KSMakeRect(0, 0, 100, 100));
         KSTabViewItem* foreign = KSTabViewItem::class_()->alloc()->initWithIdentifier(nil)->autorelease();
         KSTabViewItem* own = KSTabViewItem::class_()->alloc()->initWithIdentifier(nil)->autorelease();
         t->addTabViewItem(own);
         t->_selected = foreign;
         KSData* d = KSArchiver::class_()->archivedDataWithRootObject(KSArray::class_()->arrayWithObjects(t, foreign));
         t->_selected = own;
         return d;
       },
       "KSTabView: a selected item that is not one of the items"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;
    KSData* data = c.archive();
    std::string reason = reasonRaisedBy([&] { KSUnarchiver::class_()->unarchiveObjectWithData(data); });
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  // An image without a name has nothing to be found by when read.
  KSImage* unnamed = KSImage::class_()->alloc()->initWithSize(KSMakeSize(2, 2))->autorelease();
  EXPECT_EQ(gwtest::raisedBy([&] { KSArchiver::class_()->archivedDataWithRootObject(unnamed); }),
            "KSInvalidArgumentException");
}

}  // namespace
