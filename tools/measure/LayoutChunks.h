#pragma once

#include "ChannelMap.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace ov::measure
{

/** The speakers a CAF file's 'chan' chunk or an AIFF file's 'CHAN' chunk says the
    channels feed, in the file's channel order, read without trusting the chunk: a
    list of channel descriptions, a channel bitmap, or one of the immersive layout
    tags (5.1.2, 5.1.4, 7.1.2, 7.1.4, 9.1.6). libsndfile reads these chunks only
    for layout tags of up to eight channels; this reads what it leaves. Empty when
    the file is neither, has no such chunk, or the chunk names no speakers (a tag of
    discrete channels, an unknown tag, a damaged chunk); a speaker Orvane's layouts
    do not have is Speaker::other. */
std::vector<Speaker> speakersOfLayoutChunk (const juce::File& file);

} // namespace ov::measure
