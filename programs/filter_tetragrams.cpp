// filter-tetragrams: keeps the lines of an n-gram list that hold four clean words
// and writes them, keyed by word length, beside the input.
#include "filter/run_filter.h"
#include "host/start_up.h"

namespace {

const filter::build_parameters tetragrams = {
    4, "_filtered-tetragrams.txt", filter::statement_numbers_for(4)};

}  // namespace

int main(int argc, char** argv) {
  host::run_program(argc, argv, filter::run_filter_thread,
                    const_cast<filter::build_parameters*>(&tetragrams));
}

static_assert(filter::statement_numbers_for(4).write == 43 &&
              filter::statement_numbers_for(4).end == 46);
