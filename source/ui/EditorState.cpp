/*
 * Holds what the editor's panels share: a copy of the processor's layout taken under its patch
 * lock, the selection with its listeners, and the morph weights and blended colour the panels draw
 * from. The copy is retaken only when the processor's layout generation has moved. Edits go
 * through editLayout, which compares patch-load counts so that an edit is applied only to the
 * patch its copy came from.
 */
#include "ui/EditorState.h"

#include "model/Params.h"
#include "plugin/PluginProcessor.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace OV::UI
{
EditorState::EditorState (OrvelProcessor& p) : processor (p)
{
    // The order must match the Morph enum, because morph() indexes morphParams by it.
    const char* suffixes[] { "x", "y", "mode", "scan", "pon", "pmode" };
    for (size_t i = 0; i < morphParams.size(); ++i)
        morphParams[i] = p.params.getRawParameterValue (ParamId::morph (suffixes[i]));
    {
        const juce::ScopedLock lock (p.patchLock);
        takeLayout();
    }
    p.addChangeListener (this);
}

EditorState::~EditorState()
{
    processor.removeChangeListener (this);
}

void EditorState::takeLayout()
{
    // Under the patch lock: a load or an edit is never seen halfway.
    shown = processor.layout;
    // Both counters are read under the same lock as the copy, so they describe exactly the layout
    // that was taken.
    shownGeneration = processor.layoutGeneration.load();
    shownLoads = processor.patchLoads.load();
}

bool EditorState::refreshLayout()
{
    // An unlocked check first; the lock is taken only when the generation has moved.
    if (processor.layoutGeneration.load() == shownGeneration)
        return false;
    const juce::ScopedLock lock (processor.patchLock);
    takeLayout();
    return true;
}

bool EditorState::editLayout (const std::function<bool (Layout&)>& edit)
{
    const juce::ScopedLock lock (processor.patchLock);
    const bool samePatch = processor.patchLoads.load() == shownLoads;
    // The edit runs only on the same patch. Either way the copy is retaken afterwards, so it
    // matches the processor.
    if (samePatch && edit (processor.layout))
        processor.layoutChanged();
    takeLayout();
    return samePatch;
}

void EditorState::select (Selection s)
{
    // Whole-patch commands end here, and the pages the listeners build must
    // show what the command left.
    refreshLayout();
    selection = s;
    // A listener may register another one; index so the loop stays valid.
    for (size_t i = 0; i < listeners.size(); ++i)
        if (listeners[i])
            listeners[i]();
}

std::array<float, 4> EditorState::weights() const
{
    std::array<float, 4> w {};
    const auto& engine = processor.engine;
    if (engine.live.load (std::memory_order_relaxed))
    {
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = engine.outGain[i].load (std::memory_order_relaxed);
        return w;
    }

    // Scan mode: each output's weight falls as a quarter cosine over one unit of scan distance.
    // For example, scan 1.5 gives outputs 1 and 2 cos(0.25π) ≈ 0.707 each, and outputs 0 and 3
    // nothing.
    if (morph (Morph::mode) > 0.5f)
    {
        const float scan = morph (Morph::scan);
        for (size_t i = 0; i < w.size(); ++i)
        {
            const float d = std::abs (scan - (float) i);
            w[i] = d < 1.0f ? std::cos (d * 1.5707963f) : 0.0f;
        }
        return w;
    }

    // XY mode: square roots of bilinear corner shares, so the squared weights sum to 1. For
    // example, x 0.5 and y 0.5 give each output 0.5.
    const float x = morph (Morph::x);
    const float y = morph (Morph::y);
    w[0] = std::sqrt ((1.0f - x) * (1.0f - y));
    w[1] = std::sqrt (x * (1.0f - y));
    w[2] = std::sqrt ((1.0f - x) * y);
    w[3] = std::sqrt (x * y);
    return w;
}

std::array<float, 4> EditorState::weightShares() const
{
    const auto w = weights();
    std::array<float, 4> q {};
    float sum = 0.0f;
    for (size_t i = 0; i < q.size(); ++i)
    {
        q[i] = w[i] * w[i];
        sum += q[i];
    }
    // When the sum is at or below 1e-6 (for example all gains 0), the shares stay as squared and
    // are not divided by almost nothing.
    if (sum > 1.0e-6f)
        for (auto& v : q)
            v /= sum;
    return q;
}

juce::Colour EditorState::morphColour() const
{
    const auto q = weightShares();
    const auto& colours = shown.colours;
    // The cache starts at shares of -1, which no squared share equals, so the first call always
    // blends.
    if (q != blendedShares || ! std::equal (colours.begin(), colours.end(), blendedColours.begin()))
    {
        blendedShares = q;
        std::copy (colours.begin(), colours.end(), blendedColours.begin());
        blended = blendOklab (colours.data(), q.data(), (int) q.size());
    }
    return blended;
}
} // namespace OV::UI
