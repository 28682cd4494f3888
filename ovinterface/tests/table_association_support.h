// What the table and column association tests share: the people of the
// display group tests (Ann 5, Bob 3, Cid 9, Dee 1, Eve 7) in a group that
// refuses the value "bad" and records the end-editing question it is
// asked, shown by a table of two columns ("name" and "age", bound through
// column associations) in a scroll view of a window ordered front.
#pragma once

#include <string>

#include "keelson/objects/KSGeometry.h"
#include "ovinterface/OVColumnAssociation.h"
#include "ovinterface/OVTableViewAssociation.h"
#include "ovinterface/tests/association_test_support.h"
#include "ovinterface/tests/display_group_test_support.h"

struct KSScrollView;
struct KSTableColumn;
struct KSTableView;
struct KSWindow;

// setValue:forObjectAtIndex:key: answers NO, writing nothing, for "bad".
struct TVRefusingGroup : AssocAskingGroup {
  KS_CLASS_FACE(TVRefusingGroup)
};

namespace ovitest {

class TableAssociationTest : public DisplayGroupTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The window "People" (rows 19 apart, 17 high; the clip 196 × 95 shows
  // five rows) with the table in it; recording draws into a recording.
  void make(bool recording = false, bool bindColumns = true);
  // A column association on column (0 name, 1 age) bound to key.
  OVColumnAssociation* bindColumn(int column, const char* key);
  KSTableColumn* column(int index);
  OVTableViewAssociation* tableAssociation();
  KSPoint cellPoint(int column, int row);
  std::string tableSelection();  // "1 3"
  // Events until none comes for a while, then the end of the event.
  void pump();

  ValidationRecorder recorder;
  KSWindow* window = nullptr;  // retained
  KSScrollView* scroll = nullptr;
  KSTableView* table = nullptr;
};

}  // namespace ovitest
