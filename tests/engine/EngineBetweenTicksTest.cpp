#include "engine/EngineTestPatch.h"

#include "plugin/Factory.h"
#include "plugin/PluginProcessor.h"

#include "support/BitHash.h"

#include <cstdint>
#include <iterator>
#include <vector>

using namespace OV;
using namespace OV::Test;

// A host, a program change or the editor may change the patch between any two
// samples, not only on control ticks. Each case plays a chord, changes one
// thing on a sample between two ticks, and plays on through the release; the
// renders must match, bit for bit, those recorded from the engine before its
// control work learnt to skip what looked unused.
namespace
{
// One sample after a tick: the next one is 31 samples away.
constexpr int changeAt = 32 * 250 + 1;
constexpr int blockSizes[] = { 17, 331 };

struct Change
{
    const char* what;
    int program; // the factory program it starts from, -1 for a lone sine on A
    void (*before) (EnginePatch&);
    void (*change) (EnginePatch&, OrvelProcessor&);
    // Recorded per block size.
    std::uint64_t hashes[std::size (blockSizes)];
};

void loadProgram (EnginePatch& p, OrvelProcessor& processor, int program)
{
    processor.selectPatch (program);
    processor.reader.read (p.s);
    p.layout = processor.layout;
    p.compile();
}

// One sine carrier heard alone (the pad at A). The filters below are tuned
// to its note with a k of 1, where both the low-pass and the band-pass pass
// it at unity gain, and it runs through more than a cycle in 31 samples.
constexpr int loneNote = 96;
void loneSine (EnginePatch& p)
{
    place (p.layout, 0, 0, 0);
    p.compile();
    auto& a = p.s.paths[0];
    a.cut = 2093.0f;
    a.res = 0.5f;
    p.s.master = 0.1f;
}

void filterTo (EnginePatch& p, int type) { p.s.paths[0].ft = type; }

const Change changes[] = {
    { "Off to Low-pass", -1, nullptr, [] (EnginePatch& p, OrvelProcessor&) { filterTo (p, filterLowPass); },
      { 0x4884ca1d1b7e54a1ull, 0x4884ca1d1b7e54a1ull } },
    { "Off to Band-pass", -1, nullptr, [] (EnginePatch& p, OrvelProcessor&) { filterTo (p, filterBandPass); },
      { 0x1c77244bf94430f1ull, 0x1c77244bf94430f1ull } },
    { "Vowel to Low-pass", 0, [] (EnginePatch& p) { filterTo (p, filterVowel); },
      [] (EnginePatch& p, OrvelProcessor&) { filterTo (p, filterLowPass); }, { 0xd126bcc4eec7e139ull, 0x959780d94a17e1a4ull } },
    { "Comb to High-pass", 2, [] (EnginePatch& p) { filterTo (p, filterComb); },
      [] (EnginePatch& p, OrvelProcessor&) { filterTo (p, filterHighPass); }, { 0x8baeb729abcaa0edull, 0x53f62d3812abd865ull } },
    { "Off to Notch", 1, [] (EnginePatch& p) { filterTo (p, filterOff); },
      [] (EnginePatch& p, OrvelProcessor&) { filterTo (p, filterNotch); }, { 0xc021dc447e003665ull, 0xc021dc447e003665ull } },
    // Comb and Vowel take their delay and formants at ticks only, as they
    // always have: until the next tick they run on what they were last given.
    { "Low-pass to Comb", 1, [] (EnginePatch& p) { filterTo (p, filterLowPass); },
      [] (EnginePatch& p, OrvelProcessor&) { filterTo (p, filterComb); }, { 0xb8fdc07f4ddea1d1ull, 0xb8fdc07f4ddea1d1ull } },
    { "Low-pass to Vowel", 1, [] (EnginePatch& p) { filterTo (p, filterLowPass); },
      [] (EnginePatch& p, OrvelProcessor&) { filterTo (p, filterVowel); }, { 0x3369ff5fca5bf105ull, 0x3369ff5fca5bf105ull } },
    { "Vowel to Off", 3, nullptr, [] (EnginePatch& p, OrvelProcessor&) { p.s.paths[1].ft = filterOff; },
      { 0xdf513fc1c9a69e59ull, 0x11e3078627f992d3ull } },
    { "cutoff and resonance", 3, nullptr,
      [] (EnginePatch& p, OrvelProcessor&) {
          p.s.paths[0].cut *= 3.0f;
          p.s.paths[1].res = 0.9f;
      },
      { 0xa786c99141275dd0ull, 0xdb72df27e3495f17ull } },
    { "detune", 0, nullptr, [] (EnginePatch& p, OrvelProcessor&) { p.s.insts[0].detune = 30.0f; }, { 0xeba693a2d43070beull, 0x11877a8acb7f4a74ull } },
    { "ring modulator on", 2, [] (EnginePatch& p) { p.s.ring.on = false; },
      [] (EnginePatch& p, OrvelProcessor&) { p.s.ring.on = true; }, { 0x9c81898be1893332ull, 0x1d1a17e001340d3bull } },
    { "wave", 0, nullptr, [] (EnginePatch& p, OrvelProcessor&) { p.s.ops[0].wave = 23; }, { 0x14e683e801bdef1dull, 0x40ee1030cd1fecd5ull } },
    { "ratio", 2, nullptr, [] (EnginePatch& p, OrvelProcessor&) { p.s.ops[1].ratio = 3.0f; }, { 0xa160f8f59b6286e3ull, 0x54f7686a1beef0a2ull } },
    { "effect type", 3, nullptr,
      [] (EnginePatch& p, OrvelProcessor&) {
          p.s.fx[0][0].type = fxReverb;
          p.s.fx[1][0].type = fxDelay;
          p.s.fx[1][1].type = fxNone;
      },
      { 0xc98826d46d7b1fa3ull, 0x11f2e8e6516861f8ull } },
    { "program", 0, nullptr, [] (EnginePatch& p, OrvelProcessor& processor) { loadProgram (p, processor, 3); },
      { 0xc9356571ae22c7f5ull, 0xda5c36a757784fd5ull } },
    { "layout", 2, nullptr,
      [] (EnginePatch& p, OrvelProcessor&) {
          // A new carrier on B modulated by an instance already playing, and
          // one instance gone with its links.
          place (p.layout, 15, 0, 1);
          connect (p.layout, 31, 0, 15);
          for (int i = 1; i < numInstances - 1; ++i)
          {
              if (! p.layout.insts[(size_t) i].used)
                  continue;
              p.layout.insts[(size_t) i].used = false;
              for (auto& link : p.layout.links)
                  if (link.from == i || link.to == i)
                      link.used = false;
              break;
          }
          p.compile();
      },
      { 0xfde8b999e0d98afdull, 0x3b5aa7d65fd82483ull } },
};

Stereo perform (const Change& c, OrvelProcessor& processor, int block)
{
    EnginePatch p;
    p.engine->random.setSeed (5);
    if (c.program >= 0)
        loadProgram (p, processor, c.program);
    else
        loneSine (p);
    if (c.before != nullptr)
        c.before (p);

    std::vector<int> notes { 60, 48, 55, 64 };
    if (c.program < 0)
        notes = { loneNote };
    for (const int note : notes)
        p.noteOn (note, 0.8f);
    Stereo out;
    renderInto (*p.engine, out, changeAt, p.s, *p.routing, block);
    c.change (p, processor);
    renderInto (*p.engine, out, 4000, p.s, *p.routing, block);
    for (const int note : notes)
        p.engine->noteOff (note);
    renderInto (*p.engine, out, 4000, p.s, *p.routing, block);
    return out;
}
} // namespace

// The filter does not drop out: the samples after the switch keep the level
// of those before it (a stale filter of zeros would give silence until the
// next tick). Holds on any platform.
TEST (EngineBetweenTicks, AFilterSwitchedBetweenTicksSoundsAtOnce)
{
    OrvelProcessor processor;
    for (const auto& c : changes)
    {
        if (c.program >= 0)
            continue;
        SCOPED_TRACE (c.what);
        for (const int block : blockSizes)
        {
            SCOPED_TRACE (block);
            const auto out = perform (c, processor, block);
            const double before = rms (out.left, changeAt - 31, 31);
            const double after = rms (out.left, changeAt, 31);
            EXPECT_GT (before, 0.01);
            EXPECT_GT (after, 0.5 * before);
            EXPECT_LT (after, 2.0 * before);
        }
    }
}

struct EngineBetweenTicksRecorded : RecordedBitsTest
{
};

TEST_F (EngineBetweenTicksRecorded, ChangesOffTheTickRenderTheRecordedBits)
{
    OrvelProcessor processor;
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        for (size_t b = 0; b < std::size (blockSizes); ++b)
        {
            SCOPED_TRACE (blockSizes[b]);
            const auto out = perform (c, processor, blockSizes[b]);
            EXPECT_GT (rms (out.left, 0, out.size()), 1.0e-3);
            EXPECT_EQ (hex (hashStereo (out)), hex (c.hashes[b]));
        }
    }
}
