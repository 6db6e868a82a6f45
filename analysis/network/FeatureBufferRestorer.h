#pragma once

#include <cstddef>
#include <vector>

namespace tarvo
{
/** Gives a feature buffer back the size it had when the restorer was made,
    when the restorer goes out of scope, whichever way that happens.

    Before each prediction the network stage appends the frames of the stream's
    zero-extended end to the buffer; they must never stay there, neither after
    a prediction nor when the extension or the prediction throws, or a stream
    continued after a provisional finish would hold them as audio.

    @code
    const FeatureBufferRestorer restorer (featureBuffer);
    features.flush (featureBuffer, isFinal);
    networkOutput = model.predict (featureBuffer.data(), numFrames);
    @endcode
*/
class FeatureBufferRestorer
{
public:
    explicit FeatureBufferRestorer (std::vector<float>& bufferToRestore) noexcept
        : buffer (bufferToRestore), originalSize (bufferToRestore.size()) {}

    /** Removes every value appended since construction; erasing never allocates, so this cannot throw. */
    ~FeatureBufferRestorer()
    {
        if (buffer.size() > originalSize)
            buffer.erase (buffer.begin() + static_cast<std::ptrdiff_t> (originalSize), buffer.end());
    }

    FeatureBufferRestorer (const FeatureBufferRestorer&) = delete;
    FeatureBufferRestorer& operator= (const FeatureBufferRestorer&) = delete;

private:
    std::vector<float>& buffer;
    const std::size_t originalSize;
};
} // namespace tarvo
