// filter-trigrams: keeps the lines of an n-gram list that hold three clean words
// and writes them, keyed by word length, beside the input.
#include "filter/run_filter.h"
#include "host/start_up.h"

namespace {

const filter::build_parameters trigrams = {
    3, "_filtered-trigrams.txt", filter::statement_numbers_for(3)};

}  // namespace

int main(int argc, char** argv) {
  host::run_program(argc, argv, filter::run_filter_thread,
                    const_cast<filter::build_parameters*>(&trigrams));
}

static_assert(filter::statement_numbers_for(3).write == 39 &&
              filter::statement_numbers_for(3).end == 42);
