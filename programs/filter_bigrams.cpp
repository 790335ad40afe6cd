// filter-bigrams: keeps the lines of an n-gram list that hold two clean words
// and writes them, keyed by word length, beside the input.
#include "filter/run_filter.h"
#include "host/start_up.h"

namespace {

const filter::build_parameters bigrams = {
    2, "_filtered-bigrams.txt", filter::statement_numbers_for(2)};

}  // namespace

int main(int argc, char** argv) {
  host::run_program(argc, argv, filter::run_filter_thread,
                    const_cast<filter::build_parameters*>(&bigrams));
}

static_assert(filter::statement_numbers_for(2).write == 35 &&
              filter::statement_numbers_for(2).end == 38);
