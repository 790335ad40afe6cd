// The filter alone: the real main routine on its real line files, without a
// window, a display or the host's other threads. What a whole program costs
// beyond this is the host's share.
//
//   filter_core N /absolute/path/list.txt
//
// Writes the list's keyed lines to the path plus the suffix of the program
// for N words, as that program does, and exits 0 at the end of the input.
// N is taken off the command line before the command string is formed, so
// the input path is formed exactly as the programs form it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "filter/build_parameters.h"
#include "filter/run_filter.h"
#include "host/files/line_files.h"
#include "host/orderly_end.h"
#include "host/errors/run_time_error.h"
#include "host/start_up.h"
#include "host/errors/statement_check.h"
#include "host/screen/text_screen.h"

namespace {

std::string_view suffix_for(int n) {
  switch (n) {
    case 2:
      return "_filtered-bigrams.txt";
    case 3:
      return "_filtered-trigrams.txt";
    default:
      return "_filtered-tetragrams.txt";
  }
}

// The end of the input: what the orderly end does to the files, then the
// exit, with no thread to wait for.
[[noreturn]] void end_run() {
  std::string failure;
  if (!host::close_all_files(&failure)) {
    std::fprintf(stderr, "filter_core: %s\n", failure.c_str());
    std::_Exit(1);
  }
  std::_Exit(0);
}

// A benchmark has nobody to answer an error box: a file error ends the run
// with a message instead. Reached only while something is pending, so the
// checks of a run without errors cost what they cost in the programs.
void stop_at_error(std::uint32_t statement_number) {
  host::event_pending.store(false, std::memory_order_relaxed);
  if (host::pending_error == 0) return;
  std::fprintf(stderr, "filter_core: error %u at statement %u\n",
               host::pending_error, statement_number);
  std::string ignored;
  // The run fails in any case; a second failure while closing adds nothing.
  host::close_all_files(&ignored);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc >= 2 ? std::atoi(argv[1]) : 0;
  if (argc < 3 || n < 2 || n > 4) {
    std::fprintf(stderr, "usage: %s N(2-4) /absolute/path/list.txt\n",
                 argv[0]);
    return 2;
  }
  // N stands where the program's name stands, so it is not part of the
  // command string.
  host::form_command_string(argc - 1, argv + 1);
  host::install_statement_check(stop_at_error);
  host::install_end_filter_thread(end_run);
  // As the start-up does before the filter starts.
  host::make_text_screen(80, 25, 16);
  const filter::build_parameters parameters = {
      n, suffix_for(n), filter::statement_numbers_for(n)};
  filter::run_filter(parameters);
}
