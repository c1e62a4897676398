/*
 * Serialises the operator layout to a juce::ValueTree and back. toTree writes the top-level fields
 * as properties, then one child per used instance, per used link and per path point. fromTree
 * resets to defaults and reads the same shape through the bounded readers intOf and unitOf. It
 * then repairs what a foreign tree could break: links whose ends name unused instances are
 * dropped, and numDefs is raised to cover every used definition. instAt, countDef and outUsed are
 * linear scans over the instance slots.
 */
#include "model/Layout.h"

#include "model/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OV
{
namespace
{
    // These child types and property names are what fromTree looks for; renaming one side stops
    // stored state from reading back.
    const juce::Identifier layoutType { "Layout" };
    const juce::Identifier instType { "Inst" };
    const juce::Identifier linkType { "Link" };
    const juce::Identifier pointType { "Point" };

    juce::Identifier colourId (int k) { return "colour" + juce::String (k); }

    // Trees come from host state and files. A value is bounded before it is
    // narrowed, since converting an out-of-range value to int is undefined;
    // an infinite one is as far out of range as a value can be, and is
    // bounded the same way. A NaN, and text that is not a number, count as
    // missing. Text (all a file holds) is read as a double too: JUCE's int
    // reader wraps a long number round, so 4294967298 would read as 2.
    int intOf (const juce::ValueTree& tree, const juce::Identifier& id, int missing)
    {
        const auto number = numberIn (tree.getProperty (id));
        if (! number.has_value())
            return missing;
        // Example: the text 4294967298 reads as that double, is clamped to the int maximum and
        // only then converted; minus infinity becomes the int minimum.
        constexpr double lo = std::numeric_limits<int>::min();
        constexpr double hi = std::numeric_limits<int>::max();
        return (int) std::clamp (*number, lo, hi);
    }

    float unitOf (const juce::ValueTree& tree, const juce::Identifier& id, float missing)
    {
        const auto number = numberIn (tree.getProperty (id));
        // A number outside 0..1 is pinned to the nearer end, so a path point never leaves the unit
        // square.
        return number.has_value() ? (float) std::clamp (*number, 0.0, 1.0) : missing;
    }

    void readInst (const juce::ValueTree& child, Layout& layout)
    {
        // The slot property chooses the array index. A missing or out-of-range slot skips the
        // child, and a later child with the same slot overwrites the earlier one.
        const int slot = intOf (child, "slot", -1);
        if (slot < 0 || slot >= numInstances)
            return;
        auto& inst = layout.insts[(size_t) slot];
        inst.used = true;
        // Here numDefs is the namespace-wide count, not the Layout member, so the definition index
        // stays below the largest count; fromTree widens the member afterwards.
        inst.def = std::clamp (intOf (child, "def", 0), 0, numDefs - 1);
        inst.col = std::clamp (intOf (child, "col", 0), 0, gridSize - 1);
        inst.row = std::clamp (intOf (child, "row", 0), 0, gridSize - 1);
        // -1 stays allowed because it marks a pure modulator.
        inst.out = std::clamp (intOf (child, "out", -1), -1, numOutputs - 1);
    }

    void readLink (const juce::ValueTree& child, Layout& layout)
    {
        const int slot = intOf (child, "slot", -1);
        if (slot < 0 || slot >= numLinks)
            return;
        auto& link = layout.links[(size_t) slot];
        link.used = true;
        // Ends are only range-checked here. Whether they name used instances is checked once every
        // child is read, because a link may come before its instances.
        link.from = std::clamp (intOf (child, "from", 0), 0, numInstances - 1);
        link.to = std::clamp (intOf (child, "to", 0), 0, numInstances - 1);
    }
} // namespace

int Layout::instAt (int col, int row) const
{
    // Scanning from slot 0 returns the lowest matching slot when several instances share a cell.
    for (int k = 0; k < numInstances; ++k)
    {
        const auto& inst = insts[(size_t) k];
        if (inst.used && inst.col == col && inst.row == row)
            return k;
    }
    return -1;
}

int Layout::countDef (int def) const
{
    return (int) std::count_if (insts.begin(), insts.end(),
                                [def] (const Inst& inst) { return inst.used && inst.def == def; });
}

bool Layout::outUsed (int out) const
{
    return std::any_of (insts.begin(), insts.end(), [out] (const Inst& inst) { return inst.used && inst.out == out; });
}

juce::ValueTree Layout::toTree() const
{
    juce::ValueTree tree (layoutType);
    tree.setProperty ("name", name, nullptr);
    tree.setProperty ("numDefs", numDefs, nullptr);
    tree.setProperty ("loopStart", loopStart, nullptr);
    tree.setProperty ("loopEnd", loopEnd, nullptr);
    for (int k = 0; k < numOutputs; ++k)
        tree.setProperty (colourId (k), juce::String::toHexString (colours[(size_t) k].getARGB()), nullptr);

    for (int k = 0; k < numInstances; ++k)
    {
        const auto& inst = insts[(size_t) k];
        if (! inst.used)
            continue;
        juce::ValueTree child (instType);
        // The slot is written out because unused slots are skipped, so child order alone could not
        // restore positions.
        child.setProperty ("slot", k, nullptr);
        child.setProperty ("def", inst.def, nullptr);
        child.setProperty ("col", inst.col, nullptr);
        child.setProperty ("row", inst.row, nullptr);
        child.setProperty ("out", inst.out, nullptr);
        tree.appendChild (child, nullptr);
    }

    for (int k = 0; k < numLinks; ++k)
    {
        const auto& link = links[(size_t) k];
        if (! link.used)
            continue;
        juce::ValueTree child (linkType);
        child.setProperty ("slot", k, nullptr);
        child.setProperty ("from", link.from, nullptr);
        child.setProperty ("to", link.to, nullptr);
        tree.appendChild (child, nullptr);
    }

    for (const auto& point : path)
    {
        juce::ValueTree child (pointType);
        child.setProperty ("t", (double) point.t, nullptr);
        child.setProperty ("x", (double) point.x, nullptr);
        child.setProperty ("y", (double) point.y, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

void Layout::fromTree (const juce::ValueTree& tree)
{
    *this = Layout();
    // An invalid tree keeps the plain defaults, name Init included; a valid tree without a name
    // gets Untitled.
    if (! tree.isValid())
        return;

    name = tree.hasProperty ("name") ? tree.getProperty ("name").toString() : juce::String ("Untitled");
    numDefs = std::clamp (intOf (tree, "numDefs", 1), 1, OV::numDefs);
    // Loop bounds are only narrowed to int, not checked against the path length; each is -1 when
    // absent.
    loopStart = intOf (tree, "loopStart", -1);
    loopEnd = intOf (tree, "loopEnd", -1);

    // An absent colour keeps its default; a present one is parsed as hex whatever text it holds.
    for (int k = 0; k < numOutputs; ++k)
        if (tree.hasProperty (colourId (k)))
            colours[(size_t) k] = juce::Colour ((juce::uint32) tree.getProperty (colourId (k)).toString().getHexValue32());

    for (const auto& child : tree)
    {
        if (child.hasType (instType))
            readInst (child, *this);
        else if (child.hasType (linkType))
            readLink (child, *this);
        else if (child.hasType (pointType) && path.size() < (size_t) maxPathPoints)
            path.push_back ({ unitOf (child, "t", 0.0f), unitOf (child, "x", 0.5f), unitOf (child, "y", 0.5f) });
    }

    for (auto& link : links)
        if (link.used && ! (insts[(size_t) link.from].used && insts[(size_t) link.to].used))
            link.used = false;

    // Example: numDefs read as 2 with a used instance of def 5 becomes 6. readInst already capped
    // def, so the result never exceeds OV::numDefs.
    for (const auto& inst : insts)
        if (inst.used)
            numDefs = std::max (numDefs, inst.def + 1);
}
} // namespace OV
