#pragma once

#include "model/Params.h"

#include <array>

class OrvelProcessor;

namespace OV
{
// Writes one patch through the processor, in each parameter's own units:
// choice parameters take their index, toggles 1 or 0. Indices are 0-based.
// The builder checks nothing; setParam clamps values and ignores unknown IDs.
// Layout edits it makes are not published: the caller runs layoutChanged.
class Builder
{
public:
    explicit Builder (OrvelProcessor& p) : processor (p) {}

    // Operator definition op (0..7). A ratio that is not in the ratio table
    // becomes 1. Raises the layout's definition count to cover op.
    void def (int op, int wave, float ratio, float level, float vel, float a, float d, float s, float r);

    // Places an instance of def on (col, row) feeding output out (-1 for none),
    // with rmul an index into the ratio multipliers. Returns the instance slot,
    // or -1 when the cell is taken or every slot is in use (nothing written).
    int inst (int def, int col, int row, int out, float detune, float trim, int rmul);

    // Path 0..3 is an output, 4 the ring modulator's path.
    void filt (int path, FilterType type, float cut, float res, float kt, float fenv, float fa, float fd, float fs,
               float fr);
    void amp (int path, float aa, float ad, float as, float ar);
    void lfo (int path, int lfo, int shape, int dest, float amt, float rate, bool sync, int div, bool ks);

    // Links instance slot from to slot to (or finds their link) and sets its
    // amount. Returns the link slot, or -1 when an end is not an instance slot
    // or every link slot is in use (nothing written).
    int link (int from, int to, float amount);

    // A negative stime leaves the slot's synced time alone.
    void fx (int path, int slot, FxType type, float mix, float p1, float p2, float p3, int stime);

    OrvelProcessor& processor;

private:
    void set (const juce::String& id, float value);
};

namespace Factory
{
    struct Entry
    {
        const char* name;
        void (*build) (Builder&);
    };

    // The factory bank, in bank order. Each build runs on a freshly reset
    // patch whose layout already carries the entry's name.
    extern const std::array<Entry, 5> entries;
} // namespace Factory
} // namespace OV
