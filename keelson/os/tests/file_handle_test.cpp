// File handles on real files, pipes and local sockets: reads that stop at
// the end of the data, writes to a reader that has gone raising instead of
// ending the process, 64-bit positions in a sparse file, closed handles,
// and the shared standard handles.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSConcreteFileHandle.h"
#include "keelson/os/KSFileHandle.h"
#include "keelson/os/KSPipe.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSString.h"

namespace {

class FileHandle : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  ostest::ScratchDirectory scratch;

  static KSString* string(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }
  static KSData* data(const std::string& bytes) {
    return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
  }
  static std::string bytes(KSData* data) {
    return std::string(static_cast<const char*>(data->bytes()), data->length());
  }
  static KSFileHandle* handle(int descriptor) {
    return KSFileHandle::class_()->alloc()->initWithFileDescriptor_closeOnDealloc(descriptor, YES)->autorelease();
  }
};

}  // namespace

TEST_F(FileHandle, PipeReadsStopAtTheEndOfTheData) {
  KSPipe* pipe = KSPipe::class_()->pipe();
  ASSERT_NE(pipe, nullptr);
  std::string sent(3000, 'p');
  pipe->fileHandleForWriting()->writeData(data(sent));
  pipe->fileHandleForWriting()->closeFile();
  EXPECT_EQ(bytes(pipe->fileHandleForReading()->readDataOfLength(10000)), sent);
  EXPECT_EQ(pipe->fileHandleForReading()->availableData()->length(), 0u) << "the writer has gone";
  EXPECT_EQ(pipe->fileHandleForReading()->readDataToEndOfFile()->length(), 0u);
}

TEST_F(FileHandle, AvailableDataTakesOnePageFromAPipe) {
  KSPipe* pipe = KSPipe::class_()->pipe();
  std::string sent(10000, 'a');
  pipe->fileHandleForWriting()->writeData(data(sent));
  EXPECT_EQ(pipe->fileHandleForReading()->availableData()->length(), uint32_t(sysconf(_SC_PAGESIZE)));
}

TEST_F(FileHandle, RegularFilesReadFromThePositionToTheEnd) {
  ostest::writeFile(scratch / "f", "0123456789");
  KSFileHandle* file = KSFileHandle::class_()->fileHandleForReadingAtPath(string(scratch / "f"));
  ASSERT_NE(file, nullptr);
  file->seekToFileOffset(4);
  EXPECT_EQ(bytes(file->readDataOfLength(3)), "456");
  EXPECT_EQ(file->offsetInFile(), 7u);
  EXPECT_EQ(bytes(file->availableData()), "789");
  EXPECT_EQ(file->readDataToEndOfFile()->length(), 0u) << "at the end";
  EXPECT_EQ(file->seekToEndOfFile(), 10u);
  EXPECT_EQ(KSFileHandle::class_()->fileHandleForReadingAtPath(string(scratch / "missing")), nullptr);
  EXPECT_EQ(KSFileHandle::class_()->fileHandleForReadingAtPath(string(scratch.path)), nullptr) << "a directory";
}

TEST_F(FileHandle, UpdatingWritesAndTruncatesInPlace) {
  ostest::writeFile(scratch / "f", "0123456789");
  KSFileHandle* file = KSFileHandle::class_()->fileHandleForUpdatingAtPath(string(scratch / "f"));
  ASSERT_NE(file, nullptr);
  file->seekToFileOffset(2);
  file->writeData(data("ab"));
  file->truncateFileAtOffset(6);
  EXPECT_EQ(file->offsetInFile(), 6u) << "the position stays at the offset";
  file->synchronizeFile();
  EXPECT_EQ(ostest::readFile(scratch / "f"), "01ab45");
}

TEST_F(FileHandle, PositionsInASparseFileBeyondFourGigabytesAreWhole) {
  ostest::writeFile(scratch / "sparse", "");
  KSFileHandle* file = KSFileHandle::class_()->fileHandleForUpdatingAtPath(string(scratch / "sparse"));
  ASSERT_NE(file, nullptr);
  const uint64_t far = (uint64_t{5} << 30) + 7;
  file->seekToFileOffset(far);
  file->writeData(data("x"));
  EXPECT_EQ(file->offsetInFile(), far + 1);
  EXPECT_EQ(file->seekToEndOfFile(), far + 1);
  file->truncateFileAtOffset((uint64_t{4} << 30) + 3);
  EXPECT_EQ(file->seekToEndOfFile(), (uint64_t{4} << 30) + 3);
  file->seekToFileOffset(far - 1);
  EXPECT_EQ(file->offsetInFile(), far - 1);
}

TEST_F(FileHandle, ClosedHandlesRaiseExceptOnEmptyWritesAndSecondCloses) {
  KSPipe* pipe = KSPipe::class_()->pipe();
  KSFileHandle* writer = pipe->fileHandleForWriting();
  writer->closeFile();
  writer->closeFile();
  EXPECT_EQ(raisedBy([&] { writer->writeData(data("")); }).name, "");
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"writeData:", [&] { writer->writeData(data("x")); }},
      {"availableData", [&] { writer->availableData(); }},
      {"readDataOfLength:", [&] { writer->readDataOfLength(1); }},
      {"offsetInFile", [&] { writer->offsetInFile(); }},
      {"seekToFileOffset:", [&] { writer->seekToFileOffset(0); }},
      {"synchronizeFile", [&] { writer->synchronizeFile(); }},
  };
  for (Case& c : cases) {
    Raised raised = raisedBy(c.call);
    EXPECT_EQ(raised.name, "KSFileHandleOperationException") << c.what;
    EXPECT_NE(raised.reason.find(c.what), std::string::npos) << raised.reason;
    EXPECT_NE(raised.reason.find(strerror(EBADF)), std::string::npos) << raised.reason;
  }
}

// Without the mend the process would end here with SIGPIPE.
TEST_F(FileHandle, WritingToAReaderThatHasGoneRaises) {
  KSPipe* pipe = KSPipe::class_()->pipe();
  pipe->fileHandleForReading()->closeFile();
  Raised raised = raisedBy([&] { pipe->fileHandleForWriting()->writeData(data("lost")); });
  EXPECT_EQ(raised.name, "KSFileHandleOperationException");
  EXPECT_NE(raised.reason.find(strerror(EPIPE)), std::string::npos) << raised.reason;

  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  close(ends[1]);
  raised = raisedBy([&] { handle(ends[0])->writeData(data("lost")); });
  EXPECT_EQ(raised.name, "KSFileHandleOperationException");
  EXPECT_NE(raised.reason.find(strerror(EPIPE)), std::string::npos) << raised.reason;
}

TEST_F(FileHandle, SocketsReadAndWriteThroughTheSocketCalls) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  KSFileHandle* a = handle(ends[0]);
  KSFileHandle* b = handle(ends[1]);
  std::string sent(9000, 's');
  a->writeData(data(sent));
  a->closeFile();
  EXPECT_EQ(bytes(b->readDataToEndOfFile()), sent);
}

TEST_F(FileHandle, StandardHandlesAreSharedAndOutliveReleases) {
  auto* handles = KSFileHandle::class_();
  KSFileHandle* output = handles->fileHandleWithStandardOutput();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->fileDescriptor(), 1);
  for (int i = 0; i < 5; i++) output->release();
  EXPECT_EQ(handles->fileHandleWithStandardOutput(), output);
  EXPECT_EQ(output->fileDescriptor(), 1);
  EXPECT_EQ(handles->fileHandleWithStandardInput()->fileDescriptor(), 0);
  EXPECT_EQ(handles->fileHandleWithStandardError()->fileDescriptor(), 2);
  EXPECT_GE(fcntl(1, F_GETFD), 0) << "never closed";

  KSFileHandle* null = handles->fileHandleWithNullDevice();
  EXPECT_EQ(null, handles->fileHandleWithNullDevice());
  EXPECT_EQ(null->fileDescriptor(), -1);
  EXPECT_EQ(null->readDataToEndOfFile()->length(), 0u);
  null->writeData(data("nowhere"));
  EXPECT_EQ(null->offsetInFile(), 0u);
}

TEST_F(FileHandle, AHandleClosesItsDescriptorWhenFreedUnlessToldNot) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    ks::AutoreleasePool inner;
    handle(ends[0]);
    KSFileHandle::class_()->alloc()->initWithFileDescriptor(ends[1])->autorelease();
  }
  EXPECT_LT(fcntl(ends[0], F_GETFD), 0) << "closed with its handle";
  EXPECT_GE(fcntl(ends[1], F_GETFD), 0) << "left open";
  close(ends[1]);
}
