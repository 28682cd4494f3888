// Threads meeting the runtime's shared state: first sends racing into
// +initialize, sends running while categories change method lists, and
// look-ups by name running while classes are added and posed.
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
