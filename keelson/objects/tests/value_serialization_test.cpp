// The type-directed serialization of values into data objects: records
// with objects (handed to a context) and strings round-trip through a
// mutable data, the cursor advances past each value, and the compatibility
// pair of the coder archives an object as a data object.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive_test_classes.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/KSValueSerialization.h"
#include "keelson/os/KSZone.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

namespace {

// Writes each object as one byte, its place in a list it keeps.
struct ListContext : KSObject {
  KS_CLASS_FACE(ListContext)
  std::vector<id>* objects;
};

void serializeObject(ListContext* self, SEL, id* address, const char*, KSMutableData* data) {
  uint8_t index = static_cast<uint8_t>(self->objects->size());
  self->objects->push_back(*address);
  data->appendBytes_length(&index, 1);
}

void deserializeObject(ListContext* self, SEL, id* address, const char*, KSData* data, uint32_t* cursor) {
  uint8_t index = static_cast<const uint8_t*>(data->bytes())[*cursor];
  *address = KSRetain((*self->objects)[index]);
  *cursor += 1;
}

}  // namespace

KS_CLASS_DEFINITION(ListContext, KSObject);
KS_REGISTER_CLASS(ListContext, {
                                   ks::method<serializeObject>("serializeObjectAt:ofObrtType:intoData:"),
                                   ks::method<deserializeObject>("deserializeObjectAt:ofObrtType:fromData:atCursor:"),
                               });

TEST(ValueSerialization, RecordsRoundTripThroughDataWithAContextForObjects) {
  std::vector<id> objects;
  ListContext* context = ListContext::class_()->alloc()->init()->autorelease();
  context->objects = &objects;
  Leaf* leaf = newLeaf(1)->autorelease();
  struct Record {
    id object;
    const char* text;
    int32_t number;
    double real;
  } in{leaf, "walk", -300, 0.5}, out{};
  const char* type = "{Record=@*id}";
  KSMutableData* data = KSMutableData::class_()->data();
  ks::serializeDataAt(data, &in, type, context);
  ks::serializeDataAt(data, &in.number, "i", context);
  const auto* bytes = static_cast<const uint8_t*>(data->bytes());
  EXPECT_EQ(bytes[0], 0x00);  // the context's index of the object
  EXPECT_EQ(memcmp(bytes + 1, "\x01\x01\x05walk", 8), 0);

  uint32_t cursor = 0;
  ks::deserializeDataAt(data, &out, type, &cursor, context);
  EXPECT_EQ(out.object, leaf);
  EXPECT_STREQ(out.text, "walk");
  EXPECT_EQ(out.number, -300);
  EXPECT_EQ(out.real, 0.5);
  int32_t again = 0;
  ks::deserializeDataAt(data, &again, "i", &cursor, context);
  EXPECT_EQ(again, -300);
  EXPECT_EQ(cursor, data->length());
  Raised raised = raisedBy([&] { ks::deserializeDataAt(data, &again, "i", &cursor, context); });
  EXPECT_EQ(raised.reason, "no more int data to decode (case 1)");
  uint32_t past = data->length() + 1;
  raised = raisedBy([&] { ks::deserializeDataAt(data, &again, "i", &past, context); });
  EXPECT_EQ(raised.reason, "no more data to decode");
  KSRelease(out.object);
  KSZoneFree(nullptr, const_cast<char*>(out.text));
}

TEST(ValueSerialization, TheCompatibilityPairArchivesAnObjectAsData) {
  KSArchiver* archiver =
      KSArchiver::class_()->alloc()->initForWritingWithMutableData(KSMutableData::class_()->data())->autorelease();
  LogCapture log;
  archiver->encodeKXObject(newLeaf(6)->autorelease());
  archiver->encodeKXObject(newLeaf(7)->autorelease());
  EXPECT_EQ(log.count("*** -[KSArchiver encodeKXObject:]: warning: Object compatibility method has been executed at "
                      "least once.  Convert source code off it NOW!"),
            1u);
  KSUnarchiver* unarchiver = KSUnarchiver::class_()->alloc()->initForReadingWithData(archiver->data())->autorelease();
  EXPECT_EQ(ks::as<Leaf>(unarchiver->decodeKXObject())->value, 6);
  EXPECT_EQ(ks::as<Leaf>(KXReadKSObjectFromCoder(unarchiver))->value, 7);
  EXPECT_EQ(log.count("-[KSUnarchiver decodeKXObject]: warning: Object compatibility method"), 1u);
  EXPECT_TRUE(unarchiver->isAtEnd());
}
