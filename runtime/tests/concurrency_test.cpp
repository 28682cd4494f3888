// Threads meeting the runtime's shared state: first sends racing into
// +initialize, sends running while categories change method lists,
// questions about methods asked while methods come and go, and look-ups
// by name running while classes are added and posed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ks_runtime.h"

namespace {

struct SlowInit : obrt_object {
  struct Meta : obrt_class {
    int ready() { return ks::send<int>(this, ks::sel<"ready">()); }
  };
  KS_CLASS_FACE(SlowInit)
};

std::atomic<int> initializeRuns{0};
std::atomic<int> initializeDone{0};

void slowInitialize(Class, SEL) {
  initializeRuns++;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  initializeDone = 1;
}
// Answers whether +initialize had finished when the message arrived.
int ready(Class, SEL) { return initializeDone.load(); }

struct Busy : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(Busy)
  int answer() { return ks::send<int>(this, ks::sel<"answer">()); }
};
int busyAnswer(Busy*, SEL) { return 5; }

// Gains and loses methods while threads ask about them.
struct Changing : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(Changing)
  int answer() { return ks::send<int>(this, ks::sel<"answer">()); }
};

struct Seen : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(Seen)
};
struct SeenImposter : Seen {
  KS_CLASS_FACE(SeenImposter)
};

// A run-time class: a copy of from's records under a new name.
Class copyOf(Class from, const char* name) {
  auto* meta = static_cast<Class>(malloc(sizeof(obrt_class)));
  auto* cls = static_cast<Class>(malloc(sizeof(obrt_class)));
  memcpy(meta, from->isa, sizeof(obrt_class));
  memcpy(cls, from, sizeof(obrt_class));
  cls->isa = meta;
  cls->name = meta->name = strdup(name);
  return cls;
}
int other(Busy*, SEL) { return 6; }

// Runs body on n threads started together through the runtime's threads.
template <class Body>
void onThreads(int n, Body body) {
  struct Start {
    Body* body;
    std::atomic<int>* go;
    std::atomic<int>* finished;
  };
  std::atomic<int> go{0}, finished{0};
  Start start{&body, &go, &finished};
  for (int i = 0; i < n; i++) {
    cthread_t t = cthread_fork(
        [](void* p) -> void* {
          Start* s = static_cast<Start*>(p);
          while (!s->go->load()) {
          }
          (*s->body)();
          (*s->finished)++;
          return nullptr;
        },
        &start);
    cthread_detach(t);
  }
  go = 1;
  while (finished.load() < n) std::this_thread::yield();
}

}  // namespace

KS_ROOT_CLASS_DEFINITION(SlowInit);
KS_REGISTER_CLASS(SlowInit, {}, {ks::method<slowInitialize>("initialize"), ks::method<ready>("ready")});
KS_ROOT_CLASS_DEFINITION(Busy);
KS_REGISTER_CLASS(Busy, {ks::method<busyAnswer>("answer")});
KS_ROOT_CLASS_DEFINITION(Changing);
KS_REGISTER_CLASS(Changing, {ks::method<busyAnswer>("answer")});
KS_ROOT_CLASS_DEFINITION(Seen);
KS_REGISTER_CLASS(Seen, {});
KS_CLASS_DEFINITION(SeenImposter, Seen);
KS_REGISTER_CLASS(SeenImposter, {});

TEST(Concurrency, InitializeRunsOnceUnderConcurrentFirstSends) {
  std::atomic<int> sawUnready{0};
  onThreads(8, [&] {
    if (!SlowInit::class_()->ready()) sawUnready++;
  });
  EXPECT_EQ(initializeRuns.load(), 1);
  EXPECT_EQ(sawUnready.load(), 0);
}

TEST(Concurrency, SendsWhileCategoriesAreAdded) {
  Busy* object = static_cast<Busy*>(static_cast<void*>(class_createInstanceFromZone(Busy::class_(), 0, nullptr)));
  std::atomic<bool> stop{false};
  std::atomic<long> sends{0}, wrong{0};
  obrt_setMultithreaded(1);  // the adder is a plain thread: tell the runtime first
  std::atomic<int> sendersStarted{0};
  std::thread adder([&] {
    // Changes must overlap the sends: wait until every sender runs.
    while (sendersStarted.load() < 8) std::this_thread::yield();
    // Each category adds a method under a new name, which flushes every cache.
    static std::deque<std::string> names;  // registered names must outlive the runtime's use
    for (int i = 0; i < 200; i++) {
      names.push_back("extra" + std::to_string(i));
      const char* name = names.back().c_str();
      ks::CategoryRegistration("Busy", name, {ks::method<other>(name)});
    }
    stop = true;
  });
  onThreads(8, [&] {
    sendersStarted++;
    while (!stop.load()) {
      if (object->answer() != 5) wrong++;
      sends++;
    }
  });
  adder.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(sends.load(), 0);
  EXPECT_EQ(ks::send<int>(object, sel_registerName("extra199")), 6);
  free(object);
}

// Answers are cached, a no as well as a yes, while one thread adds method
// lists one by one and then removes them: a question asked after a list
// was added, and before its removal began, answers yes; one asked after
// its removal answers no.
TEST(Concurrency, RespondsToWhileMethodsAreAddedAndRemoved) {
  constexpr int kLists = 150;
  Changing* object = static_cast<Changing*>(static_cast<void*>(class_createInstanceFromZone(Changing::class_(), 0, nullptr)));
  ASSERT_EQ(object->answer(), 5);  // initialized: answers are cached from here on
  Class cls = Changing::class_();
  std::vector<SEL> sels;
  std::vector<obrt_method_list*> lists;
  for (int i = 0; i < kLists; i++) {
    sels.push_back(sel_registerName(("gained" + std::to_string(i)).c_str()));
    lists.push_back(ks::makeMethodList({ks::method<other>(sel_getName(sels.back()))}));
  }
  SEL never = sel_registerName("neverGained");

  obrt_setMultithreaded(1);
  std::atomic<int> added{0}, removalsStarted{0}, removed{0}, readersStarted{0};
  std::atomic<bool> stop{false};
  std::atomic<long> questions{0}, wrong{0};
  std::thread changer([&] {
    while (readersStarted.load() < 4) std::this_thread::yield();
    // Each state lasts a while, so that an answer cached across a change
    // is asked for again before the next change empties the cache.
    auto letReadersAsk = [&] {
      long mark = questions.load();
      while (questions.load() < mark + 64) std::this_thread::yield();
    };
    for (int i = 0; i < kLists; i++) {
      class_addMethods(cls, lists[i]);
      added = i + 1;
      letReadersAsk();
    }
    for (int i = 0; i < kLists; i++) {
      removalsStarted = i + 1;
      class_removeMethods(cls, lists[i]);
      removed = i + 1;
      letReadersAsk();
    }
    stop = true;
  });
  onThreads(4, [&] {
    readersStarted++;
    for (uint32_t k = 0; !stop.load(); k++) {
      int gone = removed.load();
      int present = added.load();
      // Any selector, or the one last added or last removed, whose
      // answer a stale cache entry would give wrong.
      int which = k % 3 == 0 ? static_cast<int>(k / 3 % kLists) : k % 3 == 1 ? present - 1 : gone - 1;
      if (which < 0) which = 0;
      BOOL answer = class_respondsToMethod(cls, sels[which]);
      if (which < gone && answer) wrong++;
      if (which < present && which >= removalsStarted.load() && !answer) wrong++;
      if (class_respondsToMethod(cls, never)) wrong++;
      if (object->answer() != 5) wrong++;
      questions++;
    }
  });
  changer.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(questions.load(), 0);
  for (SEL sel : sels) EXPECT_FALSE(class_respondsToMethod(cls, sel));
  for (obrt_method_list* list : lists) free(list);
  free(object);
}

// Look-ups by name take no lock: while the table grows past several
// rebuilds and a class poses as another, a name always finds a class,
// and the posed name finds the original or the imposter, never nothing.
TEST(Concurrency, LookupsByNameWhileClassesAreAddedAndPosed) {
  Class original = Seen::class_();
  Class imposter = SeenImposter::class_();
  obrt_setMultithreaded(1);
  std::atomic<bool> stop{false};
  std::atomic<long> lookups{0}, missed{0};
  std::atomic<int> readersStarted{0};
  std::vector<std::string> names;
  for (int i = 0; i < 3000; i++) names.push_back("LookupTarget" + std::to_string(i));
  std::atomic<int> added{0};
  std::thread writer([&] {
    while (readersStarted.load() < 4) std::this_thread::yield();
    for (int i = 0; i < 3000; i++) {
      obrt_addClass(copyOf(Busy::class_(), names[i].c_str()));
      added = i + 1;
      if (i == 1500) class_poseAs(imposter, original);
    }
    stop = true;
  });
  onThreads(4, [&] {
    readersStarted++;
    for (uint32_t k = 0; !stop.load(); k++) {
      Class seen = obrt_getClass("Seen");
      if (seen != original && seen != imposter) missed++;
      if (obrt_getClass("Busy") != Busy::class_()) missed++;
      int n = added.load();
      if (n > 0 && !obrt_getClass(names[k % n].c_str())) missed++;
      lookups++;
    }
  });
  writer.join();
  EXPECT_EQ(missed.load(), 0);
  EXPECT_GT(lookups.load(), 0);
  EXPECT_EQ(obrt_getClass("Seen"), imposter);
  EXPECT_EQ(obrt_getClass("LookupTarget2999")->isa->name, std::string("LookupTarget2999"));
}

namespace {
// The type strings the forwarding handler was handed by racing first sends.
std::atomic<const char*> firstTypes{nullptr};
std::atomic<int> otherTypes{0};

void comparingHandler(id, SEL, const char* types, void*, uint32_t, void*) {
  const char* expected = nullptr;
  if (!firstTypes.compare_exchange_strong(expected, types) && expected != types) otherTypes++;
}
}  // namespace

TEST(Concurrency, FirstForwardsOfOneSignatureRacingAgreeOnItsTypes) {
  Busy* object = static_cast<Busy*>(static_cast<void*>(class_createInstanceFromZone(Busy::class_(), 0, nullptr)));
  obrt_forward_handler saved = _obrt_forwardHandler;
  _obrt_forwardHandler = comparingHandler;
  onThreads(8, [&] {
    for (int i = 0; i < 100; i++) ks::send<short>(object, ks::sel<"racedForward:">(), 1.5f, object);
  });
  _obrt_forwardHandler = saved;
  EXPECT_EQ(otherTypes.load(), 0);
  ASSERT_NE(firstTypes.load(), nullptr);
  EXPECT_STREQ(firstTypes.load(), (ks::signatureTypes<short(id, SEL, float, Busy*)>.data));
  free(object);
}
