// Fixtures of the editing-context saving and reset tests: records that tell
// the observer center of each change (so an editing context hears them), a
// description that owns chosen relationships, makes instances for a parent
// context and refuses records by name, a parent store that records what each
// save handed it, and a delegate and message handler that record their calls.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "class_description_fixtures.h"
#include "editing_context_fixtures.h"
#include "ovcontrol/OVObjectStore.h"

struct KSMutableArray;
struct OVEditingContext;

// Refuses to save a record whose "name" is "bad" ("bad name") and to delete
// one whose "name" is "keep" ("kept"), or one holding a destination under a
// key whose rule is deny ("denied <key>").
struct SaveDescription : TestDescription {
  KS_CLASS_FACE(SaveDescription)
  KSArray* _owned;  // owned: the keys whose destinations the records own
};
SaveDescription* makeSaveDescription(const char* entity, std::initializer_list<const char*> attributes,
                                     std::initializer_list<const char*> toOne = {},
                                     std::initializer_list<const char*> toMany = {},
                                     std::initializer_list<const char*> owned = {});

// A record whose willChange reaches the observer center (and is counted).
struct SaveRecord : TestRecord {
  KS_CLASS_FACE(SaveRecord)
};
SaveRecord* makeSaveRecord(OVClassDescription* description, const char* name = nullptr);
// The names of the records in an array, sorted, joined by ",".
std::string namesOf(KSArray* records);

// A parent store that keeps, per save, the names of the context's inserted,
// updated and deleted objects; raises "store refused" when _refuse is set.
// With _lateInsert set it then inserts that object into the context and
// keeps the inserted objects' names once more.
struct RecordingStore : OVObjectStore {
  KS_CLASS_FACE(RecordingStore)
  KSMutableArray* _saves;  // owned: one array of three (or four) name lists per save
  BOOL _refuse;
  id _lateInsert;  // not retained
};
RecordingStore* makeRecordingStore();
struct SaveSeen {
  std::string inserted, updated, deleted;
  std::string insertedAfterLateInsert;  // "none" without _lateInsert
};
std::vector<SaveSeen> savesOf(RecordingStore* store);

// Delegate, editor and message handler at once: answers
// editingContextShouldValidateChanges: and editingContext:shouldPresentException:
// as set, keeps the reasons presented, and appends its role to
// willSaveOrder() when told editingContextWillSaveChanges:. As an observer
// of a save notification (noteSave:) it keeps the user info as text,
// "deleted=... inserted=... updated=..." with the keys and names sorted.
struct SaveListener : KSObject {
  KS_CLASS_FACE(SaveListener)
  BOOL _validates;
  BOOL _presents;
  int _shouldValidate;
  KSMutableArray* _messages;  // owned
  KSMutableArray* _notes;     // owned
  const char* _role;
};
SaveListener* makeListener(const char* role);
std::vector<std::string>& willSaveOrder();
