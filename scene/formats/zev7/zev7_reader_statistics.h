#pragma once

// The object-type statistics a reader gathers at open time: unlike the
// base list, it keeps every (type name, count) pair added.

#include "scene/core/zev_name_count_list.h"

class ZevReaderStatistics : public ZevNameCountList {
public:
    bool Add(const ZevString& name, int count) override { return AppendPair(name, count); }
};
