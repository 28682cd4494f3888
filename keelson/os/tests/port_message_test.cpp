// Port messages on the wire: the fast path from a coder's own buffer, the
// general path with its in-line budget and out-of-line blocks, the
// splitting of received messages with and without a stream, and sends
// against a deadline.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortMessage.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/tests/connection_stand_in.h"
#include "keelson/os/tests/port_coder_test_support.h"

namespace port_message_test {

using dotest::Bytes;
using dotest::newEncoder;
using dotest::reasonOf;

namespace {

uint32_t wordAt(const void* bytes, uint32_t offset) {
  uint32_t word;
  memcpy(&word, static_cast<const uint8_t*>(bytes) + offset, 4);
  return word;
}

Bytes pattern(uint32_t length) {
  Bytes b(length);
  for (uint32_t i = 0; i < length; i++) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

KSData* dataOf(const Bytes& bytes) {
  return KSData::class_()->dataWithBytes_length(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

Bytes bytesOf(KSData* data) {
  const auto* p = static_cast<const uint8_t*>(data->bytes());
  return Bytes(p, p + data->length());
}

class PortMessageTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  KSPort* destination = KSPort::class_()->port();
  KSPort* reply = KSPort::class_()->port();
  std::vector<uint8_t> received = std::vector<uint8_t>(64 * 1024);

  // The next raw message queued on the destination.
  msg_header_t* receive() {
    auto* header = reinterpret_cast<msg_header_t*>(received.data());
    header->msg_size = static_cast<uint32_t>(received.size());
    header->msg_local_port = static_cast<port_t>(destination->machPort());
    EXPECT_EQ(msg_receive(header, RCV_TIMEOUT, 1000), RCV_SUCCESS);
    return header;
  }
  // Sends components from the reply port with the message builder.
  BOOL send(KSArray* components, KSPort* to, uint32_t msgid = 1) {
    return KSPortMessage::class_()->sendBeforeTime_streamData_components_to_from_msgid_reserved(
        _KSCurrentTime() + 10, nullptr, components, to, reply, msgid, 0);
  }
  // An encoding coder towards the destination holding length stream bytes,
  // reserved bytes included.
  KSConcretePortCoder* coderOfLength(uint32_t length, uint32_t msgid) {
    KSConcretePortCoder* coder = newEncoder(msgid, destination, reply);
    Bytes payload = pattern(length - 36);
    coder->encodeArrayOfObrtType_count_at("C", static_cast<uint32_t>(payload.size()), payload.data());
    EXPECT_EQ(coder->streamData.length(), length);
    return coder;
  }
};

TEST_F(PortMessageTest, AStreamOfAtMost8192BytesGoesFromTheCodersOwnBuffer) {
  KSConcretePortCoder* coder = coderOfLength(8192, 0x0E2FFEE1);
  const uint8_t* buffer = coder->streamData.stream.start;
  uint32_t sent = _KSMsgSendCount;
  coder->sendBeforeTime(_KSCurrentTime() + 10);
  EXPECT_EQ(_KSMsgSendCount, sent + 1);
  EXPECT_EQ(buffer, coder->streamData.stream.start) << "nothing was copied or moved";
  EXPECT_EQ(buffer[3], 1) << "simple";
  EXPECT_EQ(wordAt(buffer, 4), 8192u);
  EXPECT_EQ(wordAt(buffer, 12), static_cast<uint32_t>(reply->machPort()));
  EXPECT_EQ(wordAt(buffer, 16), static_cast<uint32_t>(destination->machPort()));
  EXPECT_EQ(wordAt(buffer, 20), 0x0E2FFEE1u);
  EXPECT_EQ(wordAt(buffer, 24), 0x30000000u);
  EXPECT_EQ(wordAt(buffer, 28), 0x00080009u);
  EXPECT_EQ(wordAt(buffer, 32), 8156u);

  msg_header_t* message = receive();
  EXPECT_EQ(message->msg_simple, 1);
  EXPECT_EQ(message->msg_size, 8192u);
  EXPECT_EQ(message->msg_id, 0x0E2FFEE1);
  EXPECT_EQ(Bytes(received.begin() + 36, received.begin() + 8192), pattern(8156));
  coder->invalidate();
  coder->release();
}

TEST_F(PortMessageTest, A8193ByteStreamTravelsOutOfLineWithoutItsReservedBytes) {
  KSConcretePortCoder* coder = coderOfLength(8193, 7);
  coder->sendBeforeTime(_KSCurrentTime() + 10);
  msg_header_t* message = receive();
  EXPECT_EQ(message->msg_simple, 0);
  EXPECT_EQ(message->msg_size, 40u);
  EXPECT_EQ(wordAt(message, 24), 0x20000000u);
  EXPECT_EQ(wordAt(message, 28), 0x00080009u);
  EXPECT_EQ(wordAt(message, 32), 8157u);
  void* address = nullptr;
  uint32_t length = 0;
  uint32_t handle = wordAt(message, 36);
  ASSERT_EQ(msg_ool_region(handle, &address, &length), KERN_SUCCESS);
  const auto* bytes = static_cast<const uint8_t*>(address);
  EXPECT_EQ(Bytes(bytes, bytes + length), pattern(8157));
  msg_ool_release(handle);
  coder->invalidate();
  coder->release();
}

// Each component has 16 bytes of its own set aside; what is left of 8152
// is the in-line budget for data.
TEST_F(PortMessageTest, TheInlineBudgetAllowsAt509Components) {
  KSMutableArray* components = KSMutableArray::class_()->array();
  components->addObject(dataOf(pattern(8)));
  for (int i = 1; i < 509; i++) components->addObject(KSData::class_()->data());
  EXPECT_TRUE(send(components, destination));
  msg_header_t* message = receive();
  EXPECT_EQ(message->msg_simple, 1) << "a budget of 8 holds the 8 bytes";
  KSPortMessage* parsed = KSPortMessage::class_()->alloc()->initWithMachMessage(message)->autorelease();
  EXPECT_EQ(parsed->components()->count(), 509u);
  EXPECT_EQ(bytesOf(ks::as<KSData>(parsed->components()->objectAtIndex(0))), pattern(8));

  components->addObject(KSData::class_()->data());
  std::string name;
  EXPECT_EQ(reasonOf([&] { send(components, destination); }, &name), "too much data for port message");
  EXPECT_EQ(name, "KSInvalidArgumentException");
}

// Once in-line data has spent the budget, later data goes out of line and
// ports still go: the message carries every component it was given.
TEST_F(PortMessageTest, NoComponentIsLeftBehindWhenTheBudgetIsSpent) {
  KSPort* port = KSPort::class_()->port();
  Bytes first = pattern(8100), second = pattern(200);
  KSArray* components = KSArray::class_()->arrayWithObjects(dataOf(first), dataOf(second), port);
  KSPortMessage* out =
      KSPortMessage::class_()->alloc()->initWithSendPort_receivePort_components(destination, reply, components);
  out->setMsgid(3);
  EXPECT_EQ(out->copy(), out);
  out->release();
  EXPECT_TRUE(out->sendBeforeDate(KSDate::class_()->dateWithTimeIntervalSinceNow(10)));
  out->release();
  KSPortMessage* in = KSPortMessage::class_()->alloc()->initWithMachMessage(receive())->autorelease();
  EXPECT_EQ(in->msgid(), 3u);
  EXPECT_EQ(in->receivePort(), destination);
  EXPECT_EQ(in->sendPort(), reply);
  ASSERT_EQ(in->components()->count(), 3u);
  EXPECT_EQ(bytesOf(ks::as<KSData>(in->components()->objectAtIndex(0))), first);
  EXPECT_EQ(bytesOf(ks::as<KSData>(in->components()->objectAtIndex(1))), second);
  EXPECT_TRUE(ks::as<KSData>(in->components()->objectAtIndex(1))->_bytesAreVM()) << "read in its region";
  EXPECT_EQ(in->components()->objectAtIndex(2), port);
}

TEST_F(PortMessageTest, APortsSendGoesThroughTheSameBuilder) {
  KSArray* components = KSArray::class_()->arrayWithObjects(dataOf(pattern(5)));
  EXPECT_EQ(destination->reservedSpaceLength(), 36u);
  EXPECT_EQ(KSPortMessage::class_()->reservedSpaceLength(), 36u);
  EXPECT_TRUE(destination->sendBeforeDate_components_from_reserved(KSDate::class_()->dateWithTimeIntervalSinceNow(10),
                                                                   components, reply, 36));
  msg_header_t* message = receive();
  EXPECT_EQ(message->msg_id, 0);
  EXPECT_EQ(wordAt(message, 32), 5u) << "no reserved bytes are skipped in components";
}

// Two in-line byte blocks, as a peer sends them.
struct TwoBlocks {
  msg_header_t header;
  uint32_t first[3];
  char firstData[4];
  uint32_t second[3];
  char secondData[4];
};

TwoBlocks twoBlocks() {
  TwoBlocks m{};
  m.header.msg_size = sizeof m;
  m.header.msg_id = 9;
  m.first[0] = m.second[0] = MSG_TYPE_INLINE | MSG_TYPE_LONGFORM;
  m.first[1] = m.second[1] = 0x00080009;
  m.first[2] = 3;
  m.second[2] = 4;
  memcpy(m.firstData, "abc", 3);
  memcpy(m.secondData, "wxyz", 4);
  return m;
}

TEST_F(PortMessageTest, AStreamTakesTheFirstByteBlockOfAReceivedMessage) {
  TwoBlocks m = twoBlocks();
  KSStreamData stream;
  stream.prepare(nil);
  stream.datapVM = 1;
  KSPort *local = nil, *remote = nil;
  KSMutableArray* components = nil;
  uint32_t msgid = 0;
  KSPortMessage::class_()->parseMachMessage_localPort_remotePort_msgid_stream_components(&m.header, &local, &remote,
                                                                                         &msgid, &stream, &components);
  EXPECT_EQ(msgid, 9u);
  EXPECT_EQ(stream.datapVM, 0) << "an in-line block is copied to the heap";
  EXPECT_EQ(Bytes(stream.stream.start, stream.stream.end), (Bytes{'a', 'b', 'c'}));
  ASSERT_NE(components, nil);
  ASSERT_EQ(components->count(), 1u);
  EXPECT_EQ(bytesOf(ks::as<KSData>(components->objectAtIndex(0))), (Bytes{'w', 'x', 'y', 'z'}));
  components->release();
  stream.freeBuffer();

  KSPortMessage* plain = KSPortMessage::class_()->alloc()->initWithMachMessage(&m.header)->autorelease();
  ASSERT_EQ(plain->components()->count(), 2u) << "without a stream both are components";
  EXPECT_EQ(bytesOf(ks::as<KSData>(plain->components()->objectAtIndex(0))), (Bytes{'a', 'b', 'c'}));
}

TEST_F(PortMessageTest, APortAndAPageOfDataAreComponentsOneAndTwo) {
  KSConcretePortCoder* coder = newEncoder(0x0E1FFEED, destination, reply);
  int32_t number = 77;
  KSPort* port = KSPort::class_()->port();
  KSMutableData* page = KSMutableData::class_()->dataWithLength(static_cast<uint32_t>(KSPageSize()));
  memset(page->mutableBytes(), 0x5A, page->length());
  coder->encodeValueOfObrtType_at("i", &number);
  coder->encodeObject(port);
  coder->encodeObject(page);
  coder->sendBeforeTime(_KSCurrentTime() + 10);
  EXPECT_EQ(coder->connection(), nil) << "a sent coder has given up its connection";
  coder->invalidate();
  coder->release();

  KSConcretePortCoder* reader = KSConcretePortCoder::class_()->alloc()->initWithMachMessage(receive());
  ASSERT_NE(reader, nil);
  KSMutableArray* components = reader->components();
  ASSERT_EQ(components->count(), 3u);
  EXPECT_EQ(components->objectAtIndex(0), &reader->streamData);
  EXPECT_EQ(components->objectAtIndex(1), port);
  int32_t numberBack = 0;
  reader->decodeValueOfObrtType_at("i", &numberBack);
  EXPECT_EQ(numberBack, 77);
  EXPECT_EQ(reader->decodeObject(), port);
  EXPECT_TRUE(ks::rootFace(reader->decodeObject())->isEqual(page));
  reader->invalidate();
  reader->release();
}

TEST_F(PortMessageTest, ACoderFromOneByteBlockHasNoComponents) {
  KSConcretePortCoder* coder = newEncoder(5, destination, reply);
  int32_t number = 1;
  coder->encodeValueOfObrtType_at("i", &number);
  coder->sendBeforeTime(_KSCurrentTime() + 10);
  coder->release();
  KSConcretePortCoder* reader = KSConcretePortCoder::class_()->alloc()->initWithMachMessage(receive());
  ASSERT_NE(reader, nil);
  // A coder from the cache keeps its emptied array; a new one has none.
  EXPECT_EQ(reader->components_ ? reader->components_->count() : 0u, 0u);
  EXPECT_EQ(reader->decodePortObject(), nil);
  EXPECT_EQ(reader->msgid_, 5u);
  reader->invalidate();
  reader->release();
}

// A deadline already past still sends when the message can be queued at
// once; with the queue full it times out.
TEST_F(PortMessageTest, APastDeadlineSendsOnlyWhatCanBeQueuedAtOnce) {
  ASSERT_EQ(port_set_backlog(0, static_cast<port_name_t>(destination->machPort()), 1), KERN_SUCCESS);
  int32_t number = 1;
  KSConcretePortCoder* first = newEncoder(1, destination, reply);
  first->encodeValueOfObrtType_at("i", &number);
  first->sendBeforeTime(_KSCurrentTime() - 1);
  first->release();
  KSConcretePortCoder* second = newEncoder(2, destination, reply);
  second->encodeValueOfObrtType_at("i", &number);
  std::string name;
  EXPECT_EQ(reasonOf([&] { second->sendBeforeTime(_KSCurrentTime() - 1); }, &name),
            "[KSPortCoder sendBeforeDate:] timed out");
  EXPECT_EQ(name, "KSPortTimeoutException");
  EXPECT_EQ(second->connection(), nil);
  second->release();
  EXPECT_EQ(receive()->msg_id, 1);
}

TEST_F(PortMessageTest, AnInvalidDestinationRaises) {
  KSPort* gone = KSPort::class_()->port();
  gone->invalidate();
  KSArray* components = KSArray::class_()->arrayWithObjects(dataOf(pattern(4)));
  std::string name;
  EXPECT_EQ(reasonOf([&] { send(components, gone); }, &name), "[KSPortMessage sendBeforeDate:] destination invalid");
  EXPECT_EQ(name, "KSInvalidSendPortException");
}

}  // namespace

}  // namespace port_message_test
