// KSComboBox, a text field with a list of values to choose from: its own
// items, or with usesDataSource the data source's (numberOfItemsInComboBox:,
// comboBox:objectValueForItemAtIndex:, comboBox:indexOfItemWithStringValue:,
// comboBox:completedString:). Selecting an item makes it the field's value
// and posts KSComboBoxSelectionDidChangeNotification, which the delegate
// hears as comboBoxSelectionDidChange:. With completes, text typed at the
// end of the field is completed from the first item that starts with it,
// the added part selected. The items' own operations raise
// KSInternalInconsistencyException while a data source is used, and the
// data source's answers are asked only then.
#pragma once

#include "platform/glasswork/KSTextField.h"

struct KSArray;
struct KSMutableArray;

extern "C" {
extern KSString* const KSComboBoxSelectionDidChangeNotification;
}

struct KSComboBoxCell : KSTextFieldCell {
  KS_CLASS_FACE(KSComboBoxCell)

  KSMutableArray* _items;
  id _dataSource;  // not retained
  int _selectedIndex;
  BOOL _usesDataSource;
  BOOL _completes;
};

struct KSComboBox : KSTextField {
  KS_CLASS_FACE(KSComboBox)

  BOOL _completing;  // inserting a completion, which completes nothing more

  BOOL usesDataSource() { return ks::send<BOOL>(this, ks::sel<"usesDataSource">()); }
  void setUsesDataSource(BOOL flag) { ks::send<void>(this, ks::sel<"setUsesDataSource:">(), flag); }
  id dataSource() { return ks::send<id>(this, ks::sel<"dataSource">()); }
  void setDataSource(id source) { ks::send<void>(this, ks::sel<"setDataSource:">(), source); }
  BOOL completes() { return ks::send<BOOL>(this, ks::sel<"completes">()); }
  void setCompletes(BOOL flag) { ks::send<void>(this, ks::sel<"setCompletes:">(), flag); }

  void addItemWithObjectValue(id v) { ks::send<void>(this, ks::sel<"addItemWithObjectValue:">(), v); }
  void addItemsWithObjectValues(KSArray* vs) { ks::send<void>(this, ks::sel<"addItemsWithObjectValues:">(), vs); }
  void insertItemWithObjectValue_atIndex(id v, int i) {
    ks::send<void>(this, ks::sel<"insertItemWithObjectValue:atIndex:">(), v, i);
  }
  void removeItemAtIndex(int i) { ks::send<void>(this, ks::sel<"removeItemAtIndex:">(), i); }
  void removeAllItems() { ks::send<void>(this, ks::sel<"removeAllItems">()); }
  KSArray* objectValues() { return ks::send<KSArray*>(this, ks::sel<"objectValues">()); }

  int numberOfItems() { return ks::send<int>(this, ks::sel<"numberOfItems">()); }
  // An index outside the items raises KSRangeException.
  id itemObjectValueAtIndex(int i) { return ks::send<id>(this, ks::sel<"itemObjectValueAtIndex:">(), i); }
  // -1 when none.
  int indexOfItemWithObjectValue(id v) { return ks::send<int>(this, ks::sel<"indexOfItemWithObjectValue:">(), v); }
  // -1 deselects; another index outside raises KSRangeException.
  void selectItemAtIndex(int i) { ks::send<void>(this, ks::sel<"selectItemAtIndex:">(), i); }
  void deselectItemAtIndex(int i) { ks::send<void>(this, ks::sel<"deselectItemAtIndex:">(), i); }
  int indexOfSelectedItem() { return ks::send<int>(this, ks::sel<"indexOfSelectedItem">()); }
  id objectValueOfSelectedItem() { return ks::send<id>(this, ks::sel<"objectValueOfSelectedItem">()); }
  // The first item's string that starts with text (the data source's
  // answer when it gives one), else nil.
  KSString* completedString(KSString* text) { return ks::send<KSString*>(this, ks::sel<"completedString:">(), text); }
  void noteNumberOfItemsChanged() { ks::send<void>(this, ks::sel<"noteNumberOfItemsChanged">()); }
  void reloadData() { ks::send<void>(this, ks::sel<"reloadData">()); }
};
