// The action and insertion associations on kit buttons: when each enables
// its button, the message an action key names sent to each selected object
// as its method takes it (or skipped with a log line), looked up once per
// action, and selected objects added to a relationship of another group's
// selected object.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVActionAssociation.h"
#include "ovinterface/OVActionInsertionAssociation.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/control_association_test_support.h"
#include "platform/glasswork/KSButton.h"

// A worker answering promote, assignTo: (one object), pair:with: (two) and
// rate: (a number, not an object); each message is noted.
struct ACWorker : KSObject {
  KS_CLASS_FACE(ACWorker)
  KSMutableDictionary* _values;  // name, flag, staff
};

// A button stand-in that takes a target and an action but has no enabled
// state.
struct ACPlainTrigger : KSObject {
  KS_CLASS_FACE(ACPlainTrigger)
  id _target;
  SEL _action;
};

// A key that counts how often its characters are asked for as a C string
// (the selector's look-up).
struct ACCountingKey : KSString {
  KS_CLASS_FACE(ACCountingKey)
  KSString* _real;
  int _cStrings;
};

namespace {

using ks::str;
using ovitest::numbers;
using ovitest::S;
using ovitest::text;

std::vector<std::string> received;

std::string nameOf(id object) {
  if (!object) return "nil";
  return text(ks::as<KSString>(ks::rootFace(object)->valueForKey(str<"name">())));
}

KSMutableDictionary* values(ACWorker* self) {
  if (!self->_values) self->_values = KSMutableDictionary::class_()->alloc()->init();
  return self->_values;
}
id workerValue(ACWorker* self, SEL, KSString* key) { return values(self)->objectForKey(key); }
void promote(ACWorker* self, SEL) { received.push_back(nameOf(self) + " promote"); }
void assignTo(ACWorker* self, SEL, id other) { received.push_back(nameOf(self) + " assignTo: " + nameOf(other)); }
void pairWith(ACWorker* self, SEL, id a, id b) {
  received.push_back(nameOf(self) + " pair: " + nameOf(a) + " with: " + nameOf(b));
}
void rate(ACWorker* self, SEL, double r) { received.push_back(nameOf(self) + " rate: " + std::to_string(r)); }
// The relationship's both sides: the added one's "boss" and the owner's "staff".
void addToBothSides(ACWorker* self, SEL, id object, KSString* key) {
  received.push_back(nameOf(self) + " adds " + nameOf(object) + " to " + text(key));
}
void workerDealloc(ACWorker* self, SEL cmd) {
  KSRelease(self->_values);
  ks::sendSuper<void>(&ACWorker::_obrt_class, self, cmd);
}

void setTarget(ACPlainTrigger* self, SEL, id target) { self->_target = target; }
id target(ACPlainTrigger* self, SEL) { return self->_target; }
void setAction(ACPlainTrigger* self, SEL, SEL action) { self->_action = action; }

uint32_t keyLength(ACCountingKey* self, SEL) { return self->_real->length(); }
unichar keyCharacter(ACCountingKey* self, SEL, uint32_t i) { return self->_real->characterAtIndex(i); }
const char* keyCString(ACCountingKey* self, SEL) {
  self->_cStrings++;
  return self->_real->cString();
}
void keyDealloc(ACCountingKey* self, SEL cmd) {
  KSRelease(self->_real);
  ks::sendSuper<void>(&ACCountingKey::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(ACWorker, KSObject);
KS_REGISTER_CLASS(ACWorker,
                  {
                      ks::method<workerValue>("valueForKey:"),
                      ks::method<workerValue>("valueForKeyPath:"),
                      ks::method<promote>("promote"),
                      ks::method<assignTo>("assignTo:"),
                      ks::method<pairWith>("pair:with:"),
                      ks::method<rate>("rate:"),
                      ks::method<addToBothSides>("addObject:toBothSidesOfRelationshipWithKey:"),
                      ks::method<workerDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&ACWorker::_values>("_values")});
KS_CLASS_DEFINITION(ACPlainTrigger, KSObject);
KS_REGISTER_CLASS(ACPlainTrigger,
                  {
                      ks::method<setTarget>("setTarget:"),
                      ks::method<target>("target"),
                      ks::method<setAction>("setAction:"),
                  },
                  {}, {});
KS_CLASS_DEFINITION(ACCountingKey, KSString);
KS_REGISTER_CLASS(ACCountingKey,
                  {
                      ks::method<keyLength>("length"),
                      ks::method<keyCharacter>("characterAtIndex:"),
                      ks::method<keyCString>("cString"),
                      ks::method<keyDealloc>("dealloc"),
                  },
                  {}, {});

namespace {

ACWorker* worker(const char* name, id flag = nil) {
  ACWorker* w = ACWorker::class_()->alloc()->init()->autorelease();
  values(w)->setObject_forKey(S(name), str<"name">());
  if (flag) values(w)->setObject_forKey(flag, str<"flag">());
  return w;
}

class ActionAssociation : public ovitest::ControlWindowTest {
 protected:
  void SetUp() override {
    ovitest::ControlWindowTest::SetUp();
    received.clear();
    button = ks::as<KSButton>(add(KSButton::class_(), 10, 10, 100, 24));
    // Wes and Val are workers, Dot a dictionary that answers none of their messages.
    KSMutableDictionary* dot = KSMutableDictionary::class_()->dictionary();
    dot->setObject_forKey(S("Dot"), str<"name">());
    actions = groupOf(KSArray::class_()->arrayWithObjects(worker("Wes"), dot, worker("Val")));
  }
  void TearDown() override {
    for (OVAssociation* a : made) {
      a->breakConnection();
      KSRelease(a);
    }
    ovitest::ControlWindowTest::TearDown();
  }
  OVDisplayGroup* groupOf(KSArray* objects) {
    OVDisplayGroup* g = OVDisplayGroup::class_()->alloc()->init()->autorelease();
    OVDictionaryDataSource* s = OVDictionaryDataSource::class_()->alloc()->init()->autorelease();
    s->setArray(objects);
    g->setDataSource(s);
    g->fetch();
    return g;
  }
  template <class A>
  A* connect(id object, std::initializer_list<std::tuple<const char*, OVDisplayGroup*, KSString*>> bindings) {
    A* a = ks::as<A>(A::class_()->alloc()->initWithObject(object));
    for (auto& [aspect, on, key] : bindings) a->bindAspect_displayGroup_key(S(aspect), on, key);
    a->establishConnection();
    made.push_back(a);
    return a;
  }
  void select(OVDisplayGroup* g, const std::vector<unsigned>& rows) {
    g->setSelectionIndexes(rows.empty()       ? numbers({})
                           : rows.size() == 1 ? numbers({rows[0]})
                                              : numbers({rows[0], rows[1]}));
  }
  KSButton* button = nullptr;
  OVDisplayGroup* actions = nullptr;
  std::vector<OVAssociation*> made;
};

// Enabled only with a selection in the action group, a selected object in
// the argument group when that aspect is bound, and an enabled value of
// none or exactly 1.
TEST_F(ActionAssociation, TheButtonIsEnabledByTheSelectionsAndTheEnabledValue) {
  struct Case {
    std::vector<unsigned> selected;
    bool argumentBound;
    std::vector<unsigned> argumentSelected;
    int flag;  // Wes's and Val's "flag"; -1 none, -2 a dictionary (no number)
    bool expected;
  } cases[] = {
      {{0}, false, {}, -2, false}, {{0}, false, {}, -1, true},  {{}, false, {}, -1, false},   {{0, 2}, false, {}, -1, true},
      {{0}, false, {}, 1, true},   {{0}, false, {}, 2, false},   {{0}, false, {}, 0, false},
      {{0}, true, {1}, -1, true},  {{0}, true, {}, -1, false},   {{}, true, {1}, -1, false},
      {{0}, true, {1}, 2, false},
  };
  for (const Case& c : cases) {
    for (unsigned i : {0u, 2u}) {
      auto* w = ks::as<ACWorker>(actions->allObjects()->objectAtIndex(i));
      if (c.flag == -2) values(w)->setObject_forKey(KSMutableDictionary::class_()->dictionary(), str<"flag">());
      else if (c.flag < 0) values(w)->removeObjectForKey(str<"flag">());
      else values(w)->setObject_forKey(KSNumber::class_()->numberWithInt(c.flag), str<"flag">());
    }
    select(actions, c.selected);
    select(group, c.argumentSelected);
    OVActionAssociation* a =
        c.argumentBound ? connect<OVActionAssociation>(button, {{"action", actions, S("promote")},
                                                                {"argument", group, nullptr},
                                                                {"enabled", actions, S("flag")}})
                        : connect<OVActionAssociation>(
                              button, {{"action", actions, S("promote")}, {"enabled", actions, S("flag")}});
    button->setEnabled(!c.expected);
    actions->redisplay();
    endOfEvent();
    EXPECT_EQ(bool(button->isEnabled()), c.expected)
        << c.selected.size() << " selected, argument " << (c.argumentBound ? "bound, " : "unbound, ")
        << c.argumentSelected.size() << " selected there, flag " << c.flag;
    EXPECT_EQ(bool(a->enabled()), c.expected);
    a->breakConnection();
  }
}

// Each selected object in order receives the message as its method takes
// it; one that does not answer it, or whose method takes what the action
// cannot give, is skipped with a line and the others still receive it.
TEST_F(ActionAssociation, TheActionSendsTheKeysMessageToEachSelectedObject) {
  struct Case {
    const char* name;
    std::vector<unsigned> selected;  // Wes 0, Dot 1, Val 2
    const char* key;                 // nullptr: none bound
    bool argumentBound;
    std::vector<unsigned> argumentSelected;  // in the people: Ann 0, Bob 1
    std::vector<std::string> received;
    std::vector<std::string> logged;  // what follows "*** -[OVActionAssociation action:]: "
  } cases[] = {
      {"no argument", {0, 2}, "promote", false, {}, {"Wes promote", "Val promote"}, {}},
      {"one of two does not answer",
       {0, 1},
       "promote",
       false,
       {},
       {"Wes promote"},
       {"does not respond to selector for action key 'promote'"}},
      {"the argument group's selected object", {0, 2}, "assignTo:", true, {1}, {"Wes assignTo: Bob",
       "Val assignTo: Bob"}, {}},
      {"the argument bound, nothing selected there: no argument", {0}, "promote", true, {}, {"Wes promote"}, {}},
      {"the argument bound, nothing selected there: nil to a method taking one", {0}, "assignTo:", true, {},
       {"Wes assignTo: nil"}, {}},
      {"a method taking one with no argument aspect",
       {0},
       "assignTo:",
       false,
       {},
       {},
       {"takes an argument for action key 'assignTo:' and no argument aspect is bound"}},
      {"a method taking two",
       {0},
       "pair:with:",
       true,
       {1},
       {},
       {"takes other than no argument or one object for action key 'pair:with:'"}},
      {"a method taking a number",
       {2},
       "rate:",
       true,
       {1},
       {},
       {"takes other than no argument or one object for action key 'rate:'"}},
      {"a key naming no method",
       {0, 2},
       "fly",
       false,
       {},
       {},
       {"does not respond to selector for action key 'fly'", "does not respond to selector for action key 'fly'"}},
      {"no key", {0}, nullptr, false, {}, {}, {"cannot find selector for action key '"}},
  };
  for (const Case& c : cases) {
    received.clear();
    select(actions, c.selected);
    select(group, c.argumentSelected);
    KSString* key = c.key ? S(c.key) : nullptr;
    if (c.argumentBound)
      connect<OVActionAssociation>(button, {{"action", actions, key}, {"argument", group, nullptr}});
    else
      connect<OVActionAssociation>(button, {{"action", actions, key}});
    ovitest::LogCapture log;
    button->performClick(nil);
    EXPECT_EQ(received, c.received) << c.name;
    ASSERT_EQ(log.lines.size(), c.logged.size()) << c.name;
    for (size_t i = 0; i < c.logged.size(); i++) {
      EXPECT_EQ(log.lines[i].find("*** -[OVActionAssociation action:]: "), 0u) << log.lines[i];
      EXPECT_NE(log.lines[i].find(c.logged[i]), std::string::npos) << c.name << ": " << log.lines[i];
    }
    // Lines about an object name its class.
    for (const std::string& line : log.lines) {
      if (line.find("cannot find selector") == std::string::npos) {
        EXPECT_NE(line.find("class '"), std::string::npos) << line;
      }
    }
    made.back()->breakConnection();
  }
}

// The selector is looked up once per action, not once per object.
TEST_F(ActionAssociation, TheSelectorIsLookedUpOncePerAction) {
  ACCountingKey* key = ACCountingKey::class_()->alloc()->init()->autorelease();
  key->_real = S("promote")->retain();
  actions->setObjectArray(KSArray::class_()->arrayWithObjects(worker("Wes"), worker("Kay"), worker("Val")));
  actions->setSelectionIndexes(numbers({0, 1, 2}));
  connect<OVActionAssociation>(button, {{"action", actions, key}});
  key->_cStrings = 0;
  button->performClick(nil);
  EXPECT_EQ(received, (std::vector<std::string>{"Wes promote", "Kay promote", "Val promote"}));
  EXPECT_EQ(key->_cStrings, 1);
}

// The insertion button: enabled with source objects, one destination and
// an enabled value of none or 1; a trigger without an enabled state is
// left alone; the action adds each source object in order.
TEST_F(ActionAssociation, TheInsertionButtonAddsTheSourceObjectsToTheDestination) {
  OVDisplayGroup* bosses = groupOf(KSArray::class_()->arrayWithObjects(worker("Max"), worker("Liz")));
  struct Case {
    std::vector<unsigned> sources, destinations;
    int flag;  // the bosses' "flag"; -1 none
    bool expected;
  } cases[] = {
      {{0}, {0}, -1, true},   {{0, 2}, {1}, -1, true}, {{}, {0}, -1, false},  {{0}, {}, -1, false},
      {{0}, {0, 1}, -1, false}, {{0}, {0}, 1, true},   {{0}, {0}, 2, false},
  };
  for (const Case& c : cases) {
    for (unsigned i : {0u, 1u}) {
      auto* w = ks::as<ACWorker>(bosses->allObjects()->objectAtIndex(i));
      if (c.flag < 0) values(w)->removeObjectForKey(str<"flag">());
      else values(w)->setObject_forKey(KSNumber::class_()->numberWithInt(c.flag), str<"flag">());
    }
    select(actions, c.sources);
    select(bosses, c.destinations);
    OVAssociation* a = connect<OVActionInsertionAssociation>(
        button, {{"source", actions, nullptr}, {"destination", bosses, S("staff")}, {"enabled", bosses, S("flag")}});
    button->setEnabled(!c.expected);
    bosses->redisplay();
    endOfEvent();
    EXPECT_EQ(bool(button->isEnabled()), c.expected)
        << c.sources.size() << " sources, " << c.destinations.size() << " destinations, flag " << c.flag;
    a->breakConnection();
  }
  // Sent with two sources and one destination: both added, in order.
  select(actions, {0, 2});
  select(bosses, {1});
  connect<OVActionInsertionAssociation>(button, {{"source", actions, nullptr}, {"destination", bosses, S("staff")}});
  bosses->redisplay();
  endOfEvent();
  ASSERT_TRUE(button->isEnabled());
  received.clear();
  button->performClick(nil);
  EXPECT_EQ(received, (std::vector<std::string>{"Liz adds Wes to staff", "Liz adds Val to staff"}));
  made.back()->breakConnection();
  // Sent with no destination (as a disabled button's action is not):
  // nothing is added.
  select(bosses, {});
  OVActionInsertionAssociation* none = connect<OVActionInsertionAssociation>(
      button, {{"source", actions, nullptr}, {"destination", bosses, S("staff")}});
  received.clear();
  none->action(nil);
  EXPECT_TRUE(received.empty());
  none->breakConnection();
  // A trigger with no enabled state: connected as target, left alone by notices.
  ACPlainTrigger* trigger = ACPlainTrigger::class_()->alloc()->init()->autorelease();
  OVAssociation* plain = connect<OVActionInsertionAssociation>(
      trigger, {{"source", actions, nullptr}, {"destination", bosses, S("staff")}});
  EXPECT_EQ(trigger->_target, static_cast<id>(plain));
  EXPECT_EQ(trigger->_action, ks::sel<"action:">());
  bosses->redisplay();
  endOfEvent();  // no setEnabled: sent: it would raise
  plain->breakConnection();
  EXPECT_EQ(trigger->_target, nil);  // no freed target left behind
}

}  // namespace
