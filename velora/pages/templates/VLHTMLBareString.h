// The elements of a template's plain text and of its comments. Text is
// copied through as it was written; its bytes in the responses' default
// encoding are made once, when the template is read, and written as they
// are to a response in that encoding. A comment (or any "<!...>", such as
// a document type line) is written only while the application class
// includes comments in responses.
#pragma once

#include "velora/pages/elements/VLElement.h"

struct KSData;

struct VLHTMLBareString : VLElement {
  template <class Self>
  struct Meta : VLElement::Meta<Self> {
    Self* elementWithString(KSString* text) { return ks::send<Self*>(this, ks::sel<"elementWithString:">(), text); }
  };
  KS_CLASS_FACE(VLHTMLBareString)

  KSString* _string;
  KSData* _data;         // _string in _encoding, lossy
  const void* _bytes;    // _data's bytes and length, read once: the data never changes
  uint32_t _length;
  uint32_t _encoding;    // the responses' default when the text was read

  VLHTMLBareString* initWithString(KSString* text) {
    return ks::send<VLHTMLBareString*>(this, ks::sel<"initWithString:">(), text);
  }
};

struct VLHTMLCommentString : VLHTMLBareString {
  KS_CLASS_FACE(VLHTMLCommentString)
};

struct VLResponse;

namespace velora::templates {
// Writes element to response as its appendToResponse:inContext: would for
// a request not from a client component, when it is a VLHTMLBareString
// whose class answers that with the bare string's own method; answers
// whether it did. A static element's walk, which has looked at the request
// once, writes its bare children so without a send to each.
bool appendBareString(id element, VLResponse* response);
}  // namespace velora::templates
