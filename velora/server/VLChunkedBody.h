// The reader of a chunked request body: chunk-size lines in hexadecimal
// (extensions after ";" ignored), each chunk's data and its line end, the
// last chunk of size 0 and the trailer lines, which are read and dropped.
// It takes its bytes in pieces as they come and keeps where it stopped, so
// the listener can follow a body that arrives slowly without a worker, and
// the worker decodes the same bytes with the same rules once they are all
// there. The data bytes seen never pass limit, nor the coded bytes twice
// the limit and 64 KiB (extensions cannot make a small body take room
// without end): a body that would is answered 413, a malformed one or a
// size that overflows 400.
//
//   velora::ChunkedBody reader(velora::maximumContentLength());
//   size_t used = reader.feed(bytes, length, &decoded);   // decoded may be null
//   if (reader.state() == velora::ChunkedBody::State::Done) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velora {

class ChunkedBody {
 public:
  enum class State : uint8_t { Reading, Done, Malformed, TooLarge };

  ChunkedBody() = default;
  explicit ChunkedBody(uint64_t limit) : limit_(limit) {}

  // Reads on from bytes; the data bytes are appended to decoded when it is
  // given. Answers how many bytes were taken: all of them while the body
  // goes on, fewer once it is done (what follows belongs to the next
  // request) or refused.
  size_t feed(const char* bytes, size_t length, std::string* decoded);
  State state() const { return state_; }
  // The status a refused body is answered with; 0 while reading or done.
  int refusal() const { return state_ == State::Malformed ? 400 : state_ == State::TooLarge ? 413 : 0; }
  uint64_t dataLength() const { return total_; }

 private:
  enum class Step : uint8_t { Size, AfterSize, Extension, SizeLF, Data, DataCR, DataLF, Trailer, TrailerLF };
  void fail(State state) { state_ = state; }

  uint64_t limit_ = 0;
  uint64_t total_ = 0;      // data bytes so far
  uint64_t raw_ = 0;        // bytes taken so far, sizes and extensions with the data
  uint64_t remaining_ = 0;  // of the chunk being read
  uint64_t size_ = 0;       // the size being read
  unsigned digits_ = 0;     // its significant hexadecimal digits
  unsigned lineLength_ = 0; // bytes of the size or trailer line so far
  unsigned trailers_ = 0;   // trailer lines so far
  State state_ = State::Reading;
  Step step_ = Step::Size;
};

}  // namespace velora
