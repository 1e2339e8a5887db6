#pragma once

// Properties of the rotation orders 0..5 (XYZ, XZY, YZX, YXZ, ZXY, ZYX) used
// by Euler extraction. Orders outside 0..5 answer 0.

// 1 for the odd orders XZY, YXZ and ZYX.
int ZevEulerOrderParity(int order);
// Whether the first axis repeats as the last; never for these orders.
int ZevEulerOrderRepeats(int order);
