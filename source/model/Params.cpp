/*
 * Holds the shared name and value tables, builds parameter IDs, formats displayed values and
 * assembles the full parameter layout. createParameterLayout registers every parameter through
 * ParamId, giving the same IDs that ParamReader later binds. The choice lists come from the tables
 * defined at the top, and a row's position is its stored choice index. Value-to-text functions
 * print through snprintf or a classic-locale stream, so the text does not shift with the locale's
 * number format.
 */
#include "model/Params.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <mutex>
#include <sstream>

namespace OV
{
// Row order is the stored ft index; ParamReader clamps to numFilterTypes - 1, so a new type needs
// that count raised as well.
const std::array<const char*, numFilterTypes> filterNames { "Off", "Low-pass", "Band-pass", "High-pass",
                                                            "Notch", "Comb", "Vowel" };

// The size of this list bounds the stored LFO shape index in ParamReader.
const std::array<const char*, 6> lfoShapeNames { "Sine", "Triangle", "Saw", "Square", "Sample & hold", "Smooth random" };

const std::array<const char*, 4> lfoTargetNames { "Cutoff", "Resonance", "Level", "Pan" };

// Beats count quarter notes: 1/4 is one beat and 1 bar is four, so each bar here is four beats.
const std::array<Division, 11> divisions { { { "1/64", 0.0625f },
                                             { "1/32", 0.125f },
                                             { "1/16", 0.25f },
                                             { "1/8", 0.5f },
                                             { "1/4", 1.0f },
                                             { "1/2", 2.0f },
                                             { "1 bar", 4.0f },
                                             { "2 bars", 8.0f },
                                             { "4 bars", 16.0f },
                                             { "8 bars", 32.0f },
                                             { "16 bars", 64.0f } } };

// A feel multiplies a division's beats: 1/4 dotted is 1.5 beats, and 1/4 triplet is two thirds of
// a beat.
const std::array<Division, 3> feels { { { "Straight", 1.0f }, { "Dotted", 1.5f }, { "Triplet", 2.0f / 3.0f } } };

// Each row gives an effect type's name and the labels of its three generic parameters; an empty
// label leaves that parameter unnamed. Row order is the stored type index.
const std::array<FxInfo, numFxTypes> fxInfo { { { "None", { "", "", "" } },
                                                { "Drive", { "Drive", "Tone", "" } },
                                                { "Chorus", { "Rate", "Depth", "Spread" } },
                                                { "Phaser", { "Rate", "Depth", "Feedback" } },
                                                { "Delay", { "Time", "Feedback", "Ping-pong" } },
                                                { "Reverb", { "Size", "Damp", "Width" } },
                                                { "Bit crusher", { "Bits", "Rate", "" } },
                                                { "Tilt EQ", { "Tilt", "", "" } },
                                                { "Compressor", { "Amount", "Attack", "Release" } } } };

// Operator ratio choices. The parameter stores the index, and the default index 3 is 1.0.
const std::array<float, 23> ratios { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f,  2.5f,  3.0f,  3.5f,  4.0f,  4.5f, 5.0f,
                                     6.0f,  7.0f, 8.0f,  9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f };

// Per-instance ratio multipliers; the default index 1 is 1.0.
const std::array<float, 5> ratioMultipliers { 0.5f, 1.0f, 2.0f, 3.0f, 4.0f };

// Names for the wave choice in table order; the index is clamped again when it reaches
// OpWaveBank::table.
const std::array<const char*, numWaves> waveNames {
    "Sine",          "Peaked sine",   "Half sine",     "Half peaked",    "Double sine",     "Double peaked",
    "Double rectified", "Double rect. pk", "ZQ8 Saw",   "ZQ8 Ramp",       "ZQ8 Soft Ramp",   "ZQ8 Peak Ramp",
    "ZQ8 Square",    "ZQ8 Triangle",  "ZQ8 Peak",      "ZQ8 Octava",     "ZQ8 Cluster 1",   "ZQ8 Cluster 2",
    "ZQ Saw",        "ZQ Ramp",       "ZQ Soft Ramp",  "ZQ Peak Ramp",   "ZQ Square",       "ZQ Triangle",
    "ZQ Peak",       "ZQ Octava",     "ZQ Cluster 1",  "ZQ Cluster 2",   "All bright",      "All 1/n",
    "All soft",      "All flat 16",   "Odd bright",    "Odd 1/n",        "Odd soft",        "Odd flat 9",
    "Even",          "Organ 8' 4' 2'", "Organ full",   "Formant 2",      "Formant 3",       "Formant 4",
    "Formant 5",     "Formant 6",     "Formant 8",     "Formant 11",     "Formant 15",      "Formant 20",
    "Resonant 4",    "Resonant 8",    "Resonant 16",   "Resonant 32",    "Vowel A",         "Vowel E",
    "Vowel I",       "Vowel O",       "Vowel U"
};

// Suffix order is the Ref order ParamReader::read indexes, from 0 for wave to 7 for release.
const std::array<const char*, 8> opNames { "wave", "ratio", "level", "vel", "a", "d", "s", "r" };

const std::array<const char*, 8> lfoNames { "shape", "sync", "rate", "div", "feel", "ks", "dest", "amt" };

// Suffixes in the order ParamReader::read takes morph refs 0 to 17.
const std::array<const char*, 18> morphNames { "mode", "x",     "y",    "scan", "pon", "pmode", "len", "sync", "rate",
                                               "div",  "feel", "ks",   "voice", "amt", "wx",    "wy",  "px",   "py" };

namespace ParamId
{
    // IDs number from 1: op(0, "wave") gives op1_wave, inst(0, "trim") gives in1_trim and link(0)
    // gives ln1.
    juce::String op (int op, const juce::String& name) { return "op" + juce::String (op + 1) + "_" + name; }
    juce::String inst (int slot, const juce::String& name) { return "in" + juce::String (slot + 1) + "_" + name; }
    juce::String link (int slot) { return "ln" + juce::String (slot + 1); }

    juce::String path (int path, const juce::String& name)
    {
        // Paths 0 to 3 take their output letter, as in A_cut; any higher index is the ring-mod
        // path, as in rp_cut.
        return juce::String (path > 3 ? "rp" : outName (path)) + "_" + name;
    }

    juce::String fx (int path, int slot, const juce::String& name)
    {
        // Example: fx(1, 0, "mix") gives B_fx1_mix.
        return juce::String (outName (path)) + "_fx" + juce::String (slot + 1) + "_" + name;
    }

    juce::String ring (const juce::String& name) { return "rm_" + name; }
    juce::String morph (const juce::String& name) { return "mo_" + name; }
} // namespace ParamId

const char* outName (int index)
{
    static constexpr const char* letters[] = { "A", "B", "C", "D" };
    // index & 3 keeps any int within the four letters, so 5 reads as B and the lookup never leaves
    // the array.
    return letters[index & 3];
}

const std::vector<Division>& delayTimes()
{
    // A function-local static is initialised exactly once even when two
    // threads make the first call together.
    static const std::vector<Division> list = [] {
        // Composed names must outlive the rows that point at them.
        static std::array<std::string, 18> names;
        std::vector<Division> rows;
        rows.reserve (names.size());
        size_t n = 0;
        // Divisions 1 to 6 are 1/32 through 1 bar, each taken straight, dotted and triplet: 18
        // rows, matching the names array.
        for (int d = 1; d <= 6; ++d)
        {
            for (int f = 0; f < 3; ++f)
            {
                names[n] = divisions[(size_t) d].name;
                if (f == 1)
                    names[n] += " dotted";
                else if (f == 2)
                    names[n] += " triplet";
                rows.push_back ({ names[n].c_str(), divisions[(size_t) d].beats * feels[(size_t) f].beats });
                ++n;
            }
        }
        // Sorting by length makes the synced-time choice run from 1/32 triplet (1/12 beat) up to 1
        // bar dotted (6 beats). All 18 lengths differ, so the order is fixed, and index 8 is 1/4
        // triplet.
        std::sort (rows.begin(), rows.end(), [] (const Division& a, const Division& b) { return a.beats < b.beats; });
        return rows;
    }();
    return list;
}

namespace
{
    // Whole numbers are printed from a double so that huge or infinite values
    // never pass through an integer conversion.
    juce::String wholeNumber (float rounded)
    {
        char text[64];
        // A zero, -0 included, prints as 0 rather than -0; infinities print as inf through %f.
        std::snprintf (text, sizeof (text), "%.0f", rounded == 0.0f ? 0.0 : (double) rounded);
        return text;
    }

    juce::String fixed (double value, int decimals)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        // Under a locale whose decimal mark is a comma, snprintf would print 1,50; the replacement
        // puts the point back.
        return juce::String (text).replaceCharacter (',', '.');
    }
} // namespace

juce::String formatSeconds (float seconds)
{
    // Example: 0.9994 s rounds to 999 ms, and from 0.9995 s on the text is 1.00 s, so 1000 ms
    // never appears.
    if (seconds < 0.9995f)
        return wholeNumber (std::nearbyint (seconds * 1000.0f)) + " ms";
    // Two decimals: 1.234 s prints as 1.23 s.
    return fixed (seconds, 2) + " s";
}
} // namespace OV

namespace OV
{
namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using Attributes = juce::AudioParameterFloatAttributes;
    using Range = juce::NormalisableRange<float>;

    // Uses the current rounding mode, halves to even by default: 0.125 * 100 is 12.5 and shows as
    // 12.
    float rounded (float value) { return std::nearbyint (value); }

    // General notation without trailing zeros, independent of the C locale.
    juce::String general (float value)
    {
        std::ostringstream out;
        out.imbue (std::locale::classic());
        // Default stream precision keeps six significant digits, so 0.25 prints as 0.25 and 16 as
        // 16.
        out << value;
        return out.str();
    }

    // Arguments are start, end, interval, a skew of 1 and no symmetric skew; a nonzero interval
    // snaps values, as the 1-semitone steps of the filter envelope do.
    Range linear (float start, float end, float interval = 0.0f) { return { start, end, interval, 1.0f, false }; }

    // A skewed range is described by the value that sits at its middle.
    Range skewed (float start, float end, float centre)
    {
        // JUCE maps proportion p to start + (end - start) * p^(1/skew), so this skew puts centre
        // at p = 0.5. Example: 40..14000 with centre 1000 gives the ratio 960/13960 and a skew of
        // about 0.26.
        const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
        return { start, end, 0.0f, skew, false };
    }

    Attributes withText (std::function<juce::String (float)> text)
    {
        // The maximum-length argument JUCE passes is ignored, so the text is never shortened.
        return Attributes().withStringFromValueFunction ([text] (float v, int) { return text (v); });
    }

    Attributes pct()
    {
        // Example: 0.8 shows as 80%.
        return withText ([] (float v) { return wholeNumber (rounded (v * 100.0f)) + "%"; });
    }

    juce::String signedPctText (float v)
    {
        const float n = rounded (v * 100.0f);
        // Only positive values get a plus: 0.25 shows +25 and -0.25 shows -25, with no percent
        // sign.
        return (n > 0.0f ? "+" : "") + wholeNumber (n);
    }

    Attributes signedPct() { return withText (signedPctText); }

    Attributes secs()
    {
        return withText ([] (float v) { return formatSeconds (v); });
    }

    Attributes withUnit (const juce::String& unit, bool isSigned)
    {
        return withText ([unit, isSigned] (float v) {
            const float n = rounded (v);
            // Example: 12 with isSigned shows +12 st; detune uses c as its unit.
            return (isSigned && n > 0.0f ? "+" : "") + wholeNumber (n) + " " + unit;
        });
    }

    Attributes hz()
    {
        return withText ([] (float v) {
            // Three bands: 0.02 shows 0.02 Hz, 440 shows 440 Hz and 3000 shows 3.0 kHz.
            if (v < 10.0f)
                return fixed (v, 2) + " Hz";
            if (v < 1000.0f)
                return wholeNumber (std::round (v)) + " Hz";
            return fixed (v / 1000.0f, 1) + " kHz";
        });
    }

    Attributes oneDecimal()
    {
        return withText ([] (float v) { return fixed (v, 1); });
    }

    void add (Layout& layout, const juce::String& id, const juce::String& name, Range range, float def, Attributes attributes)
    {
        // Every ID is registered with version hint 1.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, def, attributes));
    }

    void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices, int def)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, def));
    }

    void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool def)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, def));
    }

    // Copies a name table in order, so a choice index equals the table index.
    template <size_t N>
    juce::StringArray namesOf (const std::array<const char*, N>& table)
    {
        juce::StringArray list;
        for (auto* name : table)
            list.add (name);
        return list;
    }

    template <size_t N>
    juce::StringArray namesOf (const std::array<Division, N>& table)
    {
        juce::StringArray list;
        for (auto& row : table)
            list.add (row.name);
        return list;
    }

    // Choice lists for the ring inputs and destination; index k is output k.
    const juce::StringArray outputLetters { "A", "B", "C", "D" };

    void addPath (Layout& layout, int p)
    {
        // The ring-mod path registers the same parameter set as an output path; only the display
        // prefix and the ID prefix differ.
        const juce::String prefix = p < numOutputs ? "Out " + juce::String (outName (p)) + " " : juce::String ("RM ");
        auto id = [p] (const juce::String& suffix) { return ParamId::path (p, suffix); };

        add (layout, id ("level"), prefix + "level", linear (0.0f, 1.0f), 0.8f, pct());
        add (layout, id ("pan"), prefix + "pan", linear (-1.0f, 1.0f), 0.0f, signedPct());
        add (layout, id ("drive"), prefix + "drive", linear (1.0f, 10.0f), 1.0f, oneDecimal());
        // Choice defaults are indices into the listed names.
        addChoice (layout, id ("ft"), prefix + "filter", namesOf (filterNames), filterLowPass);
        // The skew puts 1 kHz at the middle of the control's travel.
        add (layout, id ("cut"), prefix + "cutoff", skewed (40.0f, 14000.0f, 1000.0f), 3000.0f, hz());
        add (layout, id ("res"), prefix + "resonance", linear (0.0f, 0.97f), 0.2f, pct());
        add (layout, id ("kt"), prefix + "key track", linear (0.0f, 1.0f), 0.5f, pct());
        // Whole-semitone steps from -48 to +48.
        add (layout, id ("fenv"), prefix + "filter env", linear (-48.0f, 48.0f, 1.0f), 0.0f, withUnit ("st", true));
        add (layout, id ("fa"), prefix + "filter attack", skewed (0.001f, 8.0f, 0.25f), 0.005f, secs());
        add (layout, id ("fd"), prefix + "filter decay", skewed (0.01f, 10.0f, 0.8f), 0.5f, secs());
        add (layout, id ("fs"), prefix + "filter sustain", linear (0.0f, 1.0f), 0.5f, pct());
        add (layout, id ("fr"), prefix + "filter release", skewed (0.01f, 10.0f, 0.8f), 0.5f, secs());
        add (layout, id ("aa"), prefix + "amp attack", skewed (0.001f, 8.0f, 0.25f), 0.005f, secs());
        add (layout, id ("ad"), prefix + "amp decay", skewed (0.01f, 10.0f, 0.8f), 0.6f, secs());
        add (layout, id ("as"), prefix + "amp sustain", linear (0.0f, 1.0f), 0.8f, pct());
        add (layout, id ("ar"), prefix + "amp release", skewed (0.01f, 10.0f, 0.8f), 0.5f, secs());

        for (int l = 1; l <= numLfos; ++l)
        {
            const juce::String lfo = "l" + juce::String (l) + "_";
            const juce::String name = prefix + "LFO " + juce::String (l) + " ";
            addChoice (layout, id (lfo + "shape"), name + "shape", namesOf (lfoShapeNames), 0);
            addBool (layout, id (lfo + "sync"), name + "sync", false);
            add (layout, id (lfo + "rate"), name + "rate", skewed (0.02f, 20.0f, 1.0f), 1.0f, hz());
            // Default index 4 is 1/4.
            addChoice (layout, id (lfo + "div"), name + "length", namesOf (divisions), 4);
            addChoice (layout, id (lfo + "feel"), name + "feel", namesOf (feels), 0);
            addBool (layout, id (lfo + "ks"), name + "restart", true);
            addChoice (layout, id (lfo + "dest"), name + "target", namesOf (lfoTargetNames), 0);
            add (layout, id (lfo + "amt"), name + "amount", linear (-1.0f, 1.0f), 0.0f, signedPct());
        }
    }

    void addFxSlot (Layout& layout, int p, int s)
    {
        const juce::String name = "Out " + juce::String (outName (p)) + " FX " + juce::String (s + 1) + " ";
        auto id = [p, s] (const juce::String& suffix) { return ParamId::fx (p, s, suffix); };

        juce::StringArray fxNames, timeNames;
        // Type and synced-time names come from fxInfo and delayTimes, so their order is the stored
        // index.
        for (auto& row : fxInfo)
            fxNames.add (row.name);
        for (auto& row : delayTimes())
            timeNames.add (row.name);

        addChoice (layout, id ("type"), name + "type", fxNames, fxNone);
        add (layout, id ("p1"), name + "1", linear (0.0f, 1.0f), 0.5f, pct());
        add (layout, id ("p2"), name + "2", linear (0.0f, 1.0f), 0.4f, pct());
        add (layout, id ("p3"), name + "3", linear (0.0f, 1.0f), 0.5f, pct());
        add (layout, id ("mix"), name + "mix", linear (0.0f, 1.0f), 0.35f, pct());
        addBool (layout, id ("sync"), name + "sync", true);
        // Free time spans 10 ms to 1.5 s with 250 ms at mid-travel. Sync defaults on, so
        // ParamReader reads the synced time, whose default index 8 is 1/4 triplet.
        add (layout, id ("time"), name + "time", skewed (0.01f, 1.5f, 0.25f), 0.3f, secs());
        addChoice (layout, id ("stime"), name + "sync time", timeNames, 8);
    }

    juce::String ringMixText (float v)
    {
        const float n = rounded (v * 100.0f);
        // On the rounded percent, 0 or below is FM only, 100 or above Ring only and exactly 50
        // Both; anything else reads like 30% ring.
        if (n <= 0.0f)
            return "FM only";
        if (n >= 100.0f)
            return "Ring only";
        if (n == 50.0f)
            return "Both";
        return wholeNumber (n) + "% ring";
    }

    juce::String scanText (float v)
    {
        if (v >= 3.0f)
            return "D";
        // Below 0 (never a stored value) reads as the start of the A to B span.
        const int i = v > 0.0f ? juce::jmin ((int) v, 2) : 0;
        // Example: 1.5 gives i = 1, so the letters B and C with 50%; values just under 3 stay on
        // the C to D span, and 3 shows D alone.
        return juce::String (outName (i)) + juce::String::fromUTF8 ("\xe2\x86\x92") + outName (i + 1) + " "
               + wholeNumber (rounded ((v - (float) i) * 100.0f)) + "%";
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    // Built once and shared by every operator's wave choice.
    const auto waves = namesOf (waveNames);
    juce::StringArray ratioTexts, multiplierTexts;
    for (float r : ratios)
        ratioTexts.add (general (r));
    for (float m : ratioMultipliers)
        multiplierTexts.add (juce::String::fromUTF8 ("\xc3\x97") + general (m));

    // The order of registration fixes the parameter index order: operators, instances, links,
    // output paths with their FX slots, ring mod, the ring path, morph and the two globals.
    for (int op = 0; op < numDefs; ++op)
    {
        const juce::String name = "Op " + juce::String (op + 1) + " ";
        auto id = [op] (const juce::String& suffix) { return ParamId::op (op, suffix); };
        addChoice (layout, id ("wave"), name + "wave", waves, 0);
        addChoice (layout, id ("ratio"), name + "ratio", ratioTexts, 3);
        add (layout, id ("level"), name + "level", linear (0.0f, 1.0f), 0.8f, pct());
        add (layout, id ("vel"), name + "velocity", linear (0.0f, 1.0f), 0.5f, pct());
        add (layout, id ("a"), name + "attack", skewed (0.001f, 8.0f, 0.25f), 0.005f, secs());
        add (layout, id ("d"), name + "decay", skewed (0.01f, 10.0f, 0.8f), 0.6f, secs());
        add (layout, id ("s"), name + "sustain", linear (0.0f, 1.0f), 0.5f, pct());
        add (layout, id ("r"), name + "release", skewed (0.01f, 10.0f, 0.8f), 0.5f, secs());
    }

    for (int slot = 0; slot < numInstances; ++slot)
    {
        const juce::String name = "Inst " + juce::String (slot + 1) + " ";
        addChoice (layout, ParamId::inst (slot, "rmul"), name + "ratio x", multiplierTexts, 1);
        // Detune in whole cents from -50 to +50.
        add (layout, ParamId::inst (slot, "detune"), name + "detune", linear (-50.0f, 50.0f, 1.0f), 0.0f, withUnit ("c", true));
        add (layout, ParamId::inst (slot, "trim"), name + "trim", linear (0.0f, 1.5f), 1.0f, pct());
    }

    const auto twoDecimals = withText ([] (float v) { return fixed (v, 2); });
    // Link depths show two decimals and default to 0.4.
    for (int slot = 0; slot < numLinks; ++slot)
        add (layout, ParamId::link (slot), "Link " + juce::String (slot + 1), linear (0.0f, 1.0f), 0.4f, twoDecimals);

    for (int p = 0; p < numOutputs; ++p)
    {
        addPath (layout, p);
        for (int s = 0; s < numFxPerOutput; ++s)
            addFxSlot (layout, p, s);
    }

    addBool (layout, ParamId::ring ("on"), "Ring mod on", true);
    addChoice (layout, ParamId::ring ("inA"), "Ring mod input 1", outputLetters, 0);
    // By default ring mod takes outputs A and C and sends the result to D.
    addChoice (layout, ParamId::ring ("inB"), "Ring mod input 2", outputLetters, 2);
    addChoice (layout, ParamId::ring ("tapA"), "Ring mod tap 1", { "Before filter", "After filter" }, 0);
    addChoice (layout, ParamId::ring ("tapB"), "Ring mod tap 2", { "Before filter", "After filter" }, 0);
    add (layout, ParamId::ring ("blend"), "Ring mod ring/AM", linear (0.0f, 1.0f), 0.0f, pct());
    add (layout, ParamId::ring ("offset"), "Ring mod offset", linear (-1.0f, 1.0f), 0.0f, signedPct());
    add (layout, ParamId::ring ("dry"), "Ring mod dry", linear (0.0f, 1.0f), 0.0f, pct());
    add (layout, ParamId::ring ("gain"), "Ring mod gain", linear (0.0f, 2.0f), 1.0f, pct());
    addChoice (layout, ParamId::ring ("dest"), "Ring mod destination", outputLetters, 3);
    add (layout, ParamId::ring ("amt"), "Ring mod amount", linear (0.0f, 1.5f), 1.0f, pct());
    add (layout, ParamId::ring ("mix"), "Ring mod mix", linear (0.0f, 1.0f), 0.5f, withText (ringMixText));

    // ParamId::path gives this path the rp prefix because its index is above 3.
    addPath (layout, ringPath);

    addChoice (layout, ParamId::morph ("mode"), "Morph mode", { "XY pad", "Scan" }, 0);
    add (layout, ParamId::morph ("x"), "Morph X", linear (0.0f, 1.0f), 0.2f, pct());
    add (layout, ParamId::morph ("y"), "Morph Y", linear (0.0f, 1.0f), 0.2f, pct());
    // Scan runs from 0 to 3 across the four outputs, A to D.
    add (layout, ParamId::morph ("scan"), "Morph scan", linear (0.0f, 3.0f), 0.0f, withText (scanText));
    addBool (layout, ParamId::morph ("pon"), "Morph path on", true);
    // Default index 1 runs the path as a cycle.
    addChoice (layout, ParamId::morph ("pmode"), "Morph path runs as", { "Envelope", "Cycle" }, 1);
    add (layout, ParamId::morph ("len"), "Morph path length", skewed (0.1f, 30.0f, 2.0f), 4.0f, secs());
    addBool (layout, ParamId::morph ("sync"), "Morph path sync", true);
    add (layout, ParamId::morph ("rate"), "Morph path rate", skewed (0.01f, 20.0f, 0.5f), 0.25f, hz());
    addChoice (layout, ParamId::morph ("div"), "Morph path length (sync)", namesOf (divisions), 7);
    addChoice (layout, ParamId::morph ("feel"), "Morph path feel", namesOf (feels), 0);
    addBool (layout, ParamId::morph ("ks"), "Morph path restart", false);
    addBool (layout, ParamId::morph ("voice"), "Morph path per note", true);
    add (layout, ParamId::morph ("amt"), "Morph path amount", linear (0.0f, 1.0f), 0.85f, pct());
    add (layout, ParamId::morph ("wx"), "Mod wheel to morph X", linear (-1.0f, 1.0f), 0.0f, signedPct());
    add (layout, ParamId::morph ("wy"), "Mod wheel to morph Y", linear (-1.0f, 1.0f), 0.0f, signedPct());
    add (layout, ParamId::morph ("px"), "Pressure to morph X", linear (-1.0f, 1.0f), 0.0f, signedPct());
    add (layout, ParamId::morph ("py"), "Pressure to morph Y", linear (-1.0f, 1.0f), 0.0f, signedPct());

    add (layout, "master", "Master", linear (0.0f, 1.0f), 0.8f, pct());
    // Bend range in whole semitones from 0 to 24, shown without a sign.
    add (layout, "bend", "Pitch bend range", linear (0.0f, 24.0f, 1.0f), 2.0f, withUnit ("st", false));

    return layout;
}
} // namespace OV
