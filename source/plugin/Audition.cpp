#include "engine/Engine.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double auditionRate = 44100.0;
constexpr int auditionBlock = 256;
constexpr float auditionVelocity = 0.8f;
// Turns the RMS of the sample-to-sample step, relative to the RMS level, into
// a frequency: a sine of f Hz comes out close to f.
constexpr double hzPerRadian = auditionRate / (2.0 * juce::MathConstants<double>::pi);
} // namespace

OrvelProcessor::AuditionResult OrvelProcessor::audition (const juce::Array<int>& notes,
                                                         double holdSeconds,
                                                         double tailSeconds) const
{
    AuditionResult result;

    // Nothing to render (or lengths that are not numbers): the silent result,
    // rather than averages over zero samples.
    const double totalSeconds = holdSeconds + tailSeconds;
    if (! std::isfinite (totalSeconds) || ! std::isfinite (holdSeconds) || totalSeconds * auditionRate < 1.0)
        return result;
    const auto total = (juce::int64) (totalSeconds * auditionRate);
    // A hold past the end (or before the start) releases nothing; limiting it
    // first keeps the conversion defined for any length.
    const auto hold = (juce::int64) std::clamp (holdSeconds * auditionRate, -1.0, (double) (total + auditionBlock));

    // Same floating-point mode as the audio block, so decaying tails neither
    // crawl through denormals nor sound different from what the player hears.
    juce::ScopedNoDenormals noDenormals;

    // A private engine at a fixed rate and block size, so the judgement never
    // depends on the host, and the voices the player hears are left alone.
    auto offline = std::make_unique<OV::Engine>();
    if (auditionSeed.has_value())
        offline->random.setSeed (*auditionSeed);
    offline->prepare (auditionRate, auditionBlock);

    OV::Settings snapshot; // tempo 120, position 0, stopped
    reader.read (snapshot);
    const auto routing = layout.compile();

    std::array<float, auditionBlock> left {}, right {};
    for (int note : notes)
        offline->noteOn (note, auditionVelocity, snapshot, *routing);

    double sum = 0.0, sumSquares = 0.0, sumDiffSquares = 0.0;
    float previous = 0.0f;
    float peak = 0.0f;

    for (juce::int64 b = 0;; b += auditionBlock)
    {
        if (b <= hold && hold < b + auditionBlock)
            for (int note : notes)
                offline->noteOff (note);

        offline->render (left.data(), right.data(), auditionBlock, snapshot, *routing);

        for (int i = 0; i < auditionBlock; ++i)
        {
            const float m = (left[(size_t) i] + right[(size_t) i]) * 0.5f;
            if (! std::isfinite (m))
            {
                result.peak = peak;
                result.finite = false;
                return result;
            }
            peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
            sum += m;
            sumSquares += (double) m * (double) m;
            const float diff = m - previous;
            sumDiffSquares += (double) diff * (double) diff;
            previous = m;
        }

        if (b + auditionBlock >= total)
            break;
    }

    // The sums cover whole blocks, up to 255 samples past the request, while
    // the averages divide by the requested length.
    const double count = (double) total;
    result.rms = (float) std::sqrt (sumSquares / count);
    result.dcOffset = (float) std::abs (sum / count);
    result.peak = peak;
    if (sumSquares > 1e-12)
        result.brightness = (float) (std::sqrt (sumDiffSquares / sumSquares) * hzPerRadian);
    return result;
}
