/*
 * Follows the default key attribute and the pools' block bytes through two overlapping managers,
 * with one curve key made and destroyed between them.
 */
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_manager.h"

#include <gtest/gtest.h>

// The first manager creates the key pools and the last one releases them.
TEST(CurvePoolsStartup, FirstManagerCreatesAndLastManagerReleasesTheKeyPools)
{
    ASSERT_EQ(ZevManager::GetManagerCount(), 0);
    EXPECT_EQ(KFCurve::GetDefaultAttribute(), nullptr);
    ZevManager* first = ZevManager::Create();
    ASSERT_NE(KFCurve::GetDefaultAttribute(), nullptr);
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 1024);
    ZevManager* second = ZevManager::Create();
    KFCurve* curve = KFCurve::Create();
    curve->KeyAppendFast(ZevTime(0), 1.0f);
    curve->Destroy();
    // The creator goes first: the attribute must survive as long as the second manager does.
    first->Destroy();
    EXPECT_NE(KFCurve::GetDefaultAttribute(), nullptr);
    second->Destroy();
    EXPECT_EQ(KFCurve::GetDefaultAttribute(), nullptr);
    EXPECT_EQ(KFCurve::GetAllocatedBlockBytes(), 0);
}
