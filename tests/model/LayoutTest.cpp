/*
 * Tests that OV::Layout writes itself to a juce::ValueTree and reads it back, both directly and
 * through XML text. It checks the order of properties and children in the written tree, and how
 * reading repairs bad input by skipping, clamping, defaulting or dropping values. The anonymous
 * helpers build trees from property lists, read a tree into a fresh Layout, list property names in
 * order, make a layout with every field off its default, and compare two layouts field by field.
 * The last test covers the instAt, countDef and outUsed queries.
 */
#include <gtest/gtest.h>

#include "model/Layout.h"

#include <limits>

namespace
{
// Properties are set in list order, and ValueTree keeps that insertion order, which the order
// tests read back.
juce::ValueTree child (const char* type, std::initializer_list<std::pair<const char*, juce::var>> props)
{
    juce::ValueTree tree (type);
    for (auto& [name, value] : props)
        tree.setProperty (name, value, nullptr);
    return tree;
}

// The default props give the name "T". Passing {} leaves the Layout without any name property,
// which is how tests reach the "Untitled" fallback.
juce::ValueTree layoutTree (std::initializer_list<juce::ValueTree> children,
                            std::initializer_list<std::pair<const char*, juce::var>> props = { { "name", "T" } })
{
    auto tree = child ("Layout", props);
    for (auto& c : children)
        tree.appendChild (c, nullptr);
    return tree;
}

// Starts from a default-constructed Layout, so any field the tree leaves out keeps its default.
OV::Layout read (const juce::ValueTree& tree)
{
    OV::Layout layout;
    layout.fromTree (tree);
    return layout;
}

juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}

// A layout that sets every field away from its default.
OV::Layout sampleLayout (int points)
{
    OV::Layout l;
    // The ampersand and quotes must survive escaping when the tree travels as XML text.
    l.name = "Glass & \"Ring\"";
    l.numDefs = 4;
    l.loopStart = 2;
    l.loopEnd = 5;
    // colour1 has a zero alpha byte, so its hex text loses the leading zeros and is written as
    // "abcdef".
    l.colours = { juce::Colour (0xff000001u), juce::Colour (0x00abcdefu), juce::Colour (0x12345678u),
                  juce::Colour (0xffffffffu) };
    // Only slots 0, 3 and 15 are used, so toTree writes just three Inst children.
    l.insts[0] = { true, 0, 0, 0, 0 };
    l.insts[3] = { true, 3, 7, 2, -1 };
    l.insts[15] = { true, 1, 4, 7, 3 };
    // Each used link names only used instance slots (0, 3 and 15), so reading keeps all of them.
    l.links[0] = { true, 3, 0 };
    l.links[9] = { true, 15, 15 };
    l.links[31] = { true, 0, 3 };
    for (int i = 0; i < points; ++i)
        l.path.push_back ({ (float) i / 64.0f, 0.1f + 0.02f * (float) i, 0.9f - 0.013f * (float) i });
    return l;
}

void expectSameLayout (const OV::Layout& a, const OV::Layout& b)
{
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.numDefs, b.numDefs);
    EXPECT_EQ (a.loopStart, b.loopStart);
    EXPECT_EQ (a.loopEnd, b.loopEnd);
    for (size_t k = 0; k < a.colours.size(); ++k)
        EXPECT_EQ (a.colours[k].getARGB(), b.colours[k].getARGB()) << "colour " << k;
    for (size_t k = 0; k < a.insts.size(); ++k)
    {
        const auto &x = a.insts[k], &y = b.insts[k];
        EXPECT_EQ (x.used, y.used) << "inst " << k;
        // For a slot that is unused on either side, only the used flag must agree and the other
        // fields are not compared.
        if (x.used && y.used)
        {
            EXPECT_EQ (x.def, y.def) << "inst " << k;
            EXPECT_EQ (x.col, y.col) << "inst " << k;
            EXPECT_EQ (x.row, y.row) << "inst " << k;
            EXPECT_EQ (x.out, y.out) << "inst " << k;
        }
    }
    for (size_t k = 0; k < a.links.size(); ++k)
    {
        const auto &x = a.links[k], &y = b.links[k];
        EXPECT_EQ (x.used, y.used) << "link " << k;
        if (x.used && y.used)
        {
            EXPECT_EQ (x.from, y.from) << "link " << k;
            EXPECT_EQ (x.to, y.to) << "link " << k;
        }
    }
    // ASSERT ends the test on a size mismatch, so the loop below never indexes past the shorter
    // path.
    ASSERT_EQ (a.path.size(), b.path.size());
    for (size_t i = 0; i < a.path.size(); ++i)
    {
        EXPECT_EQ (a.path[i].t, b.path[i].t) << "point " << i;
        EXPECT_EQ (a.path[i].x, b.path[i].x) << "point " << i;
        EXPECT_EQ (a.path[i].y, b.path[i].y) << "point " << i;
    }
}
} // namespace

TEST (LayoutTreeTest, DefaultLayoutWritesItsPropertiesInOrderAndNoChildren)
{
    // The expected XML fixes the defaults: name Init, one definition, both loop points at -1, and
    // four opaque colours.
    const auto tree = OV::Layout().toTree();
    EXPECT_TRUE (tree.hasType ("Layout"));
    EXPECT_EQ (propertyNames (tree).joinIntoString (","),
               "name,numDefs,loopStart,loopEnd,colour0,colour1,colour2,colour3");
    EXPECT_EQ (tree.getNumChildren(), 0);

    auto xml = tree.createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Layout name=\"Init\" numDefs=\"1\" loopStart=\"-1\" loopEnd=\"-1\" colour0=\"ff8b6cff\" "
               "colour1=\"ff19c9b6\" colour2=\"ffff7043\" colour3=\"fff2c230\"/>");
}

TEST (LayoutTreeTest, ChildrenComeInSlotOrderWithTheirPropertiesInOrder)
{
    auto layout = sampleLayout (2);
    // Clearing link 9 checks that unused link slots are not written, which leaves links 0 and 31.
    layout.links[9].used = false;
    const auto tree = layout.toTree();

    juce::StringArray seen;
    // Each child is rendered as Type(properties)=slot; Point children have no slot, so their
    // entries end in a bare "=".
    for (const auto& c : tree)
        seen.add (c.getType().toString() + "(" + propertyNames (c).joinIntoString (",") + ")="
                  + (c.hasProperty ("slot") ? c["slot"].toString() : juce::String()));
    EXPECT_EQ (seen.joinIntoString (" "), "Inst(slot,def,col,row,out)=0 Inst(slot,def,col,row,out)=3 "
                                          "Inst(slot,def,col,row,out)=15 Link(slot,from,to)=0 "
                                          "Link(slot,from,to)=31 Point(t,x,y)= Point(t,x,y)=");

    // Colours are plain hex without leading zeros, so a transparent one is short.
    EXPECT_EQ (tree["colour0"].toString(), "ff000001");
    EXPECT_EQ (tree["colour1"].toString(), "abcdef");
    EXPECT_EQ (tree["colour2"].toString(), "12345678");
    // Points are written as doubles, exactly the float values widened.
    EXPECT_TRUE (tree.getChild (5)["y"].isDouble());
    EXPECT_EQ ((double) tree.getChild (6)["y"], (double) layout.path[1].y);
}

TEST (LayoutTreeTest, RoundTripReproducesEveryField)
{
    const auto original = sampleLayout (7);
    expectSameLayout (read (original.toTree()), original);

    // Host state and files carry the tree as XML text, where every value is a string.
    auto xml = original.toTree().createXml();
    ASSERT_NE (xml, nullptr);
    auto parsed = juce::parseXML (xml->toString());
    ASSERT_NE (parsed, nullptr);
    expectSameLayout (read (juce::ValueTree::fromXml (*parsed)), original);
}

TEST (LayoutTreeTest, RoundTripKeepsThirtyTwoPointsAndDropsDanglingLinks)
{
    // toTree writes all forty points, as the count below shows, even though reading keeps only 32.
    auto original = sampleLayout (40);
    original.links[4] = { true, 6, 0 }; // slot 6 holds no instance
    const auto tree = original.toTree();
    int points = 0;
    for (const auto& c : tree)
        points += c.hasType ("Point") ? 1 : 0;
    EXPECT_EQ (points, 40);

    // After the original is trimmed to 32 points and its dangling link cleared, everything else
    // must match what was read.
    const auto back = read (tree);
    EXPECT_FALSE (back.links[4].used);
    ASSERT_EQ (back.path.size(), 32u);
    original.path.resize (32);
    original.links[4].used = false;
    expectSameLayout (back, original);
}

TEST (LayoutTreeTest, InvalidOrNamelessTreesFallBackToDefaults)
{
    auto layout = sampleLayout (3);
    // An invalid tree resets the whole layout to the defaults, name Init included.
    layout.fromTree (juce::ValueTree());
    expectSameLayout (layout, OV::Layout());
    EXPECT_EQ (layout.name, "Init");

    // A tree with no name property reads as "Untitled", while an explicitly empty name is kept as
    // it is.
    EXPECT_EQ (read (layoutTree ({}, {})).name, "Untitled");
    EXPECT_EQ (read (layoutTree ({}, { { "name", "" } })).name, "");

    // Reading resets first: nothing of the previous layout survives.
    layout = sampleLayout (3);
    layout.fromTree (layoutTree ({}, { { "name", "Fresh" } }));
    auto expected = OV::Layout();
    expected.name = "Fresh";
    expectSameLayout (layout, expected);
}

TEST (LayoutTreeTest, NumDefsIsClampedAndRaisedByPlacedDefinitions)
{
    // numDefs is clamped into 1 to 8, and reads as 1 when the property is missing.
    EXPECT_EQ (read (layoutTree ({}, { { "numDefs", 0 } })).numDefs, 1);
    EXPECT_EQ (read (layoutTree ({}, { { "numDefs", 12 } })).numDefs, 8);
    EXPECT_EQ (read (layoutTree ({}, {})).numDefs, 1);
    // A placed Inst with def 5 raises numDefs from 2 to 6, one past the highest definition in use.
    // With def 1, numDefs 4 already covers it and stays unchanged.
    EXPECT_EQ (read (layoutTree ({ child ("Inst", { { "slot", 2 }, { "def", 5 } }) }, { { "numDefs", 2 } })).numDefs, 6);
    EXPECT_EQ (read (layoutTree ({ child ("Inst", { { "slot", 2 }, { "def", 1 } }) }, { { "numDefs", 4 } })).numDefs, 4);
}

TEST (LayoutTreeTest, InstChildrenAreSkippedOrClamped)
{
    const double huge = 1.0e300;
    const auto l = read (layoutTree ({
        child ("Inst", { { "slot", 16 }, { "def", 1 } }),
        child ("Inst", { { "slot", -1 }, { "def", 1 } }),
        child ("Inst", { { "def", 1 } }),
        child ("Inst", { { "slot", huge }, { "def", 1 } }),
        child ("Inst", { { "slot", 0 }, { "out", -7 }, { "col", 10 }, { "row", -2 }, { "def", 9 } }),
        child ("Inst", { { "slot", 1 }, { "out", 9 } }),
        child ("Inst", { { "slot", 2 } }),
        child ("Inst", { { "slot", "3" }, { "def", "2" }, { "col", 4.9 }, { "out", -huge } }),
        child ("Inst", { { "slot", 4 }, { "def", 3 }, { "out", 1 } }),
        child ("Inst", { { "slot", 4 }, { "def", 4 }, { "out", 2 } }),
        child ("Other", { { "slot", 5 } }),
        // Text numbers past an int clamp as the numbers they are, not wrapped round.
        child ("Inst", { { "slot", "5" }, { "def", "4294967298" }, { "col", "-2147483648" }, { "row", "4294967298" },
                         { "out", "4294967296" } }),
    }));

    // The children with slot 16, -1, no slot or 1e300 are skipped, and so is the Other child
    // because of its type.
    int used = 0;
    for (auto& inst : l.insts)
        used += inst.used ? 1 : 0;
    EXPECT_EQ (used, 6); // slots 0 to 5

    struct Expect
    {
        int slot, def, col, row, out;
    };
    // Traced from the children: def 9 and col 10 clamp to 7, row -2 to 0 and out -7 to -1, so def,
    // col and row lie in 0 to 7 and out in -1 to 3. A missing value reads as 0, or as -1 for out.
    // Text numbers are parsed, and col 4.9 truncates to 4.
    const Expect cases[] = {
        { 0, 7, 7, 0, -1 },
        { 1, 0, 0, 0, 3 },
        { 2, 0, 0, 0, -1 },
        { 3, 2, 4, 0, -1 },
        { 4, 4, 0, 0, 2 }, // the later child with the same slot wins
        { 5, 7, 0, 7, 3 },
    };
    for (auto& e : cases)
    {
        const auto& inst = l.insts[(size_t) e.slot];
        EXPECT_TRUE (inst.used) << e.slot;
        EXPECT_EQ (inst.def, e.def) << e.slot;
        EXPECT_EQ (inst.col, e.col) << e.slot;
        EXPECT_EQ (inst.row, e.row) << e.slot;
        EXPECT_EQ (inst.out, e.out) << e.slot;
    }
}

TEST (LayoutTreeTest, LinkChildrenAreSkippedClampedOrDropped)
{
    // Only slots 0 and 15 hold instances, so those are the only ends a link may keep.
    const auto l = read (layoutTree ({
        child ("Inst", { { "slot", 0 } }),
        child ("Inst", { { "slot", 15 } }),
        child ("Link", { { "slot", 32 }, { "from", 0 }, { "to", 15 } }),
        child ("Link", { { "slot", -1 }, { "from", 0 }, { "to", 15 } }),
        child ("Link", { { "from", 0 }, { "to", 15 } }),
        child ("Link", { { "slot", 0 }, { "from", -4 }, { "to", 40 } }),
        child ("Link", { { "slot", 1 }, { "from", 7 }, { "to", 0 } }),  // slot 7 never placed
        child ("Link", { { "slot", 2 }, { "from", 15 }, { "to", 9 } }), // nor slot 9
        child ("Link", { { "slot", 31 } }),
    }));

    // This link had from -4 and to 40, which clamp into 0 to 15 and land on the two placed slots.
    EXPECT_TRUE (l.links[0].used);
    EXPECT_EQ (l.links[0].from, 0);
    EXPECT_EQ (l.links[0].to, 15);
    EXPECT_FALSE (l.links[1].used);
    EXPECT_FALSE (l.links[2].used);
    EXPECT_TRUE (l.links[31].used); // 0 to 0: feedback of slot 0
    EXPECT_EQ (l.links[31].from, 0);
    EXPECT_EQ (l.links[31].to, 0);
    // The links at slots 32 and -1 and the one with no slot are skipped, and links 1 and 2 dangle,
    // so only links 0 and 31 remain.
    int used = 0;
    for (auto& link : l.links)
        used += link.used ? 1 : 0;
    EXPECT_EQ (used, 2);
}

TEST (LayoutTreeTest, ColoursReadAsHexAndKeepTheirDefaultWhenMissing)
{
    // colour0 shows that a leading # is accepted, colour2 is absent, and colour3 has nine digits.
    const auto l = read (layoutTree ({}, { { "colour0", "#ff102030" }, { "colour1", "ff102030" },
                                           { "colour3", "123456789" } }));
    EXPECT_EQ (l.colours[0].getARGB(), 0xff102030u);
    EXPECT_EQ (l.colours[1].getARGB(), 0xff102030u);
    EXPECT_EQ (l.colours[2].getARGB(), 0xffff7043u);
    EXPECT_EQ (l.colours[3].getARGB(), 0x23456789u); // the last eight digits
}

TEST (LayoutTreeTest, PointsAreLimitedDefaultedAndClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<juce::ValueTree> children {
        child ("Point", { { "t", 0.25 } }),
        child ("Point", { { "t", nan }, { "x", 7.0 }, { "y", -3.0 } }),
        child ("Point", { { "t", 1.0e300 }, { "x", std::numeric_limits<double>::infinity() }, { "y", "0.75" } }),
    };
    // Together with the three points above this makes 33 points, one more than reading keeps.
    for (int i = 3; i < 33; ++i)
        children.push_back (child ("Point", { { "t", i / 100.0 }, { "x", 0.0 }, { "y", 0.0 } }));
    auto tree = layoutTree ({});
    for (auto& c : children)
        tree.appendChild (c, nullptr);

    const auto l = read (tree);
    ASSERT_EQ (l.path.size(), 32u);
    // An infinite number is as far out of range as 1e300, and is held the same.
    const OV::PathPoint expected[] = { { 0.25f, 0.5f, 0.5f }, { 0.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.75f } };
    // Traced: missing x and y read as 0.5. t, x and y clamp into 0 to 1, so x 7 becomes 1, y -3
    // becomes 0 and t 1e300 becomes 1. A NaN t becomes 0, and the text "0.75" is parsed.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (l.path[i].t, expected[i].t) << i;
        EXPECT_EQ (l.path[i].x, expected[i].x) << i;
        EXPECT_EQ (l.path[i].y, expected[i].y) << i;
    }
    EXPECT_FLOAT_EQ (l.path[31].t, 0.31f); // the 33rd child, t 0.32, is ignored
}

TEST (LayoutTreeTest, LoopPointsAreTakenAsTheyAre)
{
    // Loop points are not checked against the path length or against each other.
    const auto l = read (layoutTree ({}, { { "loopStart", 40 }, { "loopEnd", -9 } }));
    EXPECT_EQ (l.loopStart, 40);
    EXPECT_EQ (l.loopEnd, -9);
    const auto missing = read (layoutTree ({}));
    EXPECT_EQ (missing.loopStart, -1);
    EXPECT_EQ (missing.loopEnd, -1);
}

TEST (LayoutQueryTest, InstAtCountDefAndOutUsed)
{
    // Slots 6 and 4 share cell (2, 3), yet instAt reports 4, so when two instances share a cell
    // the lower slot is the one returned.
    const auto l = read (layoutTree ({
        child ("Inst", { { "slot", 6 }, { "col", 2 }, { "row", 3 }, { "def", 1 }, { "out", 2 } }),
        child ("Inst", { { "slot", 4 }, { "col", 2 }, { "row", 3 }, { "def", 1 } }),
        child ("Inst", { { "slot", 9 }, { "col", 3 }, { "row", 2 }, { "def", 0 } }),
    }));
    EXPECT_EQ (l.instAt (2, 3), 4);
    EXPECT_EQ (l.instAt (3, 2), 9);
    EXPECT_EQ (l.instAt (0, 0), -1); // unused slots sit at (0, 0) but do not count
    EXPECT_EQ (l.countDef (1), 2);
    EXPECT_EQ (l.countDef (0), 1);
    EXPECT_EQ (l.countDef (5), 0);
    // Only slot 6 names output 2. Slots 4 and 9 have no out property and read as -1.
    EXPECT_TRUE (l.outUsed (2));
    EXPECT_FALSE (l.outUsed (0));
    EXPECT_TRUE (l.outUsed (-1)); // two pure modulators
}
