// Timing for the bench programs: a millisecond clock from the performance
// counter, the median of a set of runs, and paired runs.
//
// A ratio to a floor is taken pair by pair: a run of the method and a run of
// its floor, one right after the other, the order swapped from pair to pair
// (A B, B A, A B, ...), and the ratio of the two times kept for each pair.
// A slow moment of a shared machine then lands on both halves of one pair,
// or spoils that one pair's ratio, which the median of the pairs ignores;
// with blocks of runs of one method, then of the other, it would move one
// method's median alone.
#ifndef TESTS_BENCH_BENCH_CLOCK_H
#define TESTS_BENCH_BENCH_CLOCK_H

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

inline double Now()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The times of one series of pairs, in the order they were run.
struct PairedTimes {
    std::vector<double> method;  // ms of each run of the method
    std::vector<double> floor;   // ms of each run of its floor
    std::vector<double> ratios;  // method / floor, pair by pair
};

// pairs pairs of runMethod and runFloor (each int (double *ms), 1 when the
// run worked), the method first in even pairs and second in odd ones. 0 as
// soon as a run fails.
template <typename Method, typename Floor>
int TimePairs(int pairs, Method runMethod, Floor runFloor, PairedTimes *times)
{
    for (int pair = 0; pair < pairs; ++pair) {
        double method = 0, floor = 0;
        int ok = pair % 2 == 0 ? runMethod(&method) && runFloor(&floor) : runFloor(&floor) && runMethod(&method);
        if (!ok || floor <= 0)
            return 0;
        times->method.push_back(method);
        times->floor.push_back(floor);
        times->ratios.push_back(method / floor);
    }
    return 1;
}

// One table row for bench.sh:
//   ratio|<group>|<bytes>|<method>|<floor>|<method's median ms>|<floor's median ms>
//        |<median ratio>|<lowest ratio>|<highest ratio>|<pairs>
inline void PrintRatio(const char *group, unsigned long bytes, const char *method, const char *floor,
                       const PairedTimes &times)
{
    printf("ratio|%s|%lu|%s|%s|%.2f|%.2f|%.4f|%.4f|%.4f|%d\n", group, bytes, method, floor, Median(times.method),
           Median(times.floor), Median(times.ratios), *std::min_element(times.ratios.begin(), times.ratios.end()),
           *std::max_element(times.ratios.begin(), times.ratios.end()), (int)times.ratios.size());
    fflush(stdout);
}

#endif
