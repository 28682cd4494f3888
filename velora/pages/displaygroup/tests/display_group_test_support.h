// What the display group tests share: people of a small class description
// (name and age) in an editing context, an array data source over them, a
// group over that source, and a delegate that answers every question of
// the group, NO to those it is told to refuse, and notes what it is told.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "ovcontrol/OVClassDescription.h"
#include "velora/server/tests/message_test_support.h"

struct KSArray;
struct KSData;
struct KSMutableArray;
struct OVArrayDataSource;
struct OVEditingContext;
struct OVQualifier;
struct VLDisplayGroup;

// Entity "DGPerson": attributes name and age (not below 0), no
// relationships; new instances are generic records.
struct DGPersonDescription : OVClassDescription {
  KS_CLASS_FACE(DGPersonDescription)
};

struct DGDelegate : KSObject {
  KS_CLASS_FACE(DGDelegate)
  void* _refused;  // owned std::set<std::string> of the selectors answered NO
  void* _told;     // owned std::vector<std::string>: "selector" for each message
  KSArray* _display;  // answer to displayGroup:displayArrayForObjects: when set (retained)

  std::set<std::string>& refused() { return *static_cast<std::set<std::string>*>(_refused); }
  std::vector<std::string>& told() { return *static_cast<std::vector<std::string>*>(_told); }
};

namespace dgtest {

// Strings to and from UTF-8 text, shared with the request and response tests.
using velora_test::stringOfUTF8;
using velora_test::utf8Text;
// The text of the value of key, "(nil)" for none.
std::string valueOf(id object, const char* key);
// The names of the objects in order, joined by commas.
std::string names(KSArray* objects);
// The index numbers, joined by commas.
std::string indexes(KSArray* numbers);
// The numbers as an array.
KSArray* numbers(std::initializer_list<unsigned> values);
OVQualifier* qualifierOf(const char* format);
// A dictionary of a property list whose all-digit texts are numbers.
KSDictionary* valuesOf(const char* plist);

// Writes the archive under name into the directory TARVO_FUZZ_SEED_DIR
// names, when it is set: the seeds of fuzz/display_group_archive.cpp are
// the tests' archives.
void keepAsSeed(KSData* archive, const char* name);

// Person i is "Jo NN" when i is a multiple of 5, else "Al NN", aged i.
std::string personName(int i);

class DisplayGroupTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new person inserted into the editing context (autoreleased).
  id person(const std::string& name, int age);
  // The people of the source, in order.
  id at(uint32_t index);
  // A new delegate refusing the given questions, set as the group's.
  DGDelegate* delegateRefusing(std::set<std::string> refused);

  ks::AutoreleasePool* pool = nullptr;
  OVEditingContext* ec = nullptr;              // retained
  DGPersonDescription* description = nullptr;  // retained
  OVArrayDataSource* source = nullptr;         // retained
  VLDisplayGroup* group = nullptr;             // retained; fetched from source
  KSMutableArray* people = nullptr;            // retained: the 25 people in order
};

}  // namespace dgtest
