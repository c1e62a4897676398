#pragma once

#include "engine/Engine.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace OV::UI::Scope
{
constexpr int size = Engine::scopeSize;
// How far behind the write index the trigger search starts: the search window
// plus the drawn points, so the trace never reaches samples not yet written.
constexpr int searchLength = 600;
constexpr int points = 512;
constexpr int lag = searchLength + points;

using Ring = std::array<float, (size_t) size>;

// The editor's only reads of the engine's scope, which the audio thread writes
// while we read it.
inline int writeIndex (const Engine& engine) { return engine.scopePos.load (std::memory_order_relaxed); }
inline float sample (const Engine& engine, int index) { return engine.scope[(size_t) index]; }

// Copies the ring and returns the write index, read once before the samples
// and brought into the ring's range.
int read (const Engine& engine, Ring& ring);

// Where the trace starts: the first rising zero crossing in the search window
// that begins `lag` samples behind the write index, or the window's start.
int triggerStart (const Ring& ring, int writeIndex);

// The trace's open path of `points` points from `start`: x from left over
// width, each sample clamped to [-1, 1] and drawn at most 0.45 height from the
// centre line at top + height / 2.
juce::Path trace (const Ring& ring, int start, float left, float width, float top, float height);
} // namespace OV::UI::Scope
