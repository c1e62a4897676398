#pragma once

#include <juce_core/juce_core.h>

// juce::Random's first draws after a small seed are all close to 0, so seeds
// 1, 2, 3 would not cover the randomiser's choices. Tests spread their seeds
// over the whole 64-bit range first.
inline juce::int64 spreadSeed (juce::int64 n)
{
    return (juce::int64) ((juce::uint64) n * 0x9E3779B97F4A7C15ull);
}
