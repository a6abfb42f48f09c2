// The sweeps' stratified subset. A sweep makes every case of every step;
// on the emulated machine (scripts/i386-vm.sh sets SWEEP_SUBSET=1), where
// each case costs some thirty times as much, it makes one case of each
// stratum instead: a stratum is what decides a case's expectations (the
// phase of the patch, the kind of step, the kind of fault), so every kind of
// step and every kind of fault still comes at least once in every phase.
// Every native run makes the whole sweep.
#ifndef TESTS_SUPPORT_SWEEP_SUBSET_H
#define TESTS_SUPPORT_SWEEP_SUBSET_H

#include <set>

// 1 when SWEEP_SUBSET is "1" in the environment.
int SweepSubsetOn();

// The strata of one sweep seen so far. Take(key) answers whether to make a
// case of stratum key: always for the whole sweep, and in the subset only the
// first time that key is taken.
class SweepStrata {
public:
    SweepStrata() : subset(SweepSubsetOn()) {}
    int Take(int key) { return !subset || seen.insert(key).second; }
    int subset;

private:
    std::set<int> seen;
};

// A stratum's key from its parts, each below 64.
inline int StratumKey(int a, int b, int c = 0, int d = 0)
{
    return ((a * 64 + b) * 64 + c) * 64 + d;
}

#endif
