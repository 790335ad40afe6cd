// How long a test may wait for a program or a condition. Every limit in the
// tests is a base figure for an optimized build on a quiet machine, scaled
// by the factor of the build (a sanitizer build runs several times slower)
// and of the machine it runs on.
//
// The machine's factor is measured once, at the first call, from how
// crowded the cores this process may use are:
//
//   (load + 3) / cores, kept within 1 and 8
//
// `cores` is the number of cores the process may run on (its affinity, so
// `taskset -c 0,1` counts 2). `load` is the larger of the 1-minute load
// average and the number of threads runnable at that moment (/proc/loadavg;
// a median of a few looks, not counting our own): the average sees a
// crowd that has lasted, the moment sees one that has just begun, which
// the average takes a minute to show. The 3 stands for the test's own
// demand: a running program's busy threads, the X server that draws for it
// and the test that polls them. A quiet machine with 4 cores or more gives
// 1; two cores shared with a busy loop give about 2; load 40 on 8 cores
// gives about 5. It is cheap (a few reads of one /proc file) and errs on
// the long side: load elsewhere on the machine counts as if it were on our
// cores, which only makes a test that fails take longer to say so. The
// limits are for noticing a hang, never for passing a test; a passing test
// waits only as long as its condition takes.
//
// NGRAM_TEST_TIME_FACTOR, when set to a positive number, replaces the
// measured factor (not the build's).
#pragma once

#include <chrono>

namespace test_support {

// The build's factor times the machine's; never below 1.
double time_factor();

template <class Rep, class Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> base) {
  const auto base_ms =
      std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(
          base);
  return std::chrono::milliseconds(
      static_cast<long long>(base_ms.count() * time_factor()));
}

}  // namespace test_support
