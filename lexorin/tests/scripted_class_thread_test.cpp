// Two threads send a scripted class's method and its variable's accessors,
// each to an instance of its own, while a third runs the class's script
// again and again, switching between two versions: the new method list is
// added before the old one goes, and the module, method context and scope
// each thread reads are held while it runs, so every send answers the old
// or the new version and none fails.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "evaluator_fixtures.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSScriptedObject.h"
#include "lexorin/Tindle.h"

namespace {

using ks::sel;

Class scriptedWorker(const char* version) {
  std::string script = std::string("@interface LXSThreadWorker : KSObject\n{\n    id note;\n}\n@end\n"
                                   "@implementation LXSThreadWorker\n- version:tag\n{\n    return [tag "
                                   "stringByAppendingString: \"") +
                       version + "\"];\n}\n@end\n";
  return LXSScriptedObject::class_()->scriptedClassForString_scriptFlavor_usingClassName_superClassName(
      S(script.c_str()), Tindle::class_()->tindle(), nullptr, nullptr);
}

// The third thread's turns: the script run again a hundred times, its two
// versions in turn, each run answering the class it made first.
std::function<void()> rerunsOf(Class worker, std::atomic<bool>& rerunning, std::atomic<int>& wrong) {
  return [worker, &rerunning, &wrong] {
    for (int i = 0; i < 100; i++) {
      ks::AutoreleasePool runPool;
      if (scriptedWorker(i % 2 ? "new" : "old") != worker) wrong++;
    }
    rerunning.store(false);
  };
}

TEST(ScriptedClassThreads, SendsAnswerTheOldOrTheNewVersionWhileTheScriptRunsAgain) {
  ks::AutoreleasePool pool;
  Class worker = scriptedWorker("old");
  std::atomic<bool> rerunning{true};
  std::atomic<int> wrong{0}, raised{0}, sends{0};
  std::atomic<int> newSeen{0};
  onThreads(
      2,
      [&](int index) {
        ks::AutoreleasePool threadPool;
        id instance = ks::send<id>(ks::send<id>(worker, sel<"alloc">()), sel<"init">());
        std::string tag = index ? "b-" : "a-";
        KSString* tagString = S(tag.c_str());
        // Until the re-runs are over, and a few turns of the last version.
        for (int after = 0; rerunning.load() || after++ < 10;) {
          ks::AutoreleasePool turnPool;
          try {
            std::string answer = text(ks::send<KSString*>(instance, sel<"version:">(), tagString));
            if (answer == tag + "new") newSeen++;
            else if (answer != tag + "old") wrong++;
            ks::send<void>(instance, sel<"setNote:">(), tagString);
            if (ks::send<KSString*>(instance, sel<"note">()) != tagString) wrong++;
          } catch (...) {
            raised++;
          }
          sends++;
        }
        KSRelease(instance);
      },
      rerunsOf(worker, rerunning, wrong));
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(raised.load(), 0);
  EXPECT_GT(newSeen.load(), 0);
  EXPECT_GE(sends.load(), 20);
}

// Each turn makes a new instance, whose scope comes from the module and
// flavour its thread kept for the class: a re-run on the third thread must
// reach them, and the module a thread kept must outlive its release from
// the tables while the thread runs it.
TEST(ScriptedClassThreads, NewInstancesTakeTheModuleOfTheLatestRunWhileTheScriptRunsAgain) {
  ks::AutoreleasePool pool;
  Class worker = scriptedWorker("old");
  std::atomic<bool> rerunning{true};
  std::atomic<int> wrong{0}, raised{0}, newSeen{0};
  onThreads(
      2,
      [&](int index) {
        ks::AutoreleasePool threadPool;
        std::string tag = index ? "b-" : "a-";
        KSString* tagString = S(tag.c_str());
        for (int after = 0; rerunning.load() || after++ < 10;) {
          ks::AutoreleasePool turnPool;
          try {
            id instance = KSAutorelease(ks::send<id>(ks::send<id>(worker, sel<"alloc">()), sel<"init">()));
            ks::send<void>(instance, sel<"setNote:">(), tagString);
            std::string answer = text(ks::send<KSString*>(instance, sel<"version:">(), tagString));
            if (answer == tag + "new") newSeen++;
            else if (answer != tag + "old") wrong++;
            if (ks::send<KSString*>(instance, sel<"note">()) != tagString) wrong++;
          } catch (...) {
            raised++;
          }
        }
      },
      rerunsOf(worker, rerunning, wrong));
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(raised.load(), 0);
  EXPECT_GT(newSeen.load(), 0);
}

}  // namespace
