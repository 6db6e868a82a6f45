#include "primitives/reference/ThresholdKernelsModel.h"

namespace reference
{
std::int16_t clampInt16 (std::int16_t x, std::int16_t level, bool above)
{
    if (above)
        return x < level ? x : level;
    return x > level ? x : level;
}

double clampDouble (double x, double level, bool above, bool levelFirst)
{
    if (levelFirst)
    {
        if (above)
            return level < x ? level : x;
        return level > x ? level : x;
    }
    if (above)
        return x < level ? x : level;
    return x > level ? x : level;
}

std::int32_t clampInt32 (std::int32_t x, std::int32_t level, bool above)
{
    if (above)
        return x > level ? level : x;
    return x < level ? level : x;
}

double thresholdDouble (double x, double level, double value, bool below)
{
    if (below)
        return level <= x ? x : value;
    return level < x ? value : x;
}

std::int16_t thresholdInt16 (std::int16_t x, std::int16_t level, std::int16_t value, bool below)
{
    if (below)
        return x < level ? value : x;
    return x > level ? value : x;
}
} // namespace reference
