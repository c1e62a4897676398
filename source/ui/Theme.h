#pragma once

#include <juce_graphics/juce_graphics.h>

namespace OV::UI
{
// The editor's palette. Plain constants: every file that includes this gets its
// own copy, all equal, so no initialisation order between files matters.
namespace Theme
{
    static const juce::Colour bg { 0xff0a0c12u };
    static const juce::Colour panel { 0xff131621u };
    static const juce::Colour panelHi { 0xff1a1e2cu };
    static const juce::Colour edge { 0xff262b3du };
    static const juce::Colour edgeHi { 0xff353b52u };
    static const juce::Colour track { 0xff23283au };
    static const juce::Colour text { 0xffe7e9f2u };
    static const juce::Colour muted { 0xff8a90a8u };
    static const juce::Colour dim { 0xff585e76u };
    static const juce::Colour accent { 0xff8b6cffu };
    static const juce::Colour modBlock { 0xff3a3f58u };
    static const juce::Colour wire { 0xffa9aed6u };
    static const juce::Colour danger { 0xffff4d7au };

    // The default sans-serif at this height. Font construction and text
    // measurement live here alone, so a framework move touches one file.
    juce::Font font (float size, bool bold);
    float textWidth (const juce::Font& font, const juce::String& text);
} // namespace Theme

// Mixes colours by weight in the Oklab space, so a blend of two hues keeps its
// lightness instead of going muddy; alpha is ignored and the result is opaque.
// All weights zero gives Theme::muted.
juce::Colour blendOklab (const juce::Colour* colours, const float* weights, int n);

// The titled box behind every panel and page.
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title);

// Strokes a path with a soft halo of `passes` wider, faint strokes under it.
void drawGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, int passes);
} // namespace OV::UI
