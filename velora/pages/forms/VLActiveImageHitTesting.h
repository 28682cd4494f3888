// What the active image and the image button share: the map file named
// by "imageMapFile" found among the component's, the application's or the
// image framework's resources and read as image-map regions, the action
// of the first region a click hit, the click pushed into "x" and "y",
// and the image sources both write (the element's own "value" action, or
// data served from the resource manager's data cache).
#pragma once

#include "velora/pages/dynamic/VLImagemapRegion.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct VLAssociation;
struct VLContext;
struct VLResponse;

namespace vl {

// The image-map regions of the map file mapFile's value names, or nil when
// mapFile is nil or its value is; framework is the image's framework (nil:
// none). A name found nowhere raises KSGenericException.
KSArray* imageMapRegionsFor(VLAssociation* mapFile, KSString* framework, VLContext* context);

// The action of the first of regions (in order) holding point, else fallback.
VLAssociation* imageMapAction(VLIntPoint* point, KSArray* regions, VLAssociation* fallback);

// "framework"'s value (nil for "app", ignoring case), else without the
// binding the current component's framework.
KSString* imageFrameworkName(VLAssociation* framework, VLContext* context);

// The "x" and "y" bindings: both or neither, and settable; raises
// KSInvalidArgumentException otherwise.
void checkClickBindings(VLAssociation* x, VLAssociation* y);
// Sets both, when bound, to the click's coordinates.
void setClickBindings(VLAssociation* x, VLAssociation* y, const VLIntPoint& point, VLContext* context);

// Writes ` src="<the component action URL of the element ID>.0"`, the URL
// that answers the "value" action.
void appendValueImageSource(VLResponse* response, VLContext* context);
// Writes ` src="..."` for the data record of data, mimeType and key: the
// cached one, else a new one cached; "/ERROR/NOT_FOUND/DYNAMIC_DATA"
// when there is none.
void appendDataImageSource(VLAssociation* data, VLAssociation* mimeType, VLAssociation* key, VLResponse* response,
                           VLContext* context);
// Writes ` src="<url>"`, url escaped.
void appendImageSource(KSString* url, VLResponse* response);

// Whether the element ID followed by a zero component is the sender ID:
// the request is the browser's for the "value" image.
bool requestsValueImage(VLContext* context);
// Whether the element ID is the sender ID.
bool isSender(VLContext* context);

// The text of association's value in the current component, or nil.
KSString* textIn(VLAssociation* association, VLContext* context);

}  // namespace vl
