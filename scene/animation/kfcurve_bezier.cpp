/*
 * Finds the parameter at which a cubic Bezier reaches a wanted value, by running the secant method
 * on the difference between the two.
 */
#include "scene/animation/kfcurve_bezier.h"

#include <cmath>
#include <utility>

float KFCurveSolveBezierParameter(float c0, float c1, float c2, float c3, float u)
{
    auto g = [&](float s) { return KFCurveBezier(c0, c1, c2, c3, s) - u; };
    float older = 0.0f, olderG = g(0.0f);
    float newer = 1.0f, newerG = g(1.0f);
    // The end with the smaller residual becomes the newer point, from which the next step sets
    // out.
    if (std::fabs(olderG) < std::fabs(newerG)) {
        std::swap(older, newer);
        std::swap(olderG, newerG);
    }
    for (int step = 0; step < 15; ++step) {
        const float denominator = newerG - olderG;
        // Equal residuals would divide by zero, so the latest parameter is returned as it stands.
        if (denominator == 0.0f)
            break;
        const float delta = (older - newer) * newerG / denominator;
        const float next = newer + delta;
        const float nextG = g(next);
        const bool repeated = nextG == newerG;
        older = newer;
        olderG = newerG;
        newer = next;
        newerG = nextG;
        if (std::fabs(delta) < 1e-6f || nextG == 0.0f || repeated)
            break;
    }
    return newer;
}
