// The model's own reference count and its empty state.
#include <gtest/gtest.h>

#include "keelson/collections/KSArray.h"
#include "ovaccess/model/OVModel.h"

TEST(OVModelLifecycle, OwnCountCountsBeyondTheFirst) {
  OVModel* model = OVModel::class_()->alloc()->init();
  EXPECT_EQ(model->retainCount(), 1u);
  model->retain();
  EXPECT_EQ(model->retainCount(), 2u);
  EXPECT_EQ(model->_extraRefCount, 1u);
  model->release();
  EXPECT_EQ(model->retainCount(), 1u);
  model->release();
}
