/*
 * Tests OV::Layout::compile, which turns placed instances and links into an OV::Routing: an
 * evaluation order, per-slot modulator lists with their link numbers, a feedback link, carrier
 * flags per output, and a copy of the morph path. Layouts are built directly with makeLayout, with
 * no clamping, so compile itself has to drop links to absent slots and repair out-of-range
 * definitions and outputs. The helpers cut the fixed-size routing arrays down to their counts so
 * whole lists can be compared.
 */
#include <gtest/gtest.h>

#include "model/Layout.h"

#include <vector>

namespace
{
struct Wire
{
    int slot, from, to;
};

// Places instances (slot, output) and links (link slot, from, to) directly, as
// the editor and the randomiser do, without any of the tree's clamping.
OV::Layout makeLayout (std::initializer_list<std::pair<int, int>> insts, std::initializer_list<Wire> wires = {})
{
    OV::Layout l;
    for (auto [slot, out] : insts)
        l.insts[(size_t) slot] = { true, slot % OV::numDefs, slot % 8, slot / 8, out };
    for (auto w : wires)
        l.links[(size_t) w.slot] = { true, w.from, w.to };
    return l;
}

std::vector<int> orderOf (const OV::Routing& r)
{
    // Only the first orderCount entries count; the rest of the fixed array is never compared.
    return { r.order.begin(), r.order.begin() + r.orderCount };
}

std::vector<int> modsOf (const OV::Routing& r, int slot)
{
    const auto& s = r.slots[(size_t) slot];
    return { s.mods.begin(), s.mods.begin() + s.modCount };
}

std::vector<int> modLinksOf (const OV::Routing& r, int slot)
{
    const auto& s = r.slots[(size_t) slot];
    // modLinks runs parallel to mods: entry i is the link slot that produced mods[i].
    return { s.modLinks.begin(), s.modLinks.begin() + s.modCount };
}

using Order = std::vector<int>;
} // namespace

TEST (RoutingTest, DefaultLayoutCompilesToAnEmptyRouting)
{
    const auto r = OV::Layout().compile();
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->orderCount, 0);
    EXPECT_EQ (r->numPoints, 0);
    EXPECT_EQ (r->loopStart, -1);
    EXPECT_EQ (r->loopEnd, -1);
    for (bool carrier : r->outHasCarrier)
        EXPECT_FALSE (carrier);
    for (auto& slot : r->slots)
    {
        EXPECT_FALSE (slot.used);
        EXPECT_EQ (slot.feedbackLink, -1);
        EXPECT_EQ (slot.modCount, 0);
    }
}

TEST (RoutingTest, EvaluationOrderPutsModulatorsFirstAndBreaksCyclesAtTheLowestSlot)
{
    struct Case
    {
        const char* what;
        OV::Layout layout;
        Order order;
    };
    // With nothing to wait for, instances come out in ascending slot order, so 3 comes before 5; a
    // self link is feedback, not a dependency, so slot 4 follows 2 by number alone.
    const Case cases[] = {
        { "chain 2 -> 1 -> 0", makeLayout ({ { 0, 0 }, { 1, -1 }, { 2, -1 } }, { { 0, 2, 1 }, { 1, 1, 0 } }), { 2, 1, 0 } },
        { "unconnected 5 and 3", makeLayout ({ { 5, 0 }, { 3, 1 } }), { 3, 5 } },
        { "cycle 0 <-> 1", makeLayout ({ { 0, 0 }, { 1, 0 } }, { { 0, 0, 1 }, { 1, 1, 0 } }), { 0, 1 } },
        { "self link only", makeLayout ({ { 4, 0 }, { 2, -1 } }, { { 3, 4, 4 } }), { 2, 4 } },
        // 3 -> 0 and 0 <-> 1: slot 3 is ready first; the cycle then breaks at 0;
        // slot 2, fed by the cycle, waits until 1 is placed.
        { "cycle with a feeder and a follower",
          makeLayout ({ { 0, 0 }, { 1, -1 }, { 2, 1 }, { 3, -1 } }, { { 0, 0, 1 }, { 1, 1, 0 }, { 2, 3, 0 }, { 4, 1, 2 } }),
          { 3, 0, 1, 2 } },
        { "fan in", makeLayout ({ { 0, 0 }, { 7, -1 }, { 12, -1 } }, { { 5, 12, 0 }, { 6, 7, 0 }, { 7, 12, 7 } }),
          { 12, 7, 0 } },
    };
    for (auto& c : cases)
        EXPECT_EQ (orderOf (*c.layout.compile()), c.order) << c.what;

    // Sixteen instances in a reversed chain: every round places exactly one.
    OV::Layout chain;
    for (int k = 0; k < OV::numInstances; ++k)
    {
        // Slot k is fed by k + 1 through link k, so only the highest remaining slot is ready each
        // round, giving 15 down to 0.
        chain.insts[(size_t) k] = { true, 0, k % 8, k / 8, k == 0 ? 0 : -1 };
        if (k > 0)
            chain.links[(size_t) k] = { true, k, k - 1 };
    }
    Order reversed;
    for (int k = OV::numInstances - 1; k >= 0; --k)
        reversed.push_back (k);
    EXPECT_EQ (orderOf (*chain.compile()), reversed);
}

TEST (RoutingTest, LinksBecomeModulatorListsAndFeedback)
{
    const auto layout = makeLayout ({ { 0, 0 }, { 1, -1 }, { 2, -1 } },
                                    { { 2, 2, 0 }, { 4, 0, 0 }, { 5, 1, 0 }, { 9, 0, 0 }, { 11, 2, 0 }, { 20, 1, 2 } });
    const auto r = layout.compile();

    // One entry per link in link-slot order; duplicates between a pair stay separate.
    EXPECT_EQ (modsOf (*r, 0), (Order { 2, 1, 2 }));
    EXPECT_EQ (modLinksOf (*r, 0), (Order { 2, 5, 11 }));
    EXPECT_EQ (r->slots[0].feedbackLink, 9); // the highest-numbered self link wins
    EXPECT_EQ (modsOf (*r, 2), (Order { 1 }));
    EXPECT_EQ (modLinksOf (*r, 2), (Order { 20 }));
    EXPECT_EQ (r->slots[1].modCount, 0);
    EXPECT_EQ (r->slots[1].feedbackLink, -1);
}

TEST (RoutingTest, LinksToOrFromAbsentInstancesAreIgnored)
{
    // Slot 3 holds no instance, so links 0, 1 and 2 all touch it and drop out; of these four, only
    // link 6 reaches the routing.
    auto layout = makeLayout ({ { 0, 0 }, { 1, -1 } }, { { 0, 1, 3 }, { 1, 3, 0 }, { 2, 3, 3 }, { 6, 1, 0 } });
    // Direct edits can leave anything in a link; none of it may reach the routing.
    layout.links[7] = { true, -1, 0 };
    layout.links[8] = { true, 1, 16 };
    // Endpoints of -1, 16 and 1000000 and an unused link are skipped the same way.
    layout.links[10] = { true, 1000000, 1 };
    layout.links[11] = { false, 1, 0 };
    const auto r = layout.compile();

    EXPECT_EQ (modsOf (*r, 0), (Order { 1 }));
    EXPECT_EQ (modLinksOf (*r, 0), (Order { 6 }));
    EXPECT_EQ (r->slots[1].modCount, 0);
    EXPECT_EQ (r->slots[3].modCount, 0);
    EXPECT_EQ (r->slots[3].feedbackLink, -1);
    // With every link to 3 gone, 1 modulates 0 and is placed first.
    EXPECT_EQ (orderOf (*r), (Order { 1, 0 }));
}

TEST (RoutingTest, CarrierFlagsDefinitionsAndOutputsAreKeptInRange)
{
    auto layout = makeLayout ({ { 0, 1 }, { 1, 1 }, { 2, -1 }, { 3, 3 } });
    layout.insts[4] = { true, 9, 1, 1, 7 };   // neither definition nor output exists
    layout.insts[5] = { true, -2, 2, 1, -5 };
    layout.insts[6] = { false, 2, 3, 3, 0 };  // unused: feeds nothing
    // Output 1 gets carriers from slots 0 and 1 and output 3 from slot 3; slots 4 and 5 fall back
    // to definition 0 and output -1, so they add no carrier.
    const auto r = layout.compile();

    EXPECT_FALSE (r->outHasCarrier[0]);
    EXPECT_TRUE (r->outHasCarrier[1]);
    EXPECT_FALSE (r->outHasCarrier[2]);
    EXPECT_TRUE (r->outHasCarrier[3]);
    EXPECT_EQ (r->slots[1].def, 1);
    EXPECT_EQ (r->slots[1].out, 1);
    EXPECT_EQ (r->slots[2].out, -1);
    EXPECT_EQ (r->slots[4].def, 0);
    EXPECT_EQ (r->slots[4].out, -1);
    EXPECT_EQ (r->slots[5].def, 0);
    EXPECT_EQ (r->slots[5].out, -1);
    EXPECT_FALSE (r->slots[6].used);
    // The six used instances are ordered, including the two with repaired fields; the unused slot
    // 6 is left out.
    EXPECT_EQ (r->orderCount, 6);
}

TEST (RoutingTest, PathIsCopiedUpToThirtyTwoPointsWithTheLoop)
{
    OV::Layout layout;
    for (int i = 0; i < 40; ++i)
        layout.path.push_back ({ (float) i / 40.0f, 0.01f * (float) i, 1.0f - 0.01f * (float) i });
    layout.loopStart = 3;
    layout.loopEnd = 35; // copied as it is; the player bounds it by numPoints
    const auto r = layout.compile();

    // Only the first 32 of the 40 points are copied.
    ASSERT_EQ (r->numPoints, 32);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (r->points[(size_t) i].t, layout.path[(size_t) i].t);
        EXPECT_EQ (r->points[(size_t) i].x, layout.path[(size_t) i].x);
        EXPECT_EQ (r->points[(size_t) i].y, layout.path[(size_t) i].y);
    }
    EXPECT_EQ (r->loopStart, 3);
    EXPECT_EQ (r->loopEnd, 35);

    layout.path.resize (2);
    const auto shorter = layout.compile();
    EXPECT_EQ (shorter->numPoints, 2);
    EXPECT_EQ (shorter->points[2].x, 0.5f); // unused entries keep the pad centre
    EXPECT_EQ (shorter->points[2].y, 0.5f);
}

TEST (RoutingTest, CompileLeavesTheLayoutUnchanged)
{
    // Link 1 points at the absent slot 9; compile must leave it out of the routing without
    // clearing it from the layout.
    auto layout = makeLayout ({ { 0, 0 }, { 1, -1 } }, { { 0, 1, 0 } });
    layout.links[1] = { true, 1, 9 };
    // The tree's XML serves as a full snapshot of the layout, compared again after compiling.
    const auto before = layout.toTree().createXml()->toString();
    layout.compile();
    EXPECT_EQ (layout.toTree().createXml()->toString(), before);
    EXPECT_TRUE (layout.links[1].used);
}
