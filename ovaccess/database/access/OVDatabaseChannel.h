// OVDatabaseChannel, the fetch cursor of a database context over one adaptor
// channel: it starts a select for a fetch, follows a deep fetch over the
// entity's sub-entities and turns each row into an object on demand. The
// channel never registers itself (its context does) and holds its context
// without retaining it; the property cache belongs to the current entity.
//
//   OVDatabaseChannel* channel = OVDatabaseChannel::class_()->alloc()->initWithDatabaseContext(dbc);
//   dbc->registerChannel(channel);
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSMutableArray;
struct KSString;
struct OVAdaptorChannel;
struct OVDatabaseContext;
struct OVEditingContext;
struct OVEntity;
struct OVFetchSpecification;

extern "C" {
// Hint keys of a fetch: "OVCustomQueryExpressionHintKey" holds the statement
// (text or an expression) run instead of the generated select;
// "OVStoredProcedureNameHintKey" names the stored procedure fetched with.
extern KSString* const OVCustomQueryExpressionHintKey;
extern KSString* const OVStoredProcedureNameHintKey;
}

struct OVDatabaseChannel : KSObject {
  KS_CLASS_FACE(OVDatabaseChannel)

  // Bits of _delegateRespondsTo, set by setDelegate:.
  enum : uint32_t {
    kDelegateShouldSelectObjects = 1u << 0,
    kDelegateDidSelectObjects = 1u << 1,
    kDelegateShouldUsePessimisticLock = 1u << 2,
    kDelegateShouldUpdateSnapshot = 1u << 3,
  };

  OVDatabaseContext* _databaseContext;  // not retained: the owner
  id _delegate;                         // not retained: the context's delegate
  OVAdaptorChannel* _adaptorChannel;    // retained
  OVEntity* _currentEntity;             // retained
  OVEditingContext* _currentEditCtx;    // not retained
  KSMutableArray* _fetchProperties;     // owned: dropped whenever the current entity changes
  KSMutableArray* _fetchSpecifications;  // owned: the fetches of a deep fetch still to run, nil when none
  BOOL _isLocking;
  BOOL _isRefreshingObjects;
  uint32_t _delegateRespondsTo;
  // The entity name the last row's key global ID hash was found for, and
  // that name's hash: a fetch's rows name one entity. Retained, so that
  // its address cannot pass to another string.
  uint32_t _keyNameHash;
  KSString* _keyName;
  // The places of the current entity's key attributes in the adaptor
  // channel's attributes to fetch, found at the first row a fetch asks about
  // and kept for its other rows: every select and every change of entity
  // forgets them (a null _keyPlacesEntity), so the two pointers, neither
  // retained, are compared only while both are alive. A count of 0: the
  // rows are made whole, as the rest of a fetch is once one of its rows
  // was new to the editing context, and all of one whose adaptor channel
  // had no attributes to fetch at its first row.
  OVEntity* _keyPlacesEntity;
  KSArray* _keyPlacesList;
  uint32_t _keyPlaceCount;
  uint32_t _keyPlaces[16];

  // ---- Creation and accessors.
  // The adaptor channel comes from the context's adaptor context.
  OVDatabaseChannel* initWithDatabaseContext(OVDatabaseContext* context) {
    return ks::send<OVDatabaseChannel*>(this, ks::sel<"initWithDatabaseContext:">(), context);
  }
  OVDatabaseContext* databaseContext() { return ks::send<OVDatabaseContext*>(this, ks::sel<"databaseContext">()); }
  OVAdaptorChannel* adaptorChannel() { return ks::send<OVAdaptorChannel*>(this, ks::sel<"adaptorChannel">()); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  // Stores the delegate unretained and asks once which of the four
  // operations it answers.
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  BOOL isLocking() { return ks::send<BOOL>(this, ks::sel<"isLocking">()); }
  void setIsLocking(BOOL on) { ks::send<void>(this, ks::sel<"setIsLocking:">(), on); }
  BOOL isRefreshingObjects() { return ks::send<BOOL>(this, ks::sel<"isRefreshingObjects">()); }
  void setIsRefreshingObjects(BOOL on) { ks::send<void>(this, ks::sel<"setIsRefreshingObjects:">(), on); }
  OVEditingContext* currentEditingContext() {
    return ks::send<OVEditingContext*>(this, ks::sel<"currentEditingContext">());
  }
  // Asks the adaptor channel.
  BOOL isFetchInProgress() { return ks::send<BOOL>(this, ks::sel<"isFetchInProgress">()); }
  // Drops the fetches a deep fetch has left and ends the adaptor
  // channel's fetch when one is in progress.
  void cancelFetch() { ks::send<void>(this, ks::sel<"cancelFetch">()); }
  void _cancelInternalFetch() { ks::send<void>(this, ks::sel<"_cancelInternalFetch">()); }
  // Opens the adaptor channel unless it is open; exceptions pass through.
  void _openChannel() { ks::send<void>(this, ks::sel<"_openChannel">()); }
  void _closeChannel() { ks::send<void>(this, ks::sel<"_closeChannel">()); }

  // ---- The fetch road.
  void setCurrentEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"setCurrentEntity:">(), entity); }
  void setEntity(OVEntity* entity) { ks::send<void>(this, ks::sel<"setEntity:">(), entity); }
  void setCurrentEditingContext(OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"setCurrentEditingContext:">(), ec);
  }
  void selectObjectsWithFetchSpecification_editingContext(OVFetchSpecification* fetch, OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"selectObjectsWithFetchSpecification:editingContext:">(), fetch, ec);
  }
  // The following object of the fetch, or nil when it is over.
  id fetchObject() { return ks::send<id>(this, ks::sel<"fetchObject">()); }
  KSArray* _propertiesToFetch() { return ks::send<KSArray*>(this, ks::sel<"_propertiesToFetch">()); }
  void _selectWithFetchSpecification_editingContext(OVFetchSpecification* fetch, OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"_selectWithFetchSpecification:editingContext:">(), fetch, ec);
  }
  // Adds the names of entity's concrete hierarchy to list, every entity after its descendants.
  void _buildNodeList_withParent(KSMutableArray* list, OVEntity* entity) {
    ks::send<void>(this, ks::sel<"_buildNodeList:withParent:">(), list, entity);
  }
};
