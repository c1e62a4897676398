// Parameter access by ID and the layout edits that must keep the layout and its
// per-instance and per-definition parameters consistent.
#include "plugin/PluginProcessor.h"
#include "plugin/SettledValue.h"

#include <cmath>

namespace
{
bool isInstanceSlot (int slot) { return slot >= 0 && slot < OV::numInstances; }

// A reused slot must not inherit the tuning of the instance it held before,
// nor an instance keep a tuning made for its old definition.
void resetInstanceTuning (OrvelProcessor& processor, int slot)
{
    processor.setParam (OV::ParamId::inst (slot, "rmul"), 1.0f);
    processor.setParam (OV::ParamId::inst (slot, "detune"), 0.0f);
    processor.setParam (OV::ParamId::inst (slot, "trim"), 1.0f);
}
} // namespace

void OrvelProcessor::setParam (const juce::String& id, float value)
{
    // Set as it will load back, so a saved patch plays the value it was made
    // with, after any number of loads.
    if (auto* p = params.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (std::isfinite (value) ? OV::settledValue (*p, value) : value));
}

float OrvelProcessor::getParam (const juce::String& id) const
{
    if (const auto* value = params.getRawParameterValue (id))
        return value->load();
    return 0.0f;
}

void OrvelProcessor::resetParameters()
{
    for (auto* p : getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
}

void OrvelProcessor::snapDiscreteParameters()
{
    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || ! (p->isDiscrete() || p->isBoolean()))
            continue;
        const float exact = ranged->convertTo0to1 (ranged->convertFrom0to1 (p->getValue()));
        if (p->getValue() != exact)
            p->setValueNotifyingHost (exact);
    }
}

int OrvelProcessor::placeInstance (int def, int col, int row)
{
    // A host may save or load the patch on its own thread meanwhile.
    const juce::ScopedLock lock (patchLock);
    // Callers pass grid cells and definitions, but a bad one would reach the
    // routing and the engine's arrays, so it is refused here.
    if (def < 0 || def >= OV::numDefs || col < 0 || col >= OV::gridSize || row < 0 || row >= OV::gridSize)
        return -1;
    if (layout.instAt (col, row) >= 0)
        return -1;

    for (int slot = 0; slot < OV::numInstances; ++slot)
    {
        auto& inst = layout.insts[(size_t) slot];
        if (inst.used)
            continue;

        inst = { true, def, col, row, -1 };
        resetInstanceTuning (*this, slot);
        return slot;
    }
    return -1;
}

int OrvelProcessor::connect (int from, int to)
{
    const juce::ScopedLock lock (patchLock);
    if (! isInstanceSlot (from) || ! isInstanceSlot (to))
        return -1;

    for (int slot = 0; slot < OV::numLinks; ++slot)
    {
        const auto& link = layout.links[(size_t) slot];
        if (link.used && link.from == from && link.to == to)
            return slot;
    }

    for (int slot = 0; slot < OV::numLinks; ++slot)
    {
        auto& link = layout.links[(size_t) slot];
        if (link.used)
            continue;

        link = { true, from, to };
        // Feedback starts gentler: the same amount on a self link is far harsher.
        setParam (OV::ParamId::link (slot), from == to ? 0.25f : 0.4f);
        return slot;
    }
    return -1;
}

int OrvelProcessor::addDefinition()
{
    const juce::ScopedLock lock (patchLock);
    if (layout.numDefs >= OV::numDefs)
        return -1;

    const int def = juce::jmax (0, layout.numDefs);
    layout.numDefs = def + 1;
    for (const auto* name : OV::opNames)
        if (auto* p = params.getParameter (OV::ParamId::op (def, name)))
            p->setValueNotifyingHost (p->getDefaultValue());
    return def;
}

bool OrvelProcessor::unlinkInstance (int slot)
{
    const juce::ScopedLock lock (patchLock);
    if (! isInstanceSlot (slot))
        return false;
    auto& inst = layout.insts[(size_t) slot];
    if (! inst.used || layout.countDef (inst.def) < 2 || layout.numDefs >= OV::numDefs)
        return false;

    const int def = juce::jmax (0, layout.numDefs);
    layout.numDefs = def + 1;
    for (const auto* name : OV::opNames)
        setParam (OV::ParamId::op (def, name), getParam (OV::ParamId::op (inst.def, name)));
    inst.def = def;
    return true;
}

bool OrvelProcessor::setInstanceDef (int slot, int def)
{
    const juce::ScopedLock lock (patchLock);
    if (! isInstanceSlot (slot))
        return false;
    auto& inst = layout.insts[(size_t) slot];
    if (! inst.used || def == inst.def || def < 0 || def >= layout.numDefs)
        return false;

    inst.def = def;
    resetInstanceTuning (*this, slot);
    return true;
}
