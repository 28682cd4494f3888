// VLResourceRequestHandler's methods. A Java path is refused (no response,
// no file read) when it holds ".." or "~", and also when the file it names
// resolves, symbolic links followed, to a place outside every class
// directory. Everything else is a data request.
#include "velora/server/VLResourceRequestHandler.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLRequestValues.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResourcePaths.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLURLValuedElementData.h"

namespace {

using ks::sel;
using ks::str;
using Handler = VLResourceRequestHandler;

VLResourceManager* manager() { return ks::as<VLApplication>(VLApp)->resourceManager(); }

VLResponse* newResponse() { return KSAutorelease(VLResponse::class_()->alloc()->init()); }

VLResponse* responseForDataCachedWithKey(Handler*, SEL, KSString* key) {
  VLResponse* response = newResponse();
  VLResourceManager* resources = manager();
  VLURLValuedElementData* entry = resources->_cachedDataForKey(key);  // retained and autoreleased
  if (!entry) return response;
  entry->appendToResponse_inContext(response, nil);
  if (entry->isTemporary()) resources->_removeDataForKey(key);
  return response;
}

// A class file that exists is served only from inside a class directory.
bool liesInAClassDirectory(KSString* path) {
  KSArray* directories = manager()->_frameworkClassPaths_();
  std::string file = velora::utf8(path);
  for (uint32_t i = 0; directories && i < directories->count(); i++)
    if (velora::resolvedPathInside(file, velora::utf8(ks::as<KSString>(directories->objectAtIndex(i))))) return true;
  return false;
}

VLResponse* responseForJavaClassAtPath(Handler* self, SEL, KSString* classPath) {
  KSString* path = manager()->_absolutePathForJavaClassPath(classPath);
  if (path && KSFileManager::class_()->defaultManager()->fileExistsAtPath(path) && !liesInAClassDirectory(path))
    return nil;
  return self->_responseForDataAtPath(path);
}

VLResponse* responseForDataAtPath(Handler* self, SEL, KSString* path) {
  KSString* type = path ? manager()->_contentTypeForResourcePath(path) : str<"text/plain">();
  KSData* data = path ? KSAutorelease(KSData::class_()->alloc()->initWithContentsOfFile(path)) : nil;
  return self->_generateResponseForData_mimeType(data, type);
}

VLResponse* generateResponse(Handler*, SEL, KSData* data, KSString* type) {
  VLResponse* response = newResponse();
  response->setHeader_forKey(type, str<"content-type">());
  response->setContent(data);
  response->setHeader_forKey(KSString::class_()->_sharedUnsignedInt(data ? data->length() : 0), str<"content-length">());
  return response;
}

VLResponse* handleRequest(Handler* self, SEL, VLRequest* request) {
  KSString* path = request->requestHandlerPath();
  VLResponse* response = nil;
  if (path && (path->hasSuffix(str<".class">()) || path->hasSuffix(str<".jar">())) &&
      VLApplication::class_()->isDirectConnectEnabled()) {
    if (path->_containsString(str<"..">()) || path->_containsString(str<"~">())) return nil;
    response = self->_responseForJavaClassAtPath(path);
    if (!response) return nil;
  } else {
    KSString* key = ks::as<KSString>(request->formValueForKey(VLRequestValueData));
    response = key ? self->_responseForDataCachedWithKey(key) : newResponse();
  }
  // A file's bytes go out as they are, in an encoding the handler does not
  // know, so its type keeps naming no charset.
  KSString* type = response->headerForKey(str<"content-type">());
  response->_finalizeInContext(nil);
  if (type) response->setHeader_forKey(type, str<"content-type">());
  return response;
}

}  // namespace

KS_CLASS_DEFINITION(VLResourceRequestHandler, VLRequestHandler);
KS_REGISTER_CLASS(VLResourceRequestHandler,
                  {ks::method<handleRequest>("handleRequest:"),
                   ks::method<responseForDataCachedWithKey>("_responseForDataCachedWithKey:"),
                   ks::method<responseForJavaClassAtPath>("_responseForJavaClassAtPath:"),
                   ks::method<responseForDataAtPath>("_responseForDataAtPath:"),
                   ks::method<generateResponse>("_generateResponseForData:mimeType:")},
                  {}, {});
