#include "formats/AudioContainer.h"

#include <array>
#include <cstring>

AudioContainer findAudioContainer (juce::InputStream& stream)
{
    static constexpr std::array<unsigned char, 16> asfHeaderGuid { 0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11,
                                                                   0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c };
    std::array<unsigned char, 16> start {};
    const auto position = stream.getPosition();
    const auto numRead = stream.read (start.data(), static_cast<int> (start.size()));
    stream.setPosition (position);

    const auto startsWith = [&] (const char* id) { return numRead >= 4 && std::memcmp (start.data(), id, 4) == 0; };

    // The container's id alone decides, whatever form type follows it: a RIFF or FORM file
    // that its reader refuses is damaged or in an encoding the application does not read,
    // and is no MPEG audio either.
    if (startsWith ("RIFF") || startsWith ("RF64"))
        return AudioContainer::wav;

    if (startsWith ("FORM"))
        return AudioContainer::aiff;

    if (numRead == static_cast<int> (start.size()) && start == asfHeaderGuid)
        return AudioContainer::asf;

    return AudioContainer::none;
}

juce::String getContainerName (AudioContainer container)
{
    switch (container)
    {
        case AudioContainer::wav: return "WAV";
        case AudioContainer::aiff: return "AIFF";
        case AudioContainer::asf: return "Windows Media";
        case AudioContainer::none: break;
    }

    return {};
}
