// A category in a Tindle script: methods added to an existing class.
#pragma once

#include "lexorin/VLStatement.h"

struct VLCategory : VLStatement {
  KS_CLASS_FACE(VLCategory)

  KSString* className;
  KSString* categoryName;
  VLStatements* statements_;  // the field statements; its getter takes the name

  VLCategory* initWithClassName_categoryName_statements(KSString* name, KSString* category, VLStatements* list) {
    return ks::send<VLCategory*>(this, ks::sel<"initWithClassName:categoryName:statements:">(), name, category,
                                 list);
  }
  // The array inside the statement list.
  KSArray* statements() { return ks::send<KSArray*>(this, ks::sel<"statements">()); }
};
