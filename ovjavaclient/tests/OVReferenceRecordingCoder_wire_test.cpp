// The wire format against the examples file that the desktop client's own
// tests read too (resources/OVJavaClient/WireExamples.txt): each message is
// written by its side's coder, compared byte for byte, and read back by the
// other side's coder, which must find the same values.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovjavaclient/tests/coder_fixtures.h"

namespace {

using ovtest::CoderPair;
using Coder = OVReferenceRecordingCoder;

struct Example {
  std::string name;
  int index;
  bool serverWrites;
  std::string hex;  // "raises" for a message the writer refuses
};

std::vector<Example> readExamples() {
  std::ifstream file(std::string(TARVO_SOURCE_DIR) + "/resources/OVJavaClient/WireExamples.txt");
  std::vector<Example> examples;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Example e;
    std::string side;
    fields >> e.name >> e.index >> side >> e.hex;
    e.serverWrites = side == "server";
    examples.push_back(e);
  }
  return examples;
}

std::string stringOf(id object) {
  KSString* s = ks::as<KSString>(object);
  return s ? s->cString() : "(not a string)";
}

// Each case writes its messages in turn and checks them as read; state a
// case keeps between its messages lives in the shared Case record.
struct Case {
  CoderPair pair;
  ovtest::ClassRecords classes{129, "WireExampleClass"};
  id sentGlobalID = nil;
  id receivedGlobalID = nil;  // held by the reader's persistent tables
  Case() {
    for (uint32_t i = 0; i < 129; i++) pair.names.add(classes.at(i), "client.C" + std::to_string(i + 1));
  }
  ~Case() { KSRelease(sentGlobalID); }
  Case(const Case&) = delete;
  Case& operator=(const Case&) = delete;
};

struct Behaviour {
  std::function<void(Case&, Coder*, int)> write;
  std::function<void(Case&, Coder*, int)> read;  // on a message started for reading
};

using ovtest::str;

const std::map<std::string, Behaviour>& behaviours() {
  static const std::map<std::string, Behaviour> table = {
      {"nil",
       {[](Case&, Coder* c, int) { c->encodeObject(nil); }, [](Case&, Coder* c, int) { EXPECT_EQ(c->decodeObject(), nil); }}},
      {"int-one",
       {[](Case&, Coder* c, int) {
          int32_t v = 1;
          c->encodeValueOfObrtType_at("i", &v);
        },
        [](Case&, Coder* c, int) {
          int32_t v = 0;
          c->decodeValueOfObrtType_at("i", &v);
          EXPECT_EQ(v, 1);
        }}},
      {"short-minus-one",
       {[](Case&, Coder* c, int) {
          int16_t v = -1;
          c->encodeValueOfObrtType_at("s", &v);
        },
        [](Case&, Coder* c, int) {
          int16_t v = 0;
          c->decodeValueOfObrtType_at("s", &v);
          EXPECT_EQ(v, -1);
        }}},
      {"float-one",
       {[](Case&, Coder* c, int) {
          float v = 1.0f;
          c->encodeValueOfObrtType_at("f", &v);
        },
        [](Case&, Coder* c, int) {
          float v = 0;
          c->decodeValueOfObrtType_at("f", &v);
          EXPECT_EQ(v, 1.0f);
        }}},
      {"double-one",
       {[](Case&, Coder* c, int) {
          double v = 1.0;
          c->encodeValueOfObrtType_at("d", &v);
        },
        [](Case&, Coder* c, int) {
          double v = 0;
          c->decodeValueOfObrtType_at("d", &v);
          EXPECT_EQ(v, 1.0);
        }}},
      {"array-of-three-ints",
       {[](Case&, Coder* c, int) {
          int32_t v[3] = {1, 2, 3};
          c->encodeValueOfObrtType_at("[3i]", v);
        },
        [](Case&, Coder* c, int) {
          int32_t v[3] = {};
          c->decodeValueOfObrtType_at("[3i]", v);
          EXPECT_EQ(v[0], 1);
          EXPECT_EQ(v[1], 2);
          EXPECT_EQ(v[2], 3);
        }}},
      {"array-without-bracket",
       {[](Case&, Coder* c, int) {
          int32_t v[3] = {1, 2, 3};
          c->encodeValueOfObrtType_at("[3i", v);
        },
        nullptr}},
      {"same-string-twice",
       {[](Case&, Coder* c, int) {
          KSString* s = str("ab");
          id items[2] = {s, s};
          c->encodeObject(KSArray::class_()->arrayWithObjects_count(items, 2));
        },
        [](Case&, Coder* c, int) {
          KSArray* a = ks::as<KSArray>(c->decodeObject());
          ASSERT_EQ(a->count(), 2u);
          EXPECT_EQ(stringOf(a->objectAtIndex(0)), "ab");
          EXPECT_EQ(a->objectAtIndex(0), a->objectAtIndex(1));
        }}},
      {"equal-strings",
       {[](Case&, Coder* c, int) {
          id items[2] = {str("ab"), str("ab")};
          c->encodeObject(KSArray::class_()->arrayWithObjects_count(items, 2));
        },
        [](Case&, Coder* c, int) {
          KSArray* a = ks::as<KSArray>(c->decodeObject());
          ASSERT_EQ(a->count(), 2u);
          EXPECT_EQ(stringOf(a->objectAtIndex(1)), "ab");
          EXPECT_NE(a->objectAtIndex(0), a->objectAtIndex(1));
        }}},
      {"global-id-twice",
       {[](Case& k, Coder* c, int index) {
          if (index == 1) {
            id key = KSNumber::class_()->numberWithInt(7);
            k.sentGlobalID = KSRetain(
                OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(str("Emp"), &key, 1, nullptr));
          }
          c->encodeObject(k.sentGlobalID);
        },
        [](Case& k, Coder* c, int index) {
          OVKeyGlobalID* gid = ks::as<OVKeyGlobalID>(c->decodeObject());
          ASSERT_NE(gid, nil);
          EXPECT_EQ(stringOf(gid->entityName()), "Emp");
          EXPECT_EQ(ks::as<KSNumber>(gid->keyValues()[0])->intValue(), 7);
          // The second message names the object the first one made.
          if (index == 1) k.receivedGlobalID = gid;
          else EXPECT_EQ(gid, k.receivedGlobalID);
        }}},
      {"class-named-once",
       {[](Case&, Coder* c, int index) {
          static const char* texts[] = {"a", "b", "c"};
          if (index <= 3) {
            c->encodeObject(str(texts[index - 1]));
          } else {
            id item = index == 4 ? id(str("d")) : id(KSArray::class_()->array());
            c->encodeObject(KSArray::class_()->arrayWithObject(item));
          }
        },
        [](Case&, Coder* c, int index) {
          static const char* texts[] = {"a", "b", "c"};
          id object = c->decodeObject();
          if (index <= 3) {
            EXPECT_EQ(stringOf(object), texts[index - 1]);
          } else {
            KSArray* a = ks::as<KSArray>(object);
            ASSERT_EQ(a->count(), 1u);
            if (index == 4) EXPECT_EQ(stringOf(a->objectAtIndex(0)), "d");
            else EXPECT_EQ(ks::as<KSArray>(a->objectAtIndex(0))->count(), 0u);
          }
        }}},
      {"class-129",
       {[](Case& k, Coder* c, int index) {
          if (index == 1) {
            for (uint32_t i = 0; i < 129; i++) {
              Class cls = k.classes.at(i);
              c->encodeValueOfObrtType_at("#", &cls);
            }
          } else {
            Class cls = k.classes.at(128);
            c->encodeValueOfObrtType_at("#", &cls);
          }
        },
        [](Case& k, Coder* c, int index) {
          uint32_t first = index == 1 ? 0 : 128;
          for (uint32_t i = first; i < 129; i++) {
            Class cls = nil;
            c->decodeValueOfObrtType_at("#", &cls);
            EXPECT_EQ(cls, k.classes.at(i)) << "class " << i + 1;
          }
        }}},
  };
  return table;
}

TEST(ReferenceRecordingCoderWire, ExamplesFileMatchesBothSides) {
  std::vector<Example> examples = readExamples();
  ASSERT_FALSE(examples.empty()) << "the examples file was not found";
  std::map<std::string, std::unique_ptr<Case>> cases;
  std::map<std::string, int> seen;
  for (const Example& e : examples) {
    SCOPED_TRACE(e.name + " message " + std::to_string(e.index));
    auto behaviour = behaviours().find(e.name);
    ASSERT_NE(behaviour, behaviours().end()) << "no behaviour for the example";
    ASSERT_EQ(e.index, ++seen[e.name]) << "messages of a case are listed in order";
    ks::AutoreleasePool pool;
    auto& state = cases[e.name];
    if (!state) state = std::make_unique<Case>();
    Coder* writer = e.serverWrites ? state->pair.server : state->pair.client;
    Coder* reader = e.serverWrites ? state->pair.client : state->pair.server;
    std::string written;
    ovtest::Raised raised = ovtest::raisedBy([&] {
      written = ovtest::writeMessage(writer, [&](Coder* c) { behaviour->second.write(*state, c, e.index); });
    });
    if (e.hex == "raises") {
      EXPECT_EQ(raised.name, "KSGenericException");
      continue;
    }
    ASSERT_EQ(raised.name, "") << raised.reason;
    EXPECT_EQ(written, e.hex);
    ovtest::startReading(reader, e.hex);
    behaviour->second.read(*state, reader, e.index);
    EXPECT_EQ(reader->_decodingCursor, e.hex.size() / 2) << "the reader took the whole message";
  }
  for (const auto& [name, behaviour] : behaviours()) EXPECT_TRUE(seen.count(name)) << name << " has no example";
}

}  // namespace
