#pragma once

#include "model/Params.h"

#include <array>

namespace OV
{
// One point of the morph path: its place along the path and a pad position.
struct PathPoint
{
    float t = 0.0f;
    float x = 0.5f;
    float y = 0.5f;
};

// The compiled, immutable form of a layout that the audio thread reads. Plain
// values only, so it can be read without allocating and freed as one block.
struct Routing
{
    struct Slot
    {
        bool used = false;
        int def = 0;
        int out = -1;
        int feedbackLink = -1;
        int modCount = 0;
        std::array<int, numLinks> mods {};
        std::array<int, numLinks> modLinks {};
    };

    std::array<Slot, numInstances> slots {};
    std::array<int, numInstances> order {};
    int orderCount = 0;
    std::array<bool, numOutputs> outHasCarrier {};
    std::array<PathPoint, maxPathPoints> points {};
    int numPoints = 0;
    int loopStart = -1;
    int loopEnd = -1;
};
} // namespace OV
