#include "ui/MorphPath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace MorphPath = OV::UI::MorphPath;

TEST (MorphPath, SpacingLeavesRoomForTheWrapOnlyInACycle)
{
    struct Case { size_t n; bool cycle; std::vector<float> t; };
    const Case cases[] {
        { 3, true, { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f } },
        { 3, false, { 0.0f, 0.5f, 1.0f } },
        { 1, false, { 0.0f } },
        { 1, true, { 0.0f } },
        { 4, true, { 0.0f, 0.25f, 0.5f, 0.75f } },
    };
    for (const auto& c : cases)
    {
        std::vector<OV::PathPoint> path (c.n, OV::PathPoint { 0.7f, 0.1f, 0.9f });
        for (size_t i = 0; i < c.n; ++i)
            path[i].x = (float) i; // order and positions stay
        MorphPath::space (path, c.cycle);
        for (size_t i = 0; i < c.n; ++i)
        {
            EXPECT_FLOAT_EQ (path[i].t, c.t[i]) << c.n << " points, cycle " << c.cycle << ", point " << i;
            EXPECT_EQ (path[i].x, (float) i);
            EXPECT_EQ (path[i].y, 0.9f);
        }
    }
}

// A flat stroke with 40 one-sample bumps of 0.025: every bump is beyond the first
// tolerance of 0.02, and all of them lie within the next one, 0.032.
TEST (MorphPath, SimplifyLoosensItsToleranceUntilThePathFits)
{
    std::vector<juce::Point<float>> stroke;
    for (int i = 0; i <= 200; ++i)
        stroke.push_back ({ (float) i / 200.0f, (i % 5 == 2 && i < 200) ? 0.525f : 0.5f });

    const auto tight = MorphPath::simplify (stroke, 1000);
    EXPECT_GT (tight.size(), 32u); // the first pass keeps too much
    const auto fitted = MorphPath::simplify (stroke, 32);
    EXPECT_EQ (fitted, (std::vector<int> { 0, 200 }));

    // With room to spare the first pass stands, ends included and in order.
    std::vector<juce::Point<float>> few (stroke.begin(), stroke.begin() + 21);
    const auto kept = MorphPath::simplify (few, 32);
    EXPECT_GT (kept.size(), 4u);
    EXPECT_EQ (kept, MorphPath::simplify (few, 1000));
    EXPECT_EQ (kept.front(), 0);
    EXPECT_EQ (kept.back(), 20);
    EXPECT_TRUE (std::is_sorted (kept.begin(), kept.end()));
}

TEST (MorphPath, SimplifyDropsPointsOnAStraightLineAndPicksTheEarlierOfEqualOutliers)
{
    std::vector<juce::Point<float>> line;
    for (int i = 0; i <= 50; ++i)
        line.push_back ({ 0.1f + 0.8f * (float) i / 50.0f, 0.2f + 0.6f * (float) i / 50.0f });
    EXPECT_EQ (MorphPath::simplify (line, 32), (std::vector<int> { 0, 50 }));

    // Two samples equally far off the chord, at 0.021 (the only split at 0.02):
    // the earlier is kept, and the later then lies on the chord from it to the end.
    const std::vector<juce::Point<float>> twins { { 0.0f, 0.5f }, { 0.4f, 0.521f }, { 0.6f, 0.521f }, { 1.0f, 0.5f } };
    EXPECT_EQ (MorphPath::simplify (twins, 32), (std::vector<int> { 0, 1, 3 }));
}

TEST (MorphPath, ShapesHaveTheirPointsAtTimeZero)
{
    EXPECT_EQ (MorphPath::shapeNames, juce::StringArray ({ "Square", "Circle", "Figure 8", "Zigzag", "A to D" }));
    const size_t sizes[] { 0, 4, 12, 16, 5, 2, 0 };
    for (int id = 0; id <= 6; ++id)
    {
        const auto points = MorphPath::shape (id);
        EXPECT_EQ (points.size(), sizes[id]) << id;
        for (const auto& p : points)
        {
            EXPECT_EQ (p.t, 0.0f);
            EXPECT_TRUE (p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f);
        }
    }
    // The circle starts up and left of the centre, towards A, and turns towards B.
    const auto circle = MorphPath::shape (2);
    EXPECT_NEAR (circle[0].x, 0.5f + 0.42f * std::cos (-2.356f), 1.0e-5f);
    EXPECT_NEAR (circle[0].y, 0.5f + 0.42f * std::sin (-2.356f), 1.0e-5f);
    EXPECT_GT (circle[1].x, circle[0].x);
    const auto eight = MorphPath::shape (3);
    EXPECT_NEAR (eight[4].x, 0.92f, 1.0e-5f); // a = pi / 2
    EXPECT_NEAR (eight[4].y, 0.5f, 1.0e-5f);
    const auto line = MorphPath::shape (5);
    EXPECT_EQ (line[1].x, 0.95f);
    EXPECT_EQ (line[1].y, 0.95f);
}
} // namespace
