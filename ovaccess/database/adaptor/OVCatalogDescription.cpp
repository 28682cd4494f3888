// The shared steps of catalog-based model description. The rollback is
// what keeps describing harmless: catalog queries run in a transaction of
// their own only when the caller has none, and it never commits.
#include "ovaccess/database/adaptor/OVCatalogDescription.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"

namespace ov::catalog {

OVModel* newModelForAdaptor(OVAdaptor* adaptor) {
  OVModel* model = OVModel::class_()->alloc()->init()->autorelease();
  model->setAdaptorName(adaptor->name());
  model->setConnectionDictionary(adaptor->connectionDictionary());
  return model;
}

void inRolledBackTransaction(OVAdaptorChannel* channel, const std::function<void()>& work) {
  OVAdaptorContext* context = channel->adaptorContext();
  bool own = context->transactionNestingLevel() == 0;
  if (own) context->beginTransaction();
  KS_DURING
    work();
  KS_HANDLER
    if (channel->isFetchInProgress()) channel->cancelFetch();
    // The failure may have ended the transaction already (a channel that
    // reports a server error rolls back what it began).
    if (own && context->transactionNestingLevel() > 0) context->rollbackTransaction();
    localException->raise();
  KS_ENDHANDLER
  if (own && context->transactionNestingLevel() > 0) context->rollbackTransaction();
}

KSArray* rowsForExpression(OVAdaptorChannel* channel, OVSQLExpression* expression) {
  KSMutableArray* rows = KSMutableArray::class_()->array();
  inRolledBackTransaction(channel, [&] {
    channel->evaluateExpression(expression);
    channel->setAttributesToFetch(channel->describeResults());
    while (KSMutableDictionary* row = channel->fetchRowWithZone(nullptr)) rows->addObject(row);
  });
  return rows;
}

OVAttribute* attributeWithColumnName(OVEntity* entity, KSString* column) {
  if (!entity || !column) return nil;
  KSArray* attributes = entity->attributes();
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; i++) {
    OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    KSString* name = attribute->columnName();
    if (name && name->isEqualToString(column)) return attribute;
  }
  return nil;
}

}  // namespace ov::catalog
