#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

// currentProgram is a plain member: a copy made while it points outside the
// bank lands at the nearest end instead of overflowing the index.
TEST (PatchBankBounds, CopyWithTheProgramOutsideTheBank)
{
    struct Case
    {
        int program;
        bool atEnd;
    };
    for (const auto c : { Case { std::numeric_limits<int>::max(), true },
                          Case { 1000, true },
                          Case { -1, false },
                          Case { std::numeric_limits<int>::min(), false } })
    {
        OrvelProcessor p;
        const int before = p.getNumPrograms();
        p.currentProgram = c.program;
        p.addPatchCopy();
        ASSERT_EQ (p.getNumPrograms(), before + 1) << c.program;
        EXPECT_EQ (p.getCurrentProgram(), c.atEnd ? before : 0) << c.program;
    }
}
