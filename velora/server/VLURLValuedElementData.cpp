// VLURLValuedElementData's methods. The fields are set once by the
// initialiser and never change, so entries are shared between worker
// threads without a lock of their own.
#include "velora/server/VLURLValuedElementData.h"

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLUniqueIDGenerator.h"

namespace {

using ks::str;
using Data = VLURLValuedElementData;

void initInFrame(Data* self, KSData* data, KSString* mimeType, KSString* key) {
  if (!data && !key) ks::raise(KSGenericException, "%@: No data and no key at initialization.", KSStringFromClass(self->isa));
  if (!mimeType) ks::raise(KSGenericException, "%@: no type at initialization.", KSStringFromClass(self->isa));
  self->_data = KSRetain(data);
  self->_mimeType = ks::as<KSString>(mimeType->copy());
  if (key) {
    self->_key = ks::as<KSString>(key->copy());
    self->_temporaryKey = NO;
  } else {
    self->_key = KSRetain(VLUniqueIDGenerator::class_()->sharedInstance()->shortUniqueID());
    self->_temporaryKey = YES;
  }
}

Data* initWithDataMimeTypeKey(Data* self, SEL, KSData* data, KSString* mimeType, KSString* key) {
  self = ks::sendSuper<Data*>(&Data::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  KS_DURING
    initInFrame(self, data, mimeType, key);
  KS_HANDLER
    KSRelease(self);
    ks::raiseReason(localException->name(), ks::format("VLURLValuedElementData: %@", localException->reason()));
  KS_ENDHANDLER
  return self;
}

void dealloc(Data* self, SEL _cmd) {
  KSRelease(self->_key);
  KSRelease(self->_mimeType);
  KSRelease(self->_data);
  ks::sendSuper<void>(&Data::_obrt_class, self, _cmd);
}

KSString* key(Data* self, SEL) { return self->_key; }
KSString* type(Data* self, SEL) { return self->_mimeType; }
KSData* data(Data* self, SEL) { return self->_data; }
BOOL isTemporary(Data* self, SEL) { return self->_temporaryKey; }

KSString* description(Data* self, SEL) {
  return ks::format("<VLURLValuedElementData 0x%x type : %@ , key : %@ (%@), data size : %d>",
                    static_cast<const void*>(self), self->_mimeType, self->_key,
                    self->_temporaryKey ? str<"Temporary">() : str<"Persistent">(),
                    static_cast<int>(self->_data ? self->_data->length() : 0));
}

// An entry without data reads the file its key names at every delivery, so
// a file edited since is served as it is now; only from a directory the
// resource manager searches, since a key is a name any caller may give.
void appendToResponse(Data* self, SEL, VLResponse* response, id) {
  KSData* bytes = self->_data;
  if (!bytes && VLApp)
    if (auto file = velora::searchedResourcePath(ks::as<VLApplication>(VLApp)->resourceManager(), self->_key))
      bytes = KSData::class_()->dataWithContentsOfFile(KSString::class_()->stringWithUTF8String(file->c_str()));
  uint32_t length = bytes ? bytes->length() : 0;
  response->setHeader_forKey(KSString::class_()->_sharedUnsignedInt(length), str<"content-length">());
  response->setContent(bytes);
  response->setHeader_forKey(self->_mimeType, str<"content-type">());
}

void appendDataURLToResponse(Data* self, SEL, VLResponse* response, VLContext* context) {
  KSString* query = ks::format("%@=%@", VLRequestValueData, self->_key->_asCGIEncodedString());
  KSString* url =
      context->urlWithRequestHandlerKey_path_queryString(VLApplication::class_()->resourceRequestHandlerKey(), nil, query);
  // Written into an attribute: the request's prefix in it is percent-encoded
  // already, the escaping keeps the attribute whole whatever the URL holds.
  response->appendContentHTMLAttributeValue(url);
}

}  // namespace

KS_CLASS_DEFINITION(VLURLValuedElementData, KSObject);
KS_REGISTER_CLASS(VLURLValuedElementData,
                  {ks::method<initWithDataMimeTypeKey>("initWithData:mimeType:key:"), ks::method<dealloc>("dealloc"),
                   ks::method<key>("key"), ks::method<type>("type"), ks::method<data>("data"),
                   ks::method<isTemporary>("isTemporary"), ks::method<description>("description"),
                   ks::method<appendToResponse>("appendToResponse:inContext:"),
                   ks::method<appendDataURLToResponse>("appendDataURLToResponse:inContext:")},
                  {}, {});
