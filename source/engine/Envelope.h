#pragma once

#include <cmath>

namespace OV
{
// Coefficients of one envelope for one rate (the sample rate or the control rate).
struct EnvCoefs
{
    float attackStep = 1.0f;
    float decayCoef = 0.0f;
    float sustain = 1.0f;
    float releaseCoef = 0.0f;
};

enum EnvStage
{
    envIdle = 0,
    envAttack = 1,
    envDecay = 2, // decay runs into the sustain level and stays there
    envRelease = 3
};

struct EnvState
{
    int stage = envIdle;
    float level = 0.0f;
};

// -4.6 makes an exponential segment fall to about 1 % of its span within the given time.
inline EnvCoefs makeEnvCoefs (float attack, float decay, float sustain, float release, float rate) noexcept
{
    EnvCoefs c;
    c.attackStep = 1.0f / std::fmax (attack * rate, 1.0f);
    c.decayCoef = std::exp (-4.6f / std::fmax (decay * rate, 1.0f));
    c.sustain = sustain;
    c.releaseCoef = std::exp (-4.6f / std::fmax (release * rate, 1.0f));
    return c;
}

inline void stepEnv (EnvState& e, const EnvCoefs& c) noexcept
{
    switch (e.stage)
    {
        case envAttack:
            e.level += c.attackStep;
            if (e.level >= 1.0f)
            {
                e.level = 1.0f;
                e.stage = envDecay;
            }
            break;
        case envDecay:
            e.level = c.sustain + (e.level - c.sustain) * c.decayCoef;
            break;
        case envRelease:
            e.level *= c.releaseCoef;
            // Ending below -80 dB keeps the tail out of denormal range and lets the voice end.
            if (e.level < 0.0001f)
            {
                e.level = 0.0f;
                e.stage = envIdle;
            }
            break;
        default:
            break;
    }
}
} // namespace OV
