#include "model/Layout.h"

#include <algorithm>

namespace OV
{
namespace
{
    // The routing is what the audio thread indexes with, and a layout can be
    // edited directly by any caller, so nothing out of range gets through here.
    bool isLiveSlot (const Layout& layout, int slot)
    {
        return slot >= 0 && slot < numInstances && layout.insts[(size_t) slot].used;
    }

    void placeInOrder (Routing& routing)
    {
        std::array<bool, numInstances> placed {};
        for (int round = 0; round < numInstances; ++round)
        {
            int choice = -1;
            int fallback = -1;
            for (int k = 0; k < numInstances && choice < 0; ++k)
            {
                const auto& slot = routing.slots[(size_t) k];
                if (! slot.used || placed[(size_t) k])
                    continue;
                if (fallback < 0)
                    fallback = k;
                bool ready = true;
                for (int m = 0; m < slot.modCount && ready; ++m)
                    ready = placed[(size_t) slot.mods[(size_t) m]];
                if (ready)
                    choice = k;
            }
            // No slot is ready when the rest form or hang off a cycle: break it at
            // the lowest slot, which then hears its later modulators a sample late.
            if (choice < 0)
                choice = fallback;
            if (choice < 0)
                break;
            routing.order[(size_t) routing.orderCount++] = choice;
            placed[(size_t) choice] = true;
        }
    }
} // namespace

std::unique_ptr<Routing> Layout::compile() const
{
    auto routing = std::make_unique<Routing>();

    for (int k = 0; k < numInstances; ++k)
    {
        const auto& inst = insts[(size_t) k];
        auto& slot = routing->slots[(size_t) k];
        slot.used = inst.used;
        slot.def = (inst.def >= 0 && inst.def < OV::numDefs) ? inst.def : 0;
        slot.out = (inst.out >= 0 && inst.out < numOutputs) ? inst.out : -1;
        if (slot.used && slot.out >= 0)
            routing->outHasCarrier[(size_t) slot.out] = true;
    }

    for (int i = 0; i < numLinks; ++i)
    {
        const auto& link = links[(size_t) i];
        if (! link.used || ! isLiveSlot (*this, link.from) || ! isLiveSlot (*this, link.to))
            continue;
        auto& target = routing->slots[(size_t) link.to];
        if (link.from == link.to)
        {
            target.feedbackLink = i;
        }
        else
        {
            target.mods[(size_t) target.modCount] = link.from;
            target.modLinks[(size_t) target.modCount] = i;
            ++target.modCount;
        }
    }

    placeInOrder (*routing);

    routing->numPoints = (int) std::min (path.size(), (size_t) maxPathPoints);
    std::copy_n (path.begin(), routing->numPoints, routing->points.begin());
    routing->loopStart = loopStart;
    routing->loopEnd = loopEnd;
    return routing;
}
} // namespace OV
