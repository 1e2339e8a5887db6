#pragma once

// Fixture for the property layers: counts every toolkit block and gives the
// interned-name table the definitions need. Each test must leave nothing
// behind once its tables are destroyed.

#include "counting_hooks.h"

#include "scene/core/zev_symbol.h"

#include <gtest/gtest.h>

class PropertyTestScope : public ::testing::Test {
protected:
    void SetUp() override { ZevNameSymbolTable::Create(); }
    void TearDown() override
    {
        ZevNameSymbolTable::Destroy();
        EXPECT_EQ(mHooks.LiveBlocks(), 0u) << "toolkit blocks left alive";
        EXPECT_EQ(mHooks.ForeignFrees(), 0u);
    }

    CountingHooks mHooks;
};
