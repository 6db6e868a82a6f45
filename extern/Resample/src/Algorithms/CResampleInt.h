#pragma once

#include "Algorithms/CResampleBase.h"

#include <cstdint>

/** The resampling engine on 16-bit samples in fixed-point arithmetic. Every
    sample pointer of its interface points at std::int16_t. Results beyond the
    16-bit range saturate. */
class CResampleInt : public CResampleBase
{
public:
    /** See CResampleBase; init must follow before any other call. */
    CResampleInt (int interpolatorLength, int blockSize, int numChannels);
    ~CResampleInt() override;

    int init() override;
    void exit() override;
    void buildFilter (int length) override;

protected:
    double resampleChannel (int channel, int numOutputFrames, float rateFactor, float channelGain,
                            double startTime, void* destination) const override;

private:
    void release() noexcept;

    std::int16_t* filterTable = nullptr; ///< the filter scaled by 32767, 256 entries per input sample
    std::int16_t* filterDelta = nullptr; ///< filterTable[i + 1] - filterTable[i]; 0 at the end
};
