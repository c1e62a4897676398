/*
 * Tests the parameter vocabulary: the id builders, the name and value tables, the delay-time
 * table, seconds formatting, and the full parameter set as the processor creates it. The
 * parameter-set tests share one processor built on first use and look parameters up by id with a
 * linear search. They check host order, unique ids, version hints, display names, defaults, skews,
 * choice texts and value texts. A lookup that misses records a failure and falls back to the first
 * parameter, so the test carries on.
 */
#include <gtest/gtest.h>

#include "model/Params.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <set>

namespace
{
// One parameter set shared by the tests below; building it is read-only.
const juce::Array<juce::AudioProcessorParameter*>& parameterList()
{
    // Function-local statics are built once, on the first call, and then shared by every test that
    // uses these helpers.
    static OrvelProcessor processor;
    static const auto list = processor.getParameters();
    return list;
}

juce::RangedAudioParameter& param (const juce::String& id)
{
    for (auto* p : parameterList())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return *ranged;
    ADD_FAILURE() << "no parameter " << id;
    // Returning the first parameter keeps the reference valid after a failed lookup, so later
    // expectations fail on a mismatch instead of crashing.
    return *dynamic_cast<juce::RangedAudioParameter*> (parameterList().getFirst());
}

juce::String idAt (int index)
{
    // The index is zero-based; the order test converts its one-based positions before calling
    // this.
    return dynamic_cast<juce::RangedAudioParameter*> (parameterList()[index])->getParameterID();
}

juce::String textOf (const juce::String& id, float value)
{
    auto& p = param (id);
    // getText takes a normalised value, so the plain value goes through convertTo0to1 first; 100
    // is the maximum text length.
    return p.getText (p.convertTo0to1 (value), 100);
}
} // namespace

TEST (ParamIdTest, BuildersJoinPrefixNumberAndSuffix)
{
    // Path index 4 or 5 names the ring-mod path rp and -1 gives D; fx with path 4 gives A; op and
    // inst just print the index plus one, even for negatives.
    const std::pair<juce::String, const char*> cases[] = {
        { OV::ParamId::op (0, "wave"), "op1_wave" },     { OV::ParamId::inst (15, "trim"), "in16_trim" },
        { OV::ParamId::link (31), "ln32" },              { OV::ParamId::path (3, "cut"), "D_cut" },
        { OV::ParamId::path (4, "level"), "rp_level" },  { OV::ParamId::path (5, "level"), "rp_level" },
        { OV::ParamId::path (-1, "level"), "D_level" },  { OV::ParamId::path (0, "l2_rate"), "A_l2_rate" },
        { OV::ParamId::fx (1, 0, "type"), "B_fx1_type" }, { OV::ParamId::fx (4, 0, "type"), "A_fx1_type" },
        { OV::ParamId::fx (2, 3, "stime"), "C_fx4_stime" }, { OV::ParamId::ring ("amt"), "rm_amt" },
        { OV::ParamId::morph ("py"), "mo_py" },          { OV::ParamId::op (-1, "a"), "op0_a" },
        { OV::ParamId::inst (-2, "a"), "in-1_a" },
    };
    for (auto& [built, expected] : cases)
        EXPECT_EQ (built, expected);

    EXPECT_STREQ (OV::outName (0), "A");
    EXPECT_STREQ (OV::outName (4), "A");
    EXPECT_STREQ (OV::outName (7), "D");
}

TEST (VocabularyTest, TablesHaveTheirRowsAndDefaultsPointAtTheNamedRows)
{
    // The sizes must match the choice parameters built from these tables, against which the reader
    // clamps its indices, for example 57 waves and 9 effect types.
    EXPECT_EQ (OV::filterNames.size(), 7u);
    EXPECT_STREQ (OV::filterNames[1], "Low-pass");
    EXPECT_EQ (OV::lfoShapeNames.size(), 6u);
    EXPECT_EQ (OV::lfoTargetNames.size(), 4u);
    EXPECT_EQ (OV::divisions.size(), 11u);
    EXPECT_STREQ (OV::divisions[4].name, "1/4");
    EXPECT_STREQ (OV::divisions[7].name, "2 bars");
    EXPECT_FLOAT_EQ (OV::divisions[10].beats, 64.0f);
    EXPECT_EQ (OV::feels[2].beats, 0.6666667f);
    EXPECT_EQ (OV::fxInfo.size(), 9u);
    EXPECT_STREQ (OV::fxInfo[4].params[2], "Ping-pong");
    EXPECT_STREQ (OV::fxInfo[7].params[1], "");
    EXPECT_EQ (OV::ratios.size(), 23u);
    EXPECT_EQ (OV::ratios[3], 1.0f);
    EXPECT_EQ (OV::ratioMultipliers[1], 1.0f);
    EXPECT_EQ (OV::waveNames.size(), 57u);
    EXPECT_STREQ (OV::waveNames[56], "Vowel U");
}

TEST (DelayTimesTest, EighteenRowsSortedByLengthAndBuiltOnce)
{
    const auto& times = OV::delayTimes();
    ASSERT_EQ (times.size(), 18u);
    // The same address on a second call shows that the table is built once and returned by
    // reference.
    EXPECT_EQ (&times, &OV::delayTimes());

    // Plain, triplet (two thirds) and dotted (one and a half) lengths are sorted by beats, so 1/32
    // dotted at 0.1875 comes after 1/16 triplet at about 0.1667, and the first row, 1/32 triplet,
    // is 1/12.
    const char* names[] = { "1/32 triplet", "1/32", "1/16 triplet", "1/32 dotted", "1/16", "1/8 triplet",
                            "1/16 dotted",  "1/8",  "1/4 triplet",  "1/8 dotted",  "1/4",  "1/2 triplet",
                            "1/4 dotted",   "1/2",  "1 bar triplet", "1/2 dotted", "1 bar", "1 bar dotted" };
    for (size_t i = 0; i < times.size(); ++i)
    {
        EXPECT_STREQ (times[i].name, names[i]) << i;
        if (i > 0)
        {
            EXPECT_LT (times[i - 1].beats, times[i].beats) << i;
        }
    }
    EXPECT_FLOAT_EQ (times[0].beats, 1.0f / 12.0f);
    EXPECT_EQ (times[8].beats, 0.6666667f);
    EXPECT_EQ (times[17].beats, 6.0f);
}

TEST (FormatSecondsTest, MillisecondsBelowOneSecondAndTwoDecimalsFrom)
{
    const float belowThreshold = std::nextafter (0.9995f, 0.0f);
    const std::pair<float, const char*> cases[] = {
        { 0.0025f, "2 ms" },         { 0.0035f, "4 ms" },    { 0.5f, "500 ms" },    { 0.25f, "250 ms" },
        { -0.005f, "-5 ms" },         { belowThreshold, "999 ms" }, { 0.9995f, "1.00 s" }, { 1.5f, "1.50 s" },
        { 4.0f, "4.00 s" },           { 30.0f, "30.00 s" },  { 0.0f, "0 ms" },
    };
    for (auto& [seconds, text] : cases)
        EXPECT_EQ (OV::formatSeconds (seconds), text) << seconds;

    // Halves go to the even neighbour only when the product really is a half.
    ASSERT_EQ (0.0025f * 1000.0f, 2.5f);
    // These asserts guard the cases above: if 0.0025f times 1000 were not exactly 2.5 in float,
    // the 2 ms case would test ordinary rounding and not the tie.
    ASSERT_EQ (0.0035f * 1000.0f, 3.5f);

    // Huge and infinite inputs are printed, never converted to an integer.
    EXPECT_TRUE (OV::formatSeconds (-1.0e30f).endsWith (" ms"));
    // -1e30 s is -1e33 ms, far beyond any integer type; the leading digits show that the full
    // magnitude is printed as a number.
    EXPECT_TRUE (OV::formatSeconds (-1.0e30f).startsWith ("-99999999"));
    EXPECT_TRUE (OV::formatSeconds (-std::numeric_limits<float>::infinity()).endsWith (" ms"));
}

TEST (ParameterSetTest, CreationOrderIsTheHostOrder)
{
    const auto& list = parameterList();
    // Positions are one-based and mark block boundaries: eight ops of eight parameters end at 64,
    // sixteen instances of three at 112, 32 links at 144, four output paths of 64 each at 400,
    // then 12 ring-mod, 32 ring-path and 18 morph parameters before master and bend.
    ASSERT_EQ (list.size(), 464);

    const std::pair<int, const char*> positions[] = {
        { 1, "op1_wave" },    { 8, "op1_r" },    { 64, "op8_r" },     { 65, "in1_rmul" },  { 113, "ln1" },
        { 144, "ln32" },      { 145, "A_level" }, { 161, "A_l1_shape" }, { 177, "A_fx1_type" }, { 209, "B_level" },
        { 401, "rm_on" },     { 413, "rp_level" }, { 444, "rp_l2_amt" }, { 445, "mo_mode" },    { 462, "mo_py" },
        { 463, "master" },    { 464, "bend" },
    };
    for (auto& [position, id] : positions)
        EXPECT_EQ (idAt (position - 1), id) << "position " << position;

    std::set<juce::String> ids;
    for (int i = 0; i < list.size(); ++i)
        EXPECT_TRUE (ids.insert (idAt (i)).second) << "duplicate " << idAt (i);

    for (auto* p : list)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (p)->getVersionHint(), 1);
}

TEST (ParameterSetTest, DisplayNamesFollowTheirFamilies)
{
    const std::pair<const char*, const char*> names[] = {
        { "op1_vel", "Op 1 velocity" },       { "in16_rmul", "Inst 16 ratio x" },   { "ln7", "Link 7" },
        { "B_l2_rate", "Out B LFO 2 rate" },  { "A_fx1_p1", "Out A FX 1 1" },       { "D_fx4_p2", "Out D FX 4 2" },
        { "rp_l1_shape", "RM LFO 1 shape" },  { "rp_ft", "RM filter" },             { "rm_blend", "Ring mod ring/AM" },
        { "mo_div", "Morph path length (sync)" }, { "master", "Master" },           { "bend", "Pitch bend range" },
    };
    for (auto& [id, name] : names)
        EXPECT_EQ (param (id).getName (100), name) << id;
}

TEST (ParameterSetTest, DefaultsLieInsideTheirRanges)
{
    for (auto* p : parameterList())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const float def = ranged->convertFrom0to1 (ranged->getDefaultValue());
        const auto& range = ranged->getNormalisableRange();
        EXPECT_GE (def, range.start) << ranged->getParameterID();
        EXPECT_LE (def, range.end) << ranged->getParameterID();
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            // A choice's default index must also name an existing row, not only lie within the
            // normalised range.
            EXPECT_LT (choice->getIndex(), choice->choices.size()) << ranged->getParameterID();
        }
    }

    const std::pair<const char*, float> defaults[] = {
        { "op1_ratio", 3.0f }, { "in1_rmul", 1.0f }, { "ln1", 0.4f },    { "A_ft", 1.0f },    { "A_cut", 3000.0f },
        { "A_l1_ks", 1.0f },   { "A_fx1_stime", 8.0f }, { "rm_inB", 2.0f }, { "rm_dest", 3.0f }, { "mo_pmode", 1.0f },
        { "mo_div", 7.0f },    { "mo_len", 4.0f },   { "mo_amt", 0.85f }, { "bend", 2.0f },    { "op1_a", 0.005f },
    };
    for (auto& [id, value] : defaults)
    {
        auto& p = param (id);
        // The tolerance is relative, 1e-5 of the value, because defaults pass through the 0..1
        // normalisation and back.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), value, value * 1.0e-5f) << id;
    }
}

TEST (ParameterSetTest, SkewedRangesPutTheirCentreInTheMiddle)
{
    // Each skew maps the slider's midpoint to the listed centre, for example A_cut's skew of about
    // 0.259 puts 1000 at half travel.
    const std::tuple<const char*, float, float> skews[] = {
        { "op1_a", 0.19977616f, 0.25f },   { "op1_d", 0.27318224f, 0.8f }, { "A_fx1_time", 0.379621f, 0.25f },
        { "mo_len", 0.25150436f, 2.0f },   { "mo_rate", 0.18690357f, 0.5f }, { "A_cut", 0.25892508f, 1000.0f },
        { "A_l1_rate", 0.22990455f, 1.0f },
    };
    for (auto& [id, skew, centre] : skews)
    {
        auto& p = param (id);
        EXPECT_NEAR (p.getNormalisableRange().skew, skew, 1.0e-6f) << id;
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), centre, centre * 1.0e-4f) << id;
    }
    EXPECT_EQ (param ("op1_level").getNormalisableRange().skew, 1.0f);
    // Detune moves in whole steps of 1, so its texts never show fractions.
    EXPECT_EQ (param ("in1_detune").getNormalisableRange().interval, 1.0f);
}

TEST (ParameterSetTest, ChoiceListsCarryTheirTexts)
{
    auto choices = [] (const char* id) { return dynamic_cast<juce::AudioParameterChoice&> (param (id)).choices; };
    EXPECT_EQ (choices ("op3_wave").size(), 57);
    // The ratio choices list the same 23 numbers as OV::ratios, so the op1_ratio default index 3
    // selects ratio 1.
    EXPECT_EQ (choices ("op1_ratio").joinIntoString (","),
               "0.25,0.5,0.75,1,1.5,2,2.5,3,3.5,4,4.5,5,6,7,8,9,10,11,12,13,14,15,16");
    EXPECT_EQ (choices ("in2_rmul").joinIntoString (","),
               juce::String::fromUTF8 ("\xc3\x97" "0.5,\xc3\x97" "1,\xc3\x97" "2,\xc3\x97" "3,\xc3\x97" "4"));
    EXPECT_EQ (choices ("C_fx2_stime")[8], "1/4 triplet");
    EXPECT_EQ (choices ("C_fx2_type")[6], "Bit crusher");
    EXPECT_EQ (choices ("rm_tapA").joinIntoString (","), "Before filter,After filter");
    EXPECT_EQ (choices ("mo_mode").joinIntoString (","), "XY pad,Scan");
    EXPECT_EQ (choices ("mo_pmode").joinIntoString (","), "Envelope,Cycle");
    EXPECT_EQ (choices ("rp_l2_div")[10], "16 bars");
    EXPECT_EQ (choices ("B_l1_dest")[3], "Pan");
}

TEST (ParameterSetTest, ValueTextsAtTheirBoundaries)
{
    const juce::String arrow = juce::String::fromUTF8 ("\xe2\x86\x92");
    // Cut-off switches to kHz at 1000 itself, so 999.6 still prints 1000 Hz while 1000.05 prints
    // 1.0 kHz; 0.004 still reads FM only and 0.996 Ring only; mo_scan 2.999 stays in the third
    // segment and rounds to 100%, and only 3.0 gives the single last name.
    const std::tuple<const char*, float, juce::String> cases[] = {
        { "op1_level", 0.8f, "80%" },          { "op1_level", 0.005f, "0%" },       { "A_pan", 0.25f, "+25" },
        { "A_pan", -0.5f, "-50" },             { "A_pan", 0.0f, "0" },              { "op1_a", 0.005f, "5 ms" },
        { "op1_d", 4.0f, "4.00 s" },           { "in1_detune", -50.0f, "-50 c" },   { "in1_detune", 0.0f, "0 c" },
        { "in1_detune", 50.0f, "+50 c" },      { "bend", 24.0f, "24 st" },          { "bend", 2.0f, "2 st" },
        { "A_fenv", 12.0f, "+12 st" },         { "A_l1_rate", 0.25f, "0.25 Hz" },   { "A_cut", 440.0f, "440 Hz" },
        { "A_cut", 9.99f * 100.0f, "999 Hz" }, { "A_cut", 999.6f, "1000 Hz" },      { "A_cut", 1000.05f, "1.0 kHz" },
        { "A_cut", 3000.0f, "3.0 kHz" },       { "A_cut", 14000.0f, "14.0 kHz" },   { "A_l1_rate", 9.99f, "9.99 Hz" },
        { "A_l1_rate", 10.0f, "10 Hz" },       { "A_drive", 1.0f, "1.0" },          { "ln1", 0.4f, "0.40" },
        { "rm_mix", 0.0f, "FM only" },         { "rm_mix", 0.004f, "FM only" },     { "rm_mix", 0.25f, "25% ring" },
        { "rm_mix", 0.5f, "Both" },            { "rm_mix", 0.996f, "Ring only" },   { "rm_mix", 1.0f, "Ring only" },
        { "mo_scan", 0.0f, "A" + arrow + "B 0%" }, { "mo_scan", 0.5f, "A" + arrow + "B 50%" },
        { "mo_scan", 1.0f, "B" + arrow + "C 0%" }, { "mo_scan", 2.75f, "C" + arrow + "D 75%" },
        { "mo_scan", 2.999f, "C" + arrow + "D 100%" }, { "mo_scan", 3.0f, "D" },
    };
    for (auto& [id, value, text] : cases)
        EXPECT_EQ (textOf (id, value), text) << id << " at " << value;
}
