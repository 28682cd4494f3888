// Data objects against the plain C++ doing the same work in the same run:
// appending 10^7 bytes one at a time against std::vector<uint8_t>::push_back;
// reading a 64 MB file into a data object against read() into a malloc'd
// buffer; and an untouched mutable copy of a mapped 256 MB file against a
// memcpy of as many bytes. The files are made once, in the temporary
// directory, and removed when the program ends; both sides of a pair read
// the same file, which stays in the page cache between runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"

namespace {

constexpr uint32_t kAppended = 10000000;
constexpr uint32_t kReadSize = 64u << 20;
constexpr uint32_t kMappedSize = 256u << 20;

// A scratch file of size bytes, removed at exit.
struct ScratchFile {
  std::string path;
  explicit ScratchFile(uint32_t size) {
    char pattern[] = "/tmp/ks_bench_data_XXXXXX";
    int fd = mkstemp(pattern);
    path = pattern;
    std::vector<char> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); i++) chunk[i] = char(i * 31);
    for (uint32_t written = 0; fd >= 0 && written < size; written += uint32_t(chunk.size()))
      if (write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) break;
    if (fd >= 0) close(fd);
  }
  ~ScratchFile() { unlink(path.c_str()); }
};

ScratchFile& readFile() {
  static ScratchFile file(kReadSize);
  return file;
}

ScratchFile& mappedFile() {
  static ScratchFile file(kMappedSize);
  return file;
}

void BM_DataAppendByte(benchmark::State& state) {
  for (auto _ : state) {
    KSMutableData* data = KSMutableData::class_()->alloc()->init();
    for (uint32_t i = 0; i < kAppended; i++) {
      uint8_t byte = uint8_t(i);
      data->appendBytes_length(&byte, 1);
    }
    benchmark::DoNotOptimize(static_cast<const uint8_t*>(data->bytes())[kAppended - 1]);
    data->release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kAppended);
}
BENCHMARK(BM_DataAppendByte)->Unit(benchmark::kMillisecond);

void BM_VectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < kAppended; i++) bytes.push_back(uint8_t(i));
    benchmark::DoNotOptimize(bytes.data());
    benchmark::DoNotOptimize(bytes[kAppended - 1]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kAppended);
}
BENCHMARK(BM_VectorPushBack)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_DataAppendByte", "BM_VectorPushBack");

void BM_DataReadFile(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSString* path = KSString::class_()->stringWithUTF8String(readFile().path.c_str());
  for (auto _ : state) {
    KSData* data = KSData::class_()->alloc()->initWithContentsOfFile(path);
    if (!data || data->length() != kReadSize) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(data);
    data->release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kReadSize);
}
BENCHMARK(BM_DataReadFile)->Unit(benchmark::kMillisecond);

void BM_ReadIntoMalloc(benchmark::State& state) {
  const char* path = readFile().path.c_str();
  for (auto _ : state) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    char* buffer = static_cast<char*>(malloc(kReadSize));
    size_t done = 0;
    while (done < kReadSize) {
      ssize_t n = read(fd, buffer + done, kReadSize - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fd);
    if (done != kReadSize) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer);
    free(buffer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kReadSize);
}
BENCHMARK(BM_ReadIntoMalloc)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_DataReadFile", "BM_ReadIntoMalloc");

void BM_MappedFileMutableCopy(benchmark::State& state) {
  ks::AutoreleasePool outer;
  KSString* path = KSString::class_()->stringWithUTF8String(mappedFile().path.c_str());
  KSData* mapped = KSData::class_()->alloc()->initWithContentsOfMappedFile(path);
  if (!mapped) state.SkipWithError("mapping failed");
  for (auto _ : state) {
    KSMutableData* copy = mapped->mutableCopy();
    benchmark::DoNotOptimize(copy);
    copy->release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kMappedSize);
  KSRelease(mapped);
}
BENCHMARK(BM_MappedFileMutableCopy)->Unit(benchmark::kMicrosecond);

void BM_Memcpy256MB(benchmark::State& state) {
  // The source is the same file read into memory, the destination touched
  // once beforehand, so that the copy is measured and not the page faults.
  std::vector<char> source(kMappedSize), destination(kMappedSize);
  int fd = open(mappedFile().path.c_str(), O_RDONLY | O_CLOEXEC);
  for (size_t done = 0; fd >= 0 && done < kMappedSize;) {
    ssize_t n = read(fd, source.data() + done, kMappedSize - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  if (fd >= 0) close(fd);
  for (auto _ : state) {
    memcpy(destination.data(), source.data(), kMappedSize);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kMappedSize);
}
BENCHMARK(BM_Memcpy256MB)->Unit(benchmark::kMicrosecond);
TARVO_RATIO("BM_MappedFileMutableCopy", "BM_Memcpy256MB");

}  // namespace
