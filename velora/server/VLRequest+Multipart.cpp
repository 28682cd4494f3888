// The category MultipartFormData of VLRequest: the form values of a
// "multipart/form-data" body. The content-type header gives the boundary
// (or the body's first delimiter line does), the body is split at the
// delimiter lines, each part's headers are read up to the empty line, and
// a part named by its content-disposition becomes a string value, or a
// file's bytes with its name under "<name>.filename". Every scan is bounded
// by the bytes it was given: a part or header cut short ends where the
// data does. The engine refuses bodies over its content-length limit before
// any of this runs, and a form of more parts, or of more bytes of part
// headers, than the limits allow while it walks the parts, before a value
// of each is made; the same walk splits the body here.
#include <cstring>
#include <string>
#include <string_view>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLByteSearch.h"
#include "velora/server/VLRequest.h"

namespace {

using ks::str;

bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

constexpr const char* kMultipart = "multipart/form-data";

uint32_t limitOf(KSString* key, uint32_t absent) {
  id value = KSUserDefaults::class_()->standardUserDefaults()->objectForKey(key);
  int n = value ? ks::send<int>(value, ks::sel<"intValue">()) : 0;
  return n > 0 ? static_cast<uint32_t>(n) : absent;
}

// Walks the header lines at the start of a part, calling line(name, value)
// with the byte ranges of each: where the part's body begins. The empty
// line after the headers, or any line without a ":", ends them.
template <class Line>
uint32_t walkHeaders(const unsigned char* s, uint32_t n, Line line) {
  uint32_t i = 0;
  for (;;) {
    while (i < n && isBlank(s[i])) i++;
    if (i >= n) break;
    uint32_t nameStart = i;
    while (i < n && s[i] != ':' && !isLineEnd(s[i])) i++;
    if (i >= n || s[i] != ':') {
      if (i < n && s[i] == '\r') i++;
      if (i < n && s[i] == '\n') i++;
      break;
    }
    uint32_t nameEnd = i;
    i++;
    while (i < n && isBlank(s[i])) i++;
    uint32_t valueStart = i;
    while (i < n && !isLineEnd(s[i])) i++;
    line(nameStart, nameEnd, valueStart, i);
    if (i < n && s[i] == '\r') i++;
    if (i < n && s[i] == '\n') i++;
  }
  return i;
}

// The parts of a body between its delimiter lines "\r\n--boundary\r\n",
// in order: the first piece only from after an opening "--boundary\r\n"
// (without one it is a preamble, and dropped), the last up to the closing
// "\r\n--boundary--\r\n". each(from, length) answers false to stop; so
// does walkParts.
template <class Each>
bool walkParts(const unsigned char* body, uint32_t total, std::string_view boundary, Each each) {
  std::string separator = "\r\n--" + std::string(boundary) + "\r\n";
  std::string opening = "--" + std::string(boundary) + "\r\n";
  std::string closing = "\r\n--" + std::string(boundary) + "--\r\n";
  if (total == 0) return true;  // an empty body has no part
  const unsigned char* end = body + total;
  bool first = true;
  for (const unsigned char* from = body;;) {
    const void* found = memmem(from, static_cast<size_t>(end - from), separator.data(), separator.size());
    const unsigned char* to = found ? static_cast<const unsigned char*>(found) : end;
    const unsigned char* start = from;
    bool kept = true;
    if (first) {
      size_t length = static_cast<size_t>(to - from);
      kept = length >= opening.size() && std::memcmp(from, opening.data(), opening.size()) == 0;
      if (kept) start += opening.size();
      first = false;
    }
    if (kept) {
      const unsigned char* stop = to;
      if (!found)
        if (const void* c = memmem(start, static_cast<size_t>(to - start), closing.data(), closing.size()))
          stop = static_cast<const unsigned char*>(c);
      if (!each(static_cast<uint32_t>(start - body), static_cast<uint32_t>(stop - start))) return false;
    }
    if (!found) return true;
    from = to + separator.size();
  }
}

// Whether the parts of body keep the limits on their count and on the
// bytes of their headers; counted as they are walked.
struct PartLimits {
  uint32_t parts = limitOf(str<"VLMaximumMultipartParts">(), 1000);
  uint32_t headerBytes = limitOf(str<"VLMaximumMultipartHeaderBytes">(), 256 * 1024);
  uint32_t partsSeen = 0;
  uint64_t headerBytesSeen = 0;
  bool keep(const unsigned char* part, uint32_t length) {
    headerBytesSeen += walkHeaders(part, length, [](uint32_t, uint32_t, uint32_t, uint32_t) {});
    return ++partsSeen <= parts && headerBytesSeen <= headerBytes;
  }
};

KSString* cString(const unsigned char* bytes, uint32_t length) {
  return KSString::class_()->stringWithCString_length(reinterpret_cast<const char*>(bytes), length);
}

KSMutableDictionary* parseOneHeader(VLRequest*, SEL, KSString* value) {
  KSMutableDictionary* parameters = KSMutableDictionary::class_()->dictionary();
  const char* text = value ? value->lossyCString() : nullptr;
  if (!text) return parameters;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  uint32_t n = static_cast<uint32_t>(std::strlen(text)), i = 0;
  auto skipToSemicolon = [&] {
    while (i < n && s[i] != ';') i++;
  };
  while (i < n) {
    while (i < n && isBlank(s[i])) i++;
    if (i >= n) break;
    uint32_t tokenStart = i;
    while (i < n && s[i] != '=' && s[i] != ';') i++;
    KSString* token = cString(s + tokenStart, i - tokenStart);
    if (i < n && s[i] == '=') {
      i++;
      uint32_t valueStart;
      KSString* parameter;
      if (i < n && s[i] == '"') {
        valueStart = ++i;
        while (i < n && s[i] != '"') i++;
        parameter = cString(s + valueStart, i - valueStart);
      } else {
        valueStart = i;
        while (i < n && !isBlank(s[i]) && s[i] != ';') i++;
        parameter = cString(s + valueStart, i - valueStart);
      }
      skipToSemicolon();
      parameters->setObject_forKey(parameter, token);
    } else {
      parameters->setObject_forKey(token, token);
    }
    if (i < n) i++;  // the ";"
  }
  return parameters;
}

// The boundary named by the body's first delimiter line, or nil.
KSString* boundaryFromBody(KSData* body) {
  KSRange dashes = body->rangeOfCString("--");
  if (!KSRangeFound(dashes)) return nil;
  const auto* bytes = static_cast<const unsigned char*>(body->bytes());
  uint32_t start = dashes.location + 2;
  if (dashes.location != 0 && bytes[dashes.location - 1] != '\n') {
    KSRange line = body->rangeOfCString("\n--");
    if (!KSRangeFound(line)) return nil;
    start = line.location + 3;
  }
  uint32_t total = body->length(), end = start;
  while (end < total && bytes[end] != '\n') end++;
  uint32_t stop = end < total && end > start && bytes[end - 1] == '\r' ? end - 1 : end;
  // A line that is not ASCII names no boundary.
  return KSAutorelease(KSString::class_()->alloc()->initWithBytes_length_encoding(bytes + start, stop - start,
                                                                                  KSASCIIStringEncoding));
}

// The boundary's bytes as the delimiters hold them.
std::string boundaryBytes(KSString* boundary) {
  const char* text = boundary->lossyCString();
  return text ? std::string(text) : std::string();
}

KSMutableArray* decodeMultipartBody(VLRequest*, SEL, KSData* body, KSString* boundary) {
  if (!body) return nil;
  if (!boundary) {
    boundary = boundaryFromBody(body);
    if (!boundary) return nil;
    KSLog(str<"Missing multipart boundary parameter; using \"%@\"">(), boundary);
  }
  KSMutableArray* pieces = KSMutableArray::class_()->array();
  const auto* bytes = static_cast<const unsigned char*>(body->bytes());
  PartLimits limits;
  bool kept = walkParts(bytes, body->length(), boundaryBytes(boundary), [&](uint32_t from, uint32_t length) {
    if (!limits.keep(bytes + from, length)) return false;
    pieces->addObject(body->subdataWithRange(KSMakeRange(from, length)));
    return true;
  });
  if (!kept) {
    // Nothing is kept of a form past its limits: its values read as none.
    KSLog(str<"A multipart body holds more than %u parts or %u bytes of part headers; its parts are dropped">(),
          limits.parts, limits.headerBytes);
    return nil;
  }
  return pieces;
}

KSArray* parseData(VLRequest*, SEL, KSData* part) {
  KSMutableDictionary* headers = KSMutableDictionary::class_()->dictionary();
  const auto* s = static_cast<const unsigned char*>(part->bytes());
  uint32_t i = walkHeaders(s, part->length(), [&](uint32_t nameStart, uint32_t nameEnd, uint32_t valueStart,
                                                  uint32_t valueEnd) {
    headers->setObject_forKey(cString(s + valueStart, valueEnd - valueStart),
                              cString(s + nameStart, nameEnd - nameStart)->lowercaseString());
  });
  return KSArray::class_()->arrayWithObjects(reinterpret_cast<id>(headers), reinterpret_cast<id>(part->subdataFromIndex(i)));
}

// The boundary a multipart request names in its content-type, else nil.
KSString* namedBoundary(VLRequest* self) {
  KSMutableDictionary* parameters = KSMutableDictionary::class_()->dictionary();
  if (KSArray* types = self->headersForKey(str<"content-type">()))
    for (uint32_t i = 0, n = types->count(); i < n; i++)
      parameters->addEntriesFromDictionary(self->_parseOneHeader(ks::as<KSString>(types->objectAtIndex(i))));
  return ks::as<KSString>(parameters->objectForKey(str<"boundary">()));
}

void getFormValuesFromMultipartFormData(VLRequest* self, SEL) {
  KSArray* parts = self->_decodeMultipartBody_boundary(self->_content, namedBoundary(self));
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  KSStringEncoding encoding = self->_defaultFormValueEncoding;
  for (uint32_t i = 0, n = parts ? parts->count() : 0; i < n; i++) {
    KSArray* parsed = self->_parseData(ks::as<KSData>(parts->objectAtIndex(i)));
    auto* headers = ks::as<KSDictionary>(parsed->objectAtIndex(0));
    auto* body = ks::as<KSData>(parsed->objectAtIndex(1));
    KSString* disposition = ks::as<KSString>(headers->objectForKey(str<"content-disposition">()));
    if (!disposition) continue;
    KSDictionary* fields = self->_parseOneHeader(disposition);
    KSString* name = ks::as<KSString>(fields->objectForKey(str<"name">()));
    if (!name) continue;
    if (KSString* fileName = ks::as<KSString>(fields->objectForKey(str<"filename">()))) {
      vl::addFormValue(values, ks::format("%@.filename", name), fileName);
      vl::addFormValue(values, name, body);
      continue;
    }
    KSString* text = KSString::class_()->alloc()->initWithBytes_length_encoding(body->bytes(), body->length(), encoding);
    if (!text) ks::raise(KSInvalidArgumentException, "A form value cannot be decoded in the encoding %u", encoding);
    vl::addFormValue(values, name, KSAutorelease(text));
  }
  KSRelease(self->formValues_);
  self->formValues_ = values->copy();
  self->_formValueEncoding = encoding;
}

}  // namespace

namespace velora {

int multipartRefusal(VLRequest* request) {
  KSData* body = request->_content;
  KSString* type = request->_contentType();
  if (!body || !type || type->caseInsensitiveCompare(KSString::class_()->stringWithCString(kMultipart)) != KSOrderedSame)
    return 0;
  KSString* boundary = namedBoundary(request);
  if (!boundary) boundary = boundaryFromBody(body);
  if (!boundary) return 0;
  const auto* bytes = static_cast<const unsigned char*>(body->bytes());
  PartLimits limits;
  bool kept = walkParts(bytes, body->length(), boundaryBytes(boundary),
                        [&](uint32_t from, uint32_t length) { return limits.keep(bytes + from, length); });
  return kept ? 0 : 413;
}

}  // namespace velora

KS_REGISTER_CATEGORY(VLRequest, MultipartFormData,
                     {ks::method<getFormValuesFromMultipartFormData>("_getFormValuesFromMultipartFormData"),
                      ks::method<parseOneHeader>("_parseOneHeader:"),
                      ks::method<decodeMultipartBody>("_decodeMultipartBody:boundary:"),
                      ks::method<parseData>("_parseData:")});
