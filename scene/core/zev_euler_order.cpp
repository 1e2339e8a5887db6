#include "scene/core/zev_euler_order.h"

namespace {

// Bit 1 is the parity, bit 0 the repetition.
constexpr int kOrderCodes[6] = {0, 2, 4, 6, 8, 10};

int CodeOf(int order) { return order >= 0 && order < 6 ? kOrderCodes[order] : 0; }

} // namespace

int ZevEulerOrderParity(int order) { return (CodeOf(order) >> 1) & 1; }

int ZevEulerOrderRepeats(int order) { return CodeOf(order) & 1; }
