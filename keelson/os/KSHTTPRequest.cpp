// KSHTTPRequest: the request line names the path, parameters and query of
// the URL (the fragment never leaves the client), escaped where a space or
// a control character would end or split the line; header lines are
// written in the order their names were first added.
#include "keelson/os/KSHTTPRequest.h"

#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSURL.h"
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

bool isControl(unichar c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isTokenCharacter(unichar c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  for (const char* p = "!#$%&'*+-.^_`|~"; *p; p++)
    if (c == unichar(*p)) return true;
  return false;
}

std::vector<unichar> charactersOf(KSString* string) {
  std::vector<unichar> characters(string ? string->length() : 0);
  if (!characters.empty()) string->getCharacters_range(characters.data(), KSRange{0, uint32_t(characters.size())});
  return characters;
}

id initWithMethodURL(KSHTTPRequest* self, SEL, KSString* method, KSURL* url) {
  self = ks::sendSuper<KSHTTPRequest*>(&KSHTTPRequest::_obrt_class, self, ks::sel<"init">());
  self->_req = method->copy();
  self->_url = KSRetain(url);
  self->_headers = KSMutableDictionary::class_()->alloc()->initWithCapacity(4);
  self->_headerOrder = KSMutableArray::class_()->alloc()->initWithCapacity(4);
  self->_condition = -1;
  self->_timeout = 60;
  return self;
}

void dealloc(KSHTTPRequest* self, SEL _cmd) {
  KSRelease(self->_req);
  KSRelease(self->_url);
  KSRelease(self->_headers);
  KSRelease(self->_headerOrder);
  KSRelease(self->_data);
  KSRelease(self->_client);
  ks::sendSuper<void>(&KSHTTPRequest::_obrt_class, self, _cmd);
}

void addHeaderValue(KSHTTPRequest* self, SEL _cmd, KSString* name, KSString* value) {
  std::vector<unichar> nameCharacters = charactersOf(name);
  bool token = !nameCharacters.empty();
  for (unichar c : nameCharacters) token = token && isTokenCharacter(c);
  if (!token)
    ks::raise(KSInvalidArgumentException, "%@: header name %@ is not a token", _KSMethodExceptionProem(self, _cmd),
              name);
  if (!value)
    ks::raise(KSInvalidArgumentException, "%@: nil value for header %@", _KSMethodExceptionProem(self, _cmd), name);
  for (unichar c : charactersOf(value))
    if (c != '\t' && isControl(c))
      ks::raise(KSInvalidArgumentException, "%@: the value of header %@ holds a control character",
                _KSMethodExceptionProem(self, _cmd), name);
  if (!self->_headers->objectForKey(name)) self->_headerOrder->addObject(name);
  self->_headers->setObject_forKey(value, name);
}

void setData(KSHTTPRequest* self, SEL, KSData* data) {
  KSRetain(data);
  KSRelease(self->_data);
  self->_data = data;
}

id serializedRequest(KSHTTPRequest* self, SEL) {
  KSMutableString* text = KSMutableString::class_()->stringWithFormat(ks::str<"%@ %@ HTTP/1.0\r\n">(), self->_req,
                                                                      ks::http::requestTarget(self->_url));
  uint32_t count = self->_headerOrder->count();
  for (uint32_t i = 0; i < count; i++) {
    id name = self->_headerOrder->objectAtIndex(i);
    text->appendFormat(ks::str<"%@: %@\r\n">(), name, self->_headers->objectForKey(name));
  }
  text->appendString(ks::str<"\r\n">());
  KSData* head = text->dataUsingEncoding_allowLossyConversion(KSISOLatin1StringEncoding, YES);
  if (!self->_data || self->_data->length() == 0) return head;
  KSMutableData* whole = head->mutableCopy()->autorelease();
  whole->appendData(self->_data);
  return whole;
}

id requestMethod(KSHTTPRequest* self, SEL) { return self->_req; }
id URL(KSHTTPRequest* self, SEL) { return self->_url; }

BOOL fetchesURL(KSHTTPRequest* self, SEL, KSURL* url) {
  return self->_req->isEqualToString(ks::str<"GET">()) && self->_url->isEqual(url);
}

id client(KSHTTPRequest* self, SEL) { return self->_client; }

void setClient(KSHTTPRequest* self, SEL, id client) {
  KSRetain(client);
  KSRelease(self->_client);
  self->_client = client;
}

int requestCondition(KSHTTPRequest* self, SEL) { return self->_condition; }
void setRequestCondition(KSHTTPRequest* self, SEL, int value) { self->_condition = value; }

}  // namespace

KSString* ks::http::requestTarget(KSURL* url) {
  std::vector<unichar> characters = charactersOf(url->absoluteString());
  KSRange path;
  _KSParseStringToGenericURLComponents(url->absoluteString(), nullptr, nullptr, nullptr, nullptr, nullptr, &path,
                                       nullptr, nullptr, nullptr);
  ks::url::Text target;
  if (path.length == 0) target.append('/');
  for (size_t i = path.location; i < characters.size() && characters[i] != '#'; i++) {
    unichar c = characters[i];
    if (c == ' ' || isControl(c))
      target.append(_KSURLEscapeSequenceForCharacter(c));
    else
      target.append(&c, 1);
  }
  return target.string();
}

KS_CLASS_DEFINITION(KSHTTPRequest, KSObject);
KS_REGISTER_CLASS(KSHTTPRequest,
                  {
                      ks::method<initWithMethodURL>("initWithMethod:URL:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<addHeaderValue>("addHeader:value:"),
                      ks::method<setData>("setData:"),
                      ks::method<serializedRequest>("serializedRequest"),
                      ks::method<requestMethod>("requestMethod"),
                      ks::method<URL>("URL"),
                      ks::method<fetchesURL>("fetchesURL:"),
                      ks::method<client>("_client"),
                      ks::method<setClient>("_setClient:"),
                      ks::method<requestCondition>("_condition"),
                      ks::method<setRequestCondition>("_setCondition:"),
                  },
                  {},
                  {
                      ks::ivar<&KSHTTPRequest::_req>("_req"),
                      ks::ivar<&KSHTTPRequest::_url>("_url"),
                      ks::ivar<&KSHTTPRequest::_headers>("_headers"),
                      ks::ivar<&KSHTTPRequest::_headerOrder>("_headerOrder"),
                      ks::ivar<&KSHTTPRequest::_data>("_data"),
                      ks::ivar<&KSHTTPRequest::_client>("_client"),
                      ks::ivar<&KSHTTPRequest::_condition>("_condition"),
                  });
