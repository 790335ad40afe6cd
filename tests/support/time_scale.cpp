#include "support/time_scale.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace test_support {
namespace {

constexpr double own_demand = 3;
constexpr double largest_machine_factor = 8;

struct load_reading {
  double average = 0;  // over the last minute
  int runnable = 0;    // at this moment, the reader included
};

load_reading read_load() {
  load_reading reading;
  std::ifstream in("/proc/loadavg");
  double five_minutes = 0;
  double fifteen_minutes = 0;
  char slash = 0;
  int threads = 0;
  in >> reading.average >> five_minutes >> fifteen_minutes >>
      reading.runnable >> slash >> threads;
  if (!in) return {};
  return reading;
}

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  return std::max(1, CPU_COUNT(&set));
}

// The larger of the lasting and the momentary load; the moment is the
// median of a few looks, since one look may catch a burst.
double current_load() {
  double average = 0;
  std::vector<int> runnable;
  for (int look = 0; look < 5; ++look) {
    if (look > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const load_reading reading = read_load();
    average = std::max(average, reading.average);
    runnable.push_back(std::max(0, reading.runnable - 1));  // not ourselves
  }
  std::nth_element(runnable.begin(), runnable.begin() + 2, runnable.end());
  return std::max(average, static_cast<double>(runnable[2]));
}

double measured_machine_factor(double* load, int* cores) {
  *load = current_load();
  *cores = usable_cores();
  const double factor = (*load + own_demand) / *cores;
  return std::clamp(factor, 1.0, largest_machine_factor);
}

double given_machine_factor() {
  const char* given = std::getenv("NGRAM_TEST_TIME_FACTOR");
  if (given == nullptr) return 0;
  return std::atof(given);
}

}  // namespace

double time_factor() {
  static const double factor = [] {
    const double build = BUILD_TIME_FACTOR;
    double machine = given_machine_factor();
    if (machine > 0) {
      std::fprintf(stderr, "time factor %.2g: build %.2g, machine %.2g given\n",
                   build * machine, build, machine);
    } else {
      double load = 0;
      int cores = 0;
      machine = measured_machine_factor(&load, &cores);
      // Said once, so that a test that ran out of time shows what it had.
      std::fprintf(stderr,
                   "time factor %.2g: build %.2g, machine %.2g (load %.2g on "
                   "%d cores)\n",
                   build * machine, build, machine, load, cores);
    }
    return std::max(1.0, build * machine);
  }();
  return factor;
}

}  // namespace test_support
