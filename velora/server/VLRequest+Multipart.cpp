// The category MultipartFormData of VLRequest: the form values of a
// "multipart/form-data" body. The content-type header gives the boundary
// (or the body's first delimiter line does), the body is split at the
// delimiter lines, each part's headers are read up to the empty line, and
// a part named by its content-disposition becomes a string value, or a
// file's bytes with its name under "<name>.filename". Every scan is bounded
// by the bytes it was given: a part or header cut short ends where the
// data does. The engine refuses bodies over its content-length limit before
// any of this runs.
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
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

KSData* delimiter(const char* before, KSString* boundary, const char* after) {
  KSMutableData* data = KSMutableData::class_()->data();
  data->appendCString(before);
  if (const char* text = boundary->lossyCString()) data->appendCString(text);
  data->appendCString(after);
  return data;
}

KSMutableArray* decodeMultipartBody(VLRequest*, SEL, KSData* body, KSString* boundary) {
  if (!body) return nil;
  if (!boundary) {
    boundary = boundaryFromBody(body);
    if (!boundary) return nil;
    KSLog(str<"Missing multipart boundary parameter; using \"%@\"">(), boundary);
  }
  KSMutableArray* pieces = body->componentsSeparatedByData(delimiter("\r\n--", boundary, "\r\n"))->mutableCopy();
  KSAutorelease(pieces);
  if (pieces->count()) {
    KSData* first = ks::as<KSData>(pieces->objectAtIndex(0));
    KSData* opening = delimiter("--", boundary, "\r\n");
    KSRange found = first->rangeOfData_options(opening, VLAnchoredSearch);
    if (KSRangeFound(found))
      pieces->replaceObjectAtIndex_withObject(0, first->subdataFromIndex(found.length));
    else
      pieces->removeObjectAtIndex(0);  // the preamble
  }
  if (uint32_t n = pieces->count()) {
    KSData* last = ks::as<KSData>(pieces->objectAtIndex(n - 1));
    KSRange closing = last->rangeOfData(delimiter("\r\n--", boundary, "--\r\n"));
    if (KSRangeFound(closing)) pieces->replaceObjectAtIndex_withObject(n - 1, last->subdataToIndex(closing.location));
  }
  return pieces;
}

KSArray* parseData(VLRequest*, SEL, KSData* part) {
  KSMutableDictionary* headers = KSMutableDictionary::class_()->dictionary();
  const auto* s = static_cast<const unsigned char*>(part->bytes());
  uint32_t n = part->length(), i = 0;
  for (;;) {
    while (i < n && isBlank(s[i])) i++;
    if (i >= n) break;
    uint32_t nameStart = i;
    while (i < n && s[i] != ':' && !isLineEnd(s[i])) i++;
    if (i >= n || s[i] != ':') {
      // The empty line after the headers, or any line without a ":".
      if (i < n && s[i] == '\r') i++;
      if (i < n && s[i] == '\n') i++;
      break;
    }
    KSString* name = cString(s + nameStart, i - nameStart)->lowercaseString();
    i++;
    while (i < n && isBlank(s[i])) i++;
    uint32_t valueStart = i;
    while (i < n && !isLineEnd(s[i])) i++;
    headers->setObject_forKey(cString(s + valueStart, i - valueStart), name);
    if (i < n && s[i] == '\r') i++;
    if (i < n && s[i] == '\n') i++;
  }
  return KSArray::class_()->arrayWithObjects(reinterpret_cast<id>(headers), reinterpret_cast<id>(part->subdataFromIndex(i)));
}

void getFormValuesFromMultipartFormData(VLRequest* self, SEL) {
  KSMutableDictionary* parameters = KSMutableDictionary::class_()->dictionary();
  if (KSArray* types = self->headersForKey(str<"content-type">()))
    for (uint32_t i = 0, n = types->count(); i < n; i++)
      parameters->addEntriesFromDictionary(self->_parseOneHeader(ks::as<KSString>(types->objectAtIndex(i))));
  KSArray* parts =
      self->_decodeMultipartBody_boundary(self->_content, ks::as<KSString>(parameters->objectForKey(str<"boundary">())));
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

KS_REGISTER_CATEGORY(VLRequest, MultipartFormData,
                     {ks::method<getFormValuesFromMultipartFormData>("_getFormValuesFromMultipartFormData"),
                      ks::method<parseOneHeader>("_parseOneHeader:"),
                      ks::method<decodeMultipartBody>("_decodeMultipartBody:boundary:"),
                      ks::method<parseData>("_parseData:")});
