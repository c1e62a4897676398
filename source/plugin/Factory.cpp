/*
 * Builds the factory patches. Builder turns each call into parameter writes through the
 * processor's setParam, and into layout edits: placeInstance and connect, plus direct writes to
 * the layout's fields. Each Factory function runs on a reset patch in the same order: operator
 * definitions, then instances and links, then filters, amps, LFOs, effects, ring and morph
 * settings, and last the morph path. Links name instance slots, not grid cells. On an empty
 * layout, placeInstance hands out the first free slot, so the nth instance placed is slot n-1.
 * Every link below relies on that order.
 */
#include "plugin/Factory.h"

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

namespace OV
{
void Builder::set (const juce::String& id, float value)
{
    // setParam settles and clamps the value and skips an ID it does not know, so a bad name here
    // changes nothing and reports nothing.
    processor.setParam (id, value);
}

// The ratio is stored as an index into the ratio table, not as a number. For example, 3.5 is
// stored as whichever entry lies within 0.001 of it. A ratio with no such entry falls back to
// index 3.
void Builder::def (int op, int wave, float ratio, float level, float vel, float a, float d, float s, float r)
{
    // The ratio table is at least 0.25 apart, so at most one entry can match.
    int ratioIndex = 3;
    for (size_t i = 0; i < ratios.size(); ++i)
        if (std::abs (ratios[i] - ratio) < 0.001f)
            ratioIndex = (int) i;

    // The wave is a choice parameter, so the index itself is written as a float.
    set (ParamId::op (op, "wave"), (float) wave);
    set (ParamId::op (op, "ratio"), (float) ratioIndex);
    set (ParamId::op (op, "level"), level);
    set (ParamId::op (op, "vel"), vel);
    set (ParamId::op (op, "a"), a);
    set (ParamId::op (op, "d"), d);
    set (ParamId::op (op, "s"), s);
    set (ParamId::op (op, "r"), r);

    // The definition count is only ever raised, and never past OV::numDefs. For example, def (5,
    // ...) on a count of 2 gives 6. Defining 0 after 5 leaves it at 6.
    auto& layout = processor.layout;
    if (layout.numDefs < op + 1)
        layout.numDefs = juce::jmin (op + 1, OV::numDefs);
}

// placeInstance refuses a bad definition, a cell off the grid or already taken, and a full slot
// table. It also resets the slot's rmul, detune and trim to 1, 0 and 1 before the writes below
// replace them.
int Builder::inst (int def, int col, int row, int out, float detune, float trim, int rmul)
{
    const int slot = processor.placeInstance (def, col, row);
    if (slot < 0 || slot >= numInstances)
        return -1;

    // The output is a layout field, not a parameter, so it is written into the layout directly and
    // is not clamped.
    processor.layout.insts[(size_t) slot].out = out;
    set (ParamId::inst (slot, "detune"), detune);
    set (ParamId::inst (slot, "trim"), trim);
    set (ParamId::inst (slot, "rmul"), (float) rmul);
    return slot;
}

void Builder::filt (int path, FilterType type, float cut, float res, float kt, float fenv, float fa, float fd,
                    float fs, float fr)
{
    // Paths are addressed by index: 0 to 3 are the outputs A to D, and ringPath is the ring
    // modulator's own filter and amp.
    set (ParamId::path (path, "ft"), (float) type);
    set (ParamId::path (path, "cut"), cut);
    set (ParamId::path (path, "res"), res);
    set (ParamId::path (path, "kt"), kt);
    set (ParamId::path (path, "fenv"), fenv);
    set (ParamId::path (path, "fa"), fa);
    set (ParamId::path (path, "fd"), fd);
    set (ParamId::path (path, "fs"), fs);
    set (ParamId::path (path, "fr"), fr);
}

void Builder::amp (int path, float aa, float ad, float as, float ar)
{
    set (ParamId::path (path, "aa"), aa);
    set (ParamId::path (path, "ad"), ad);
    set (ParamId::path (path, "as"), as);
    set (ParamId::path (path, "ar"), ar);
}

void Builder::lfo (int path, int lfo, int shape, int dest, float amt, float rate, bool sync, int div, bool ks)
{
    // LFOs are counted from 1 in their IDs, so lfo 0 on a path writes "l1_shape", "l1_dest" and so
    // on.
    const juce::String prefix = "l" + juce::String (lfo + 1) + "_";
    set (ParamId::path (path, prefix + "shape"), (float) shape);
    set (ParamId::path (path, prefix + "dest"), (float) dest);
    set (ParamId::path (path, prefix + "amt"), amt);
    set (ParamId::path (path, prefix + "rate"), rate);
    // Toggles take 1 or 0.
    set (ParamId::path (path, prefix + "sync"), sync ? 1.0f : 0.0f);
    set (ParamId::path (path, prefix + "div"), (float) div);
    set (ParamId::path (path, prefix + "ks"), ks ? 1.0f : 0.0f);
}

int Builder::link (int from, int to, float amount)
{
    // connect returns an existing link for the same ordered pair instead of adding a second one. A
    // new link gets a default amount of 0.25 for a self link or 0.4 otherwise, and that default is
    // replaced here.
    const int slot = processor.connect (from, to);
    if (slot >= 0)
        set (ParamId::link (slot), amount);
    return slot;
}

void Builder::fx (int path, int slot, FxType type, float mix, float p1, float p2, float p3, int stime)
{
    set (ParamId::fx (path, slot, "type"), (float) type);
    set (ParamId::fx (path, slot, "mix"), mix);
    set (ParamId::fx (path, slot, "p1"), p1);
    set (ParamId::fx (path, slot, "p2"), p2);
    set (ParamId::fx (path, slot, "p3"), p3);
    // A negative stime, such as keepTime, leaves the stored synced time as the reset patch had it.
    if (stime >= 0)
        set (ParamId::fx (path, slot, "stime"), (float) stime);
}

namespace Factory
{
    namespace
    {
        // The output index for an instance that feeds no path and only modulates other instances.
        constexpr int none = -1;
        // Path indices as Builder takes them. ring is the ring modulator's path.
        constexpr int A = 0, B = 1, C = 2, D = 3, ring = ringPath;
        constexpr int keepTime = -1;

        // Lets each link call read as { from slot, to slot, amount }. The link slot connect
        // returns is not needed here.
        struct LinkEnds
        {
            int from, to;
            float amount;
        };

        void link (Builder& b, LinkEnds ends) { b.link (ends.from, ends.to, ends.amount); }

        // Ring and morph parameters have their own ID families, so they go straight to setParam,
        // because Builder::set is private.
        void setRing (Builder& b, const juce::String& name, float value)
        {
            b.processor.setParam (ParamId::ring (name), value);
        }

        void setMorph (Builder& b, const juce::String& name, float value)
        {
            b.processor.setParam (ParamId::morph (name), value);
        }

        // Replaces the morph path. Most patches space their points as a cycle
        // (the last point short of 1, so the loop wraps evenly back to the
        // first); an envelope path ends its last point at exactly 1.
        enum class Spacing
        {
            cycle,
            envelope
        };

        // Each point is stored with its time first. Times are then spread evenly by index. With
        // cycle spacing, four points get 0, 0.25, 0.5 and 0.75, leaving a quarter step to wrap to
        // the first. With envelope spacing, five points get 0, 0.25, 0.5, 0.75 and 1. A lone
        // envelope point would divide by zero, so it gets 0 instead.
        void setPath (Builder& b, const std::vector<std::pair<float, float>>& points, Spacing spacing)
        {
            auto& path = b.processor.layout.path;
            path.clear();
            for (auto& p : points)
                path.push_back ({ 0.0f, p.first, p.second });

            const int n = (int) path.size();
            const int divisor = spacing == Spacing::cycle ? n : n - 1;
            for (int i = 0; i < n; ++i)
                path[(size_t) i].t = divisor > 0 ? (float) i / (float) divisor : 0.0f;
        }

        void initMorph (Builder& b)
        {
            b.def (0, 0, 1.0f, 0.9f, 0.5f, 0.004f, 1.2f, 0.6f, 0.6f);
            b.def (1, 42, 1.0f, 0.8f, 0.5f, 0.01f, 1.5f, 0.5f, 0.6f);
            b.def (2, 18, 2.0f, 0.7f, 0.8f, 0.002f, 0.5f, 0.25f, 0.4f);
            b.def (3, 0, 3.5f, 0.7f, 0.9f, 0.001f, 0.9f, 0.3f, 0.6f);
            b.def (4, 52, 1.0f, 0.8f, 0.5f, 0.03f, 1.2f, 0.6f, 0.8f);
            b.def (5, 0, 7.0f, 0.6f, 1.0f, 0.001f, 0.3f, 0.05f, 0.3f);

            // This places slots 0 to 8. Slot 0 modulates the A pair (slots 1 and 2, the second
            // detuned by 7 and trimmed to 0.8). Slot 3 modulates slot 4 on B. Slots 5 and 6 drive
            // slot 7 on C. Slot 8 plays D unmodulated at half trim.
            b.inst (2, 1, 1, none, 0.0f, 1.0f, 1);
            b.inst (0, 1, 4, A, 0.0f, 1.0f, 1);
            b.inst (0, 2, 4, A, 7.0f, 0.8f, 1);
            // A self link on slot 0 gives it feedback.
            link (b, { 0, 0, 0.25f });
            link (b, { 0, 1, 0.4f });
            link (b, { 0, 2, 0.3f });
            b.inst (3, 4, 2, none, 0.0f, 1.0f, 1);
            b.inst (1, 4, 4, B, 0.0f, 1.0f, 1);
            link (b, { 3, 4, 0.35f });
            b.inst (5, 6, 1, none, 0.0f, 1.0f, 1);
            b.inst (3, 6, 3, none, 0.0f, 1.0f, 1);
            b.inst (0, 6, 5, C, 0.0f, 1.0f, 1);
            link (b, { 5, 6, 0.5f });
            link (b, { 6, 7, 0.55f });
            link (b, { 5, 7, 0.2f });
            b.inst (4, 7, 6, D, 0.0f, 0.5f, 1);

            b.filt (A, filterLowPass, 900.0f, 0.3f, 0.6f, 28.0f, 0.25f, 1.5f, 0.35f, 0.8f);
            b.amp (A, 0.35f, 1.0f, 0.85f, 1.2f);
            b.filt (B, filterVowel, 250.0f, 0.6f, 0.3f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            b.amp (B, 0.01f, 1.5f, 0.5f, 1.0f);
            b.filt (C, filterBandPass, 1100.0f, 0.45f, 0.4f, 24.0f, 0.005f, 0.6f, 0.2f, 0.5f);
            b.amp (C, 0.002f, 0.9f, 0.25f, 0.8f);
            b.filt (D, filterHighPass, 220.0f, 0.2f, 0.0f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            b.amp (D, 0.05f, 1.0f, 0.7f, 1.0f);
            b.filt (ring, filterLowPass, 5000.0f, 0.15f, 0.3f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            b.amp (ring, 0.01f, 1.2f, 0.6f, 1.0f);
            // Builder has no setter for a path's level, so C's level is written by ID.
            b.processor.setParam (ParamId::path (C, "level"), 1.0f);

            // The LFO shape, destination and division values are choice indices, written as they
            // stand.
            b.lfo (A, 0, 0, 3, 0.45f, 0.25f, false, 4, false);
            b.lfo (B, 0, 0, 0, 0.35f, 1.0f, true, 4, true);

            b.fx (A, 0, fxChorus, 0.5f, 0.3f, 0.5f, 0.8f, keepTime);
            b.fx (A, 1, fxReverb, 0.3f, 0.7f, 0.4f, 0.5f, keepTime);
            b.fx (B, 0, fxDelay, 0.3f, 0.5f, 0.45f, 0.7f, 7);
            b.fx (C, 0, fxPhaser, 0.5f, 0.3f, 0.6f, 0.5f, keepTime);
            b.fx (C, 1, fxReverb, 0.35f, 0.8f, 0.4f, 0.5f, keepTime);
            b.fx (D, 0, fxBitCrusher, 0.25f, 0.5f, 0.2f, 0.5f, keepTime);
            b.fx (D, 1, fxDelay, 0.25f, 0.5f, 0.5f, 1.0f, 9);

            // The ring takes paths A and C as its inputs and sends its result to D. Each path is
            // written as its index.
            setRing (b, "on", 1.0f);
            setRing (b, "inA", (float) A);
            setRing (b, "inB", (float) C);
            setRing (b, "blend", 0.15f);
            setRing (b, "dest", (float) D);
            setRing (b, "amt", 1.0f);

            setMorph (b, "x", 0.2f);
            setMorph (b, "y", 0.2f);
            setMorph (b, "pon", 1.0f);
            setMorph (b, "pmode", 1.0f);
            setMorph (b, "sync", 1.0f);
            setMorph (b, "div", 7.0f);
            setMorph (b, "ks", 0.0f);
            setMorph (b, "voice", 1.0f);
            setMorph (b, "amt", 0.85f);

            // A square through the pad's four corners. Cycle spacing keeps the step from the last
            // corner back to the first as long as the others.
            setPath (b, { { 0.08f, 0.08f }, { 0.92f, 0.08f }, { 0.92f, 0.92f }, { 0.08f, 0.92f } }, Spacing::cycle);
        }

        void init (Builder& b)
        {
            b.def (0, 0, 1.0f, 0.9f, 0.5f, 0.004f, 1.0f, 0.7f, 0.5f);
            b.def (1, 0, 2.0f, 0.6f, 0.7f, 0.002f, 0.6f, 0.3f, 0.4f);

            // Slot 0, on a ratio of 2, modulates slot 1 on path A. No other path has an instance.
            b.inst (1, 3, 2, none, 0.0f, 1.0f, 1);
            b.inst (0, 3, 4, A, 0.0f, 1.0f, 1);
            link (b, { 0, 1, 0.3f });

            b.filt (A, filterLowPass, 6000.0f, 0.1f, 0.5f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);

            // The morph path is off, and the pad sits at its origin.
            setMorph (b, "pon", 0.0f);
            setMorph (b, "x", 0.0f);
            setMorph (b, "y", 0.0f);

            // Kept although the path is off, so switching it on has something to play.
            setPath (b, { { 0.1f, 0.1f }, { 0.9f, 0.9f } }, Spacing::cycle);
        }

        void glassRing (Builder& b)
        {
            b.def (0, 0, 1.0f, 0.9f, 0.6f, 0.002f, 2.5f, 0.2f, 1.5f);
            b.def (1, 0, 3.5f, 0.8f, 0.9f, 0.001f, 1.8f, 0.1f, 1.2f);
            b.def (2, 2, 1.0f, 0.8f, 0.4f, 0.01f, 3.0f, 0.6f, 1.5f);
            b.def (3, 0, 7.0f, 0.5f, 1.0f, 0.001f, 0.6f, 0.0f, 0.5f);

            // Slot 0 modulates slot 1 on A and also feeds back into itself. Slot 2 modulates slot
            // 3. Slot 3 both sounds on C and modulates slot 4, which is also on C. The two are
            // detuned apart by 3 and -4.
            b.inst (1, 2, 2, none, 0.0f, 1.0f, 1);
            b.inst (0, 2, 4, A, 0.0f, 1.0f, 1);
            b.inst (3, 5, 1, none, 0.0f, 1.0f, 1);
            b.inst (2, 5, 3, C, 3.0f, 1.0f, 1);
            b.inst (0, 5, 5, C, -4.0f, 0.7f, 1);
            link (b, { 0, 1, 0.45f });
            link (b, { 2, 3, 0.3f });
            link (b, { 0, 0, 0.15f });
            link (b, { 3, 4, 0.2f });

            b.filt (A, filterLowPass, 5000.0f, 0.2f, 0.6f, 12.0f, 0.002f, 1.2f, 0.2f, 1.0f);
            b.amp (A, 0.002f, 3.0f, 0.3f, 2.0f);
            b.filt (B, filterLowPass, 3500.0f, 0.35f, 0.4f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            b.amp (B, 0.01f, 2.5f, 0.5f, 2.0f);
            b.filt (C, filterBandPass, 1800.0f, 0.4f, 0.5f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            b.amp (C, 0.3f, 2.0f, 0.8f, 2.0f);
            b.filt (ring, filterLowPass, 3000.0f, 0.25f, 0.5f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            b.amp (ring, 0.05f, 2.0f, 0.6f, 2.0f);

            b.fx (A, 0, fxReverb, 0.35f, 0.85f, 0.3f, 0.8f, keepTime);
            b.fx (B, 0, fxChorus, 0.4f, 0.2f, 0.6f, 1.0f, keepTime);
            b.fx (B, 1, fxReverb, 0.4f, 0.9f, 0.3f, 1.0f, keepTime);
            b.fx (C, 0, fxDelay, 0.3f, 0.5f, 0.5f, 1.0f, 7);

            setRing (b, "on", 1.0f);
            setRing (b, "inA", (float) A);
            setRing (b, "inB", (float) C);
            // Path B has no instance of its own, so what it plays comes through the ring, from A
            // and C.
            setRing (b, "dest", (float) B);
            setRing (b, "amt", 1.2f);

            setMorph (b, "pon", 1.0f);
            setMorph (b, "pmode", 0.0f);
            setMorph (b, "len", 3.0f);
            setMorph (b, "voice", 1.0f);
            setMorph (b, "amt", 1.0f);

            // Five points with envelope spacing get times 0, 0.25, 0.5, 0.75 and 1.
            setPath (b, { { 0.05f, 0.05f }, { 0.5f, 0.1f }, { 0.95f, 0.05f }, { 0.7f, 0.6f }, { 0.1f, 0.9f } },
                     Spacing::envelope);
            // The loop bounds are written straight into the layout. setPath leaves them as they
            // are, so they must be set after it.
            b.processor.layout.loopStart = 2;
            b.processor.layout.loopEnd = 3;
        }

        void vowelDrift (Builder& b)
        {
            b.def (0, 42, 1.0f, 0.9f, 0.4f, 0.2f, 2.0f, 0.8f, 1.5f);
            b.def (1, 54, 1.0f, 0.8f, 0.4f, 0.3f, 2.0f, 0.8f, 1.5f);
            b.def (2, 0, 0.5f, 0.5f, 0.5f, 0.5f, 3.0f, 0.7f, 2.0f);
            b.def (3, 33, 2.0f, 0.7f, 0.5f, 0.4f, 2.0f, 0.6f, 1.5f);

            // One slow modulator in slot 0, on a ratio of 0.5, feeds all four carriers in slots 1
            // to 4, one on each path. D's carrier is detuned by 9 and uses rmul index 0.
            b.inst (2, 3, 1, none, 0.0f, 1.0f, 1);
            b.inst (0, 1, 4, A, 0.0f, 1.0f, 1);
            b.inst (1, 3, 4, B, 0.0f, 1.0f, 1);
            b.inst (3, 5, 4, C, 0.0f, 1.0f, 1);
            b.inst (0, 7, 4, D, 9.0f, 0.8f, 0);
            link (b, { 0, 1, 0.2f });
            link (b, { 0, 2, 0.25f });
            link (b, { 0, 3, 0.15f });
            link (b, { 0, 4, 0.3f });

            // The three vowel paths differ only in where their cutoff puts the vowel.
            b.filt (A, filterVowel, 60.0f, 0.6f, 0.2f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            b.filt (B, filterVowel, 2000.0f, 0.6f, 0.2f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            b.filt (C, filterVowel, 9000.0f, 0.6f, 0.2f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            b.filt (D, filterLowPass, 1500.0f, 0.3f, 0.4f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            // Every path gets the same amp and the same reverb in effect slot 1. Effect slot 0 is
            // set afterwards, only for A and D.
            for (int p = A; p <= D; ++p)
            {
                b.amp (p, 0.6f, 2.0f, 0.9f, 2.5f);
                b.fx (p, 1, fxReverb, 0.35f, 0.9f, 0.5f, 0.8f, keepTime);
            }
            b.fx (A, 0, fxChorus, 0.5f, 0.2f, 0.7f, 1.0f, keepTime);
            b.fx (D, 0, fxPhaser, 0.5f, 0.2f, 0.7f, 0.4f, keepTime);

            setRing (b, "on", 0.0f);

            setMorph (b, "pon", 1.0f);
            setMorph (b, "pmode", 1.0f);
            setMorph (b, "sync", 0.0f);
            setMorph (b, "rate", 0.08f);
            setMorph (b, "voice", 0.0f);
            setMorph (b, "ks", 0.0f);
            setMorph (b, "amt", 1.0f);

            // A figure of eight around the pad's centre.
            std::vector<std::pair<float, float>> points;
            // The angle steps by a sixteenth of a turn. x follows sin(angle) and y follows sin(2 *
            // angle), which traces the eight. For example, i = 2 gives x ≈ 0.80 and y = 0.9, and i
            // = 4 gives x = 0.92 and y = 0.5. Point 16 would repeat point 0, so cycle spacing
            // closes the loop without it.
            for (int i = 0; i < 16; ++i)
            {
                const float angle = (float) i * 0.0625f * 6.2831855f;
                points.emplace_back (0.5f + 0.42f * std::sin (angle), 0.5f + 0.4f * std::sin (2.0f * angle));
            }
            setPath (b, points, Spacing::cycle);
        }

        void pulseSteps (Builder& b)
        {
            b.def (0, 0, 1.0f, 0.9f, 0.7f, 0.001f, 0.35f, 0.1f, 0.25f);
            b.def (1, 20, 1.0f, 0.7f, 0.8f, 0.001f, 0.2f, 0.0f, 0.2f);
            b.def (2, 0, 5.0f, 0.7f, 0.9f, 0.001f, 0.15f, 0.0f, 0.15f);
            b.def (3, 23, 0.5f, 0.8f, 0.6f, 0.001f, 0.4f, 0.2f, 0.3f);

            // Slot 0 modulates slot 1 on A, and slot 1 also modulates slot 2 on B. Slot 3 has rmul
            // index 3 and modulates slot 4 on C. Slot 5 plays D with its own feedback.
            b.inst (2, 1, 2, none, 0.0f, 1.0f, 1);
            b.inst (0, 1, 4, A, 0.0f, 1.0f, 1);
            b.inst (1, 3, 4, B, 0.0f, 1.0f, 1);
            b.inst (2, 5, 2, none, 0.0f, 1.0f, 3);
            b.inst (0, 5, 4, C, 0.0f, 1.0f, 1);
            b.inst (3, 7, 4, D, 0.0f, 1.0f, 1);
            link (b, { 0, 1, 0.6f });
            link (b, { 1, 2, 0.2f });
            link (b, { 3, 4, 0.7f });
            link (b, { 5, 5, 0.4f });

            b.filt (A, filterLowPass, 1200.0f, 0.5f, 0.5f, 30.0f, 0.001f, 0.25f, 0.0f, 0.2f);
            b.filt (B, filterComb, 300.0f, 0.8f, 1.0f, 0.0f, 0.005f, 0.5f, 0.5f, 0.5f);
            b.filt (C, filterBandPass, 2500.0f, 0.5f, 0.3f, 18.0f, 0.001f, 0.2f, 0.0f, 0.2f);
            b.filt (D, filterLowPass, 600.0f, 0.6f, 0.4f, 24.0f, 0.001f, 0.3f, 0.0f, 0.2f);
            // All four paths share a short, percussive amp.
            for (int p = A; p <= D; ++p)
                b.amp (p, 0.001f, 0.4f, 0.3f, 0.3f);

            b.fx (A, 0, fxDelay, 0.3f, 0.5f, 0.5f, 1.0f, 7);
            b.fx (B, 0, fxDrive, 0.5f, 0.4f, 0.5f, 0.5f, keepTime);
            b.fx (C, 0, fxDelay, 0.3f, 0.5f, 0.4f, 1.0f, 5);
            b.fx (D, 0, fxBitCrusher, 0.3f, 0.4f, 0.1f, 0.5f, keepTime);

            setRing (b, "on", 1.0f);
            setRing (b, "inA", (float) A);
            setRing (b, "inB", (float) C);
            setRing (b, "dest", (float) B);
            setRing (b, "amt", 0.6f);

            setMorph (b, "pon", 1.0f);
            setMorph (b, "pmode", 1.0f);
            setMorph (b, "sync", 1.0f);
            setMorph (b, "div", 6.0f);
            setMorph (b, "voice", 0.0f);
            setMorph (b, "ks", 0.0f);
            setMorph (b, "amt", 1.0f);

            // Two close points at each corner hold the morph there before it jumps on.
            setPath (b,
                     { { 0.02f, 0.02f },
                       { 0.04f, 0.02f },
                       { 0.98f, 0.02f },
                       { 0.96f, 0.02f },
                       { 0.02f, 0.98f },
                       { 0.04f, 0.98f },
                       { 0.98f, 0.98f },
                       { 0.96f, 0.98f } },
                     Spacing::cycle);
        }
    } // namespace

    // The bank order and names the host sees. The size must match the declaration of entries.
    const std::array<Entry, 5> entries { { { "Init Morph", initMorph },
                                           { "Init", init },
                                           { "Glass Ring", glassRing },
                                           { "Vowel Drift", vowelDrift },
                                           { "Pulse Steps", pulseSteps } } };
} // namespace Factory
} // namespace OV
