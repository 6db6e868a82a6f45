#pragma once

#include "Algorithms/CResampleBase.h"

/** The resampling engine on float samples; the kind the Resampler block uses.
    Every sample pointer of its interface points at floats. */
class CResampleFloat : public CResampleBase
{
public:
    /** See CResampleBase; init must follow before any other call. */
    CResampleFloat (int interpolatorLength, int blockSize, int numChannels);
    ~CResampleFloat() override;

    int init() override;
    void exit() override;
    void buildFilter (int length) override;

protected:
    double resampleChannel (int channel, int numOutputFrames, float rateFactor, float channelGain,
                            double startTime, void* destination) const override;

private:
    void release() noexcept;

    float* filterTable = nullptr; ///< the filter from the centre outwards, 256 entries per input sample
    float* filterDelta = nullptr; ///< filterTable[i + 1] - filterTable[i]; 0 at the end
};
