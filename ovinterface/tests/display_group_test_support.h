// What the display group tests share: people as mutable dictionaries
// (name and age) in a dictionary data source, a group fetched from it, a
// delegate that notes what it is told and answers NO to the questions it
// is told to refuse, an editing association that may refuse to end, a person whose age cannot be read, and the log lines
// written meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"

struct KSApplication;
struct KSArray;
struct KSData;
struct OVDictionaryDataSource;
struct OVDisplayGroup;

struct DGDelegate : KSObject {
  KS_CLASS_FACE(DGDelegate)
  void* _refused;  // owned std::set<std::string> of the selectors answered NO
  void* _told;     // owned std::vector<std::string>: "selector" for each message
  KSArray* _display;  // answer to displayGroup:displayArrayForObjects: when set (retained)
  KSArray* _askedIndexes;  // the indexes displayGroup:shouldChangeSelectionToIndexes: was last asked with (retained)
  BOOL _offersDisplay;

  std::set<std::string>& refused() { return *static_cast<std::set<std::string>*>(_refused); }
  std::vector<std::string>& told() { return *static_cast<std::vector<std::string>*>(_told); }
};

// An association editing a control: endEditing answers _ends and counts
// the questions.
struct DGEditor : KSObject {
  KS_CLASS_FACE(DGEditor)
  BOOL _ends;
  int _asked;
};

// A person whose name reads as "Bomb" and whose age raises when read.
struct DGBomb : KSObject {
  KS_CLASS_FACE(DGBomb)
};

namespace ovitest {

KSString* S(const char* text);
std::string text(KSString* s);
// The names of the objects in order, joined by commas.
std::string names(KSArray* objects);
// The name of the object's class, or "nil".
std::string className(id object);
// The index numbers, joined by commas.
std::string indexes(KSArray* numbers);
KSArray* numbers(std::initializer_list<unsigned> values);
// A new person (autoreleased mutable dictionary).
id person(const char* name, int age);
// The sort orderings on key, ascending (compareAscending:) or descending.
KSArray* orderedBy(const char* key, bool ascending = true);

// Writes the archive under name into the directory TARVO_FUZZ_SEED_DIR
// names, when it is set: the seeds of fuzz/display_group_archive.cpp.
void keepAsSeed(KSData* archive, const char* name);

// The log lines written while it lives.
struct LogCapture {
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines;
  void* saved;
};

class DisplayGroupTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A new delegate refusing the given questions, set as the group's.
  DGDelegate* delegateRefusing(std::set<std::string> refused);
  // Runs the end of the event: every queued observer up to priority 6.
  void endOfEvent();

  ks::AutoreleasePool* pool = nullptr;
  KSApplication* application = nullptr;
  KSArray* people = nullptr;                // retained: Ann 5, Bob 3, Cid 9, Dee 1, Eve 7
  OVDictionaryDataSource* source = nullptr;  // retained
  OVDisplayGroup* group = nullptr;           // retained; fetched from source
  DGDelegate* delegate = nullptr;            // retained when made
};

}  // namespace ovitest
