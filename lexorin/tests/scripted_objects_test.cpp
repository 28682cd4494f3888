// Tests of scripted objects: a script's variables and methods answered by
// forwarding from compiled code, by key-value coding and by the sends of
// another script; what respondsToSelector: says; compiled methods of
// LXSScriptedObject reached through valueForKey:; messages nobody answers;
// a nil text and an unreadable file.
#include <gtest/gtest.h>

#include <string>

#include "evaluator_fixtures.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSModule.h"
#include "lexorin/LXSScriptedObject.h"
#include "lexorin/Tindle.h"

namespace {

using ks::sel;

LXSScriptedObject* scripted(const char* script) {
  return LXSScriptedObject::class_()->scriptedObjectForString_scriptFlavor(S(script), Tindle::class_()->tindle());
}

const char* const kLabelled =
    "id label;\nid count = 3;\n- join:a with:b\n{\n    return [[a stringByAppendingString: b] stringByAppendingString: "
    "label];\n}\n- setTotal:value\n{\n    count = value;\n    return self;\n}\n- total\n{\n    return count;\n}\n";

TEST(ScriptedObjects, VariablesAndMethodsAnswerCompiledCodeAndKeyValueCoding) {
  ks::AutoreleasePool pool;
  LXSScriptedObject* object = scripted(kLabelled);
  ASSERT_NE(object, nullptr);
  // Held by the pool alone: its scope's "self" keeps no reference, or the
  // two would never be freed (the leak checker would see them).
  EXPECT_EQ(ks::rootFace(object)->retainCount(), 1u);
  EXPECT_EQ(ks::send<id>(object, sel<"label">()), nullptr);
  ks::send<void>(object, sel<"setLabel:">(), S("!"));
  EXPECT_EQ(text(ks::send<KSString*>(object, sel<"label">())), "!");
  EXPECT_EQ(text(ks::as<KSString>(object->valueForKey(S("label")))), "!");
  EXPECT_EQ(text(ks::send<KSString*>(object, sel<"join:with:">(), S("a"), S("b"))), "ab!");
  // takeValue:forKey: goes through the script's setter when it has one.
  object->takeValue_forKey(S("ten"), S("total"));
  EXPECT_EQ(describe(object->valueForKey(S("count"))), "ten");
  object->takeValue_forKey(S("plain"), S("label"));
  EXPECT_EQ(text(ks::send<KSString*>(object, sel<"label">())), "plain");
  // The compiled method module of LXSScriptedObject, through valueForKey:.
  EXPECT_EQ(object->valueForKey(S("module")), static_cast<id>(object->module_));
}

TEST(ScriptedObjects, RespondsToTheScriptAndWhatItsClassAnswers) {
  ks::AutoreleasePool pool;
  LXSScriptedObject* object = scripted(kLabelled);
  const struct {
    const char* selector;
    bool responds;
  } cases[] = {{"label", true},  {"setLabel:", true}, {"join:with:", true}, {"count", true},
               {"module", true}, {"description", true}, {"setLabel", false}, {"unknownMessage", false}};
  for (const auto& c : cases)
    EXPECT_EQ(ks::rootFace(object)->respondsToSelector(sel_registerName(c.selector)), c.responds ? YES : NO)
        << c.selector;
  // Only "setX:" sets x: a name without its colon would be given a
  // one-argument signature and have an argument read that nobody passed.
  LXSScriptedObject* lettered = scripted("id x;\n");
  const struct {
    const char* selector;
    int arguments;  // -1: no signature, so no answer
  } accessors[] = {{"x", 0}, {"setX:", 1}, {"setX", -1}, {"setX:y:", -1}, {"set:", -1}};
  for (const auto& c : accessors) {
    SEL selector = sel_registerName(c.selector);
    KSMethodSignature* signature = ks::rootFace(lettered)->methodSignatureForSelector(selector);
    EXPECT_EQ(ks::rootFace(lettered)->respondsToSelector(selector), c.arguments >= 0 ? YES : NO) << c.selector;
    EXPECT_EQ(signature ? static_cast<int>(signature->numberOfArguments()) - 2 : -1, c.arguments) << c.selector;
  }
}

TEST(ScriptedObjects, AnotherScriptsSendsReachTheScript) {
  ks::AutoreleasePool pool;
  LXSScriptedObject* object = scripted(kLabelled);
  ScriptObject caller("- ask:x\n{\n    [x setLabel: \"?\"];\n    return [x join: \"p\" with: \"q\"];\n}\n"
                      "- unknown:x\n{\n    return [x noSuchMessage];\n}\n");
  EXPECT_EQ(caller.result("ask:", {object}), "pq?");
  // The object's description runs over several lines.
  std::string reason = caller.result("unknown:", {object});
  EXPECT_NE(reason.find("\nObject " + describe(object) + " does not respond to noSuchMessage"), std::string::npos)
      << reason;
}

TEST(ScriptedObjects, NoTextGivesNoObjectAndAnUnreadableFileRaises) {
  ks::AutoreleasePool pool;
  EXPECT_EQ(LXSScriptedObject::class_()->scriptedObjectForString_scriptFlavor(nullptr, Tindle::class_()->tindle()),
            nullptr);
  EXPECT_EQ(raisedBy([] { LXSScriptedObject::class_()->scriptedObjectForPath(S("/nonexistent/Script.vls")); }).reason,
            "Cannot read file: /nonexistent/Script.vls");
}

}  // namespace
