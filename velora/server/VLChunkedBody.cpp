// The chunked body reader: a state machine over bytes, one step per part of
// the coding. Lines end in CR LF or a bare LF, as the head's lines may; a
// size line, with its extensions, and a trailer line are held to the head's
// line length, and the trailer to its count of lines.
#include "velora/server/VLChunkedBody.h"

#include <algorithm>

namespace velora {

namespace {

constexpr unsigned kMaxLine = 4096;   // as a head line
constexpr unsigned kMaxTrailers = 100;  // as the head's header lines

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

size_t ChunkedBody::feed(const char* bytes, size_t length, std::string* decoded) {
  if (state_ == State::Reading && raw_ + length > 2 * limit_ + 65536) {
    // Only what the body may still take is looked at.
    uint64_t room = 2 * limit_ + 65536 > raw_ ? 2 * limit_ + 65536 - raw_ : 0;
    size_t used = feed(bytes, static_cast<size_t>(room), decoded);
    if (state_ == State::Reading) fail(State::TooLarge);
    return used;
  }
  size_t i = 0;
  while (i < length && state_ == State::Reading) {
    char c = bytes[i];
    switch (step_) {
      case Step::Data: {
        size_t taken = static_cast<size_t>(std::min<uint64_t>(remaining_, length - i));
        if (decoded) decoded->append(bytes + i, taken);
        remaining_ -= taken;
        i += taken;
        if (remaining_ == 0) step_ = Step::DataCR;
        continue;
      }
      case Step::DataCR:
        if (c == '\r') step_ = Step::DataLF;
        else if (c == '\n') step_ = Step::Size;
        else fail(State::Malformed);
        break;
      case Step::DataLF:
        if (c == '\n') step_ = Step::Size;
        else fail(State::Malformed);
        break;
      case Step::Size:
      case Step::AfterSize:
      case Step::Extension:
      case Step::SizeLF: {
        if (++lineLength_ > kMaxLine) {
          fail(State::Malformed);
          break;
        }
        bool lineEnd = false;
        if (step_ == Step::SizeLF) {
          if (c != '\n') {
            fail(State::Malformed);
            break;
          }
          lineEnd = true;
        } else if (step_ == Step::Size && hexValue(c) >= 0) {
          // A size past 64 bits is refused before it wraps.
          if (size_ > (UINT64_MAX >> 4)) {
            fail(State::Malformed);
            break;
          }
          size_ = size_ << 4 | static_cast<uint64_t>(hexValue(c));
          digits_++;
        } else if (step_ == Step::Size && digits_ == 0) {
          fail(State::Malformed);  // no digit at all
        } else if (c == '\r') {
          step_ = Step::SizeLF;
        } else if (c == '\n') {
          lineEnd = true;
        } else if (step_ == Step::Extension) {
          // An extension's name and value are not looked at.
        } else if (c == ';') {
          step_ = Step::Extension;
        } else if (c == ' ' || c == '\t') {
          step_ = Step::AfterSize;
        } else {
          fail(State::Malformed);
        }
        if (!lineEnd || state_ != State::Reading) break;
        lineLength_ = 0;
        if (size_ == 0) {
          step_ = Step::Trailer;
          break;
        }
        if (size_ > limit_ || total_ + size_ > limit_) {
          fail(State::TooLarge);
          break;
        }
        total_ += size_;
        remaining_ = size_;
        size_ = 0;
        digits_ = 0;
        step_ = Step::Data;
        break;
      }
      case Step::Trailer:
      case Step::TrailerLF: {
        bool lineEnd = false;
        if (step_ == Step::TrailerLF) {
          if (c != '\n') {
            fail(State::Malformed);
            break;
          }
          lineEnd = true;
        } else if (c == '\r') {
          step_ = Step::TrailerLF;
        } else if (c == '\n') {
          lineEnd = true;
        } else if (++lineLength_ > kMaxLine) {
          fail(State::Malformed);
        }
        if (!lineEnd || state_ != State::Reading) break;
        if (lineLength_ == 0) {
          i++;
          state_ = State::Done;
          raw_ += i;
          return i;
        }
        if (++trailers_ > kMaxTrailers) fail(State::Malformed);
        lineLength_ = 0;
        step_ = Step::Trailer;
        break;
      }
    }
    i++;
  }
  raw_ += i;
  return i;
}

}  // namespace velora
