// The helpers the active image and the image button share.
#include "velora/pages/forms/VLActiveImageHitTesting.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLResourceManager.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLURLValuedElementData.h"

namespace vl {

namespace {
id componentOf(VLContext* context) { return reinterpret_cast<id>(context->component()); }
}  // namespace

KSString* textIn(VLAssociation* association, VLContext* context) {
  id value = association ? association->valueInComponent(componentOf(context)) : nil;
  return value ? ks::rootFace(value)->description() : nil;
}

KSArray* imageMapRegionsFor(VLAssociation* mapFile, KSString* framework, VLContext* context) {
  KSString* name = textIn(mapFile, context);
  if (!name) return nil;
  KSString* path =
      ks::send<KSString*>(componentOf(context), ks::sel<"pathForResourceNamed:ofType:">(), name, static_cast<KSString*>(nil));
  VLResourceManager* resources = VLApplication::class_()->application()->resourceManager();
  if (!path) path = resources->pathForResourceNamed_inFramework_languages(name, nil, context->_languages());
  if (!path && framework) {
    path = resources->pathForResourceNamed_inFramework_languages(name, framework, context->_languages());
    if (!path)
      ks::raise(KSGenericException,
                "Mapfile '%@' specified but not found in either the application or where the image is "
                "(%@.framework).",
                name, framework);
  }
  if (!path) ks::raise(KSGenericException, "Mapfile '%@' specified but not found.", name);
  return VLImagemapRegion::class_()->imagemapRegionsWithFile(path);
}

VLAssociation* imageMapAction(VLIntPoint* point, KSArray* regions, VLAssociation* fallback) {
  uint32_t n = regions ? regions->count() : 0;
  for (uint32_t i = 0; i < n; ++i)
    if (VLAssociation* action = ks::as<VLImagemapRegion>(regions->objectAtIndex(i))->hitTest(point)) return action;
  return fallback;
}

KSString* imageFrameworkName(VLAssociation* framework, VLContext* context) {
  if (!framework) return ks::send<KSString*>(componentOf(context), ks::sel<"frameworkName">());
  KSString* name = textIn(framework, context);
  return name && name->caseInsensitiveCompare(ks::str<"app">()) == KSOrderedSame ? nil : name;
}

void checkClickBindings(VLAssociation* x, VLAssociation* y) {
  if (!x != !y || (x && (!x->isValueSettable() || !y->isValueSettable())))
    ks::raise(KSInvalidArgumentException, "Missing 'x' or 'y' or 'x','y' are constants.");
}

void setClickBindings(VLAssociation* x, VLAssociation* y, const VLIntPoint& point, VLContext* context) {
  if (!x || !y) return;
  x->setValue_inComponent(reinterpret_cast<id>(KSNumber::class_()->_sharedUnsignedInt(static_cast<uint32_t>(point.x))),
                          componentOf(context));
  y->setValue_inComponent(reinterpret_cast<id>(KSNumber::class_()->_sharedUnsignedInt(static_cast<uint32_t>(point.y))),
                          componentOf(context));
}

void appendValueImageSource(VLResponse* response, VLContext* context) {
  appendZeroElementIDComponentIn(context);
  response->appendContentString(ks::str<" src=\"">());
  appendComponentActionURL(context, response);
  response->appendContentCharacter('"');
  deleteLastElementIDComponentIn(context);
}

void appendDataImageSource(VLAssociation* data, VLAssociation* mimeType, VLAssociation* key, VLResponse* response,
                           VLContext* context) {
  VLResourceManager* resources = VLApplication::class_()->application()->resourceManager();
  KSString* cacheKey = textIn(key, context);
  VLURLValuedElementData* record = cacheKey ? resources->_cachedDataForKey(cacheKey) : nil;
  if (!record) {
    id bytes = data ? data->valueInComponent(componentOf(context)) : nil;
    KSString* type = textIn(mimeType, context);
    if (bytes && type) {
      record = KSAutorelease(
          VLURLValuedElementData::class_()->alloc()->initWithData_mimeType_key(ks::as<KSData>(bytes), type, cacheKey));
      resources->_cacheData(record);
    }
  }
  response->appendContentString(ks::str<" src=\"">());
  // The record writes its URL escaped for the attribute.
  if (record)
    record->appendDataURLToResponse_inContext(response, reinterpret_cast<id>(context));
  else
    response->appendContentString(ks::str<"/ERROR/NOT_FOUND/DYNAMIC_DATA">());
  response->appendContentCharacter('"');
}

void appendImageSource(KSString* url, VLResponse* response) {
  response->appendContentString(ks::str<" src=\"">());
  response->appendContentHTMLAttributeValue(url);
  response->appendContentCharacter('"');
}

bool isSender(VLContext* context) {
  KSString* sender = context->senderID();
  return sender && sender->isEqualToString(reinterpret_cast<KSString*>(context->elementID()));
}

bool requestsValueImage(VLContext* context) {
  appendZeroElementIDComponentIn(context);
  bool asked = isSender(context);
  deleteLastElementIDComponentIn(context);
  return asked;
}

}  // namespace vl
