// The real main routine of the filter run on the caller's thread, without a
// window, on a file of the caller's: for tests and the fuzz target that
// hold the lines filtered in place against the checked statements.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "filter/build_parameters.h"
#include "filter/run_filter.h"
#include "host/errors/statement_check.h"
#include "host/files/line_files.h"
#include "host/orderly_end.h"
#include "host/start_up.h"

namespace test_support {

struct filter_ended {};
inline void end_by_throwing() { throw filter_ended{}; }
inline void make_no_check(std::uint32_t) {}

// Runs the filter for `n` words on the file at `path` to its end and gives
// the bytes it wrote (to `path` followed by "_filtered-N.txt"). With
// `every_check`, event_pending stays set all along, so that every line
// takes the statements with each of their checks (which do nothing here);
// without it nothing is pending, and the checks that are in place when it
// is called see only what goes wrong.
inline std::string run_filter_in_process(int n, const std::string& path,
                                         bool every_check) {
  const std::string suffix = "_filtered-" + std::to_string(n) + ".txt";
  const char* const argv[] = {"filter", path.c_str()};
  host::form_command_string(2, argv);
  const host::end_filter_thread_function previous_end =
      host::install_end_filter_thread(end_by_throwing);
  host::statement_check_function previous_check = nullptr;
  if (every_check) {
    previous_check = host::install_statement_check(make_no_check);
    host::event_pending.store(true);
  }
  const filter::build_parameters parameters = {
      n, suffix, filter::statement_numbers_for(n)};
  bool ended = false;
  try {
    filter::run_filter(parameters);
  } catch (const filter_ended&) {
    ended = true;
  }
  if (every_check) {
    host::event_pending.store(false);
    host::install_statement_check(previous_check);
  }
  host::install_end_filter_thread(previous_end);
  host::stop_request.store(false);
  std::string ignored;
  host::close_all_files(&ignored);
  if (!ended) return "(the filter returned)";
  std::ifstream output(path + suffix, std::ios::binary);
  std::ostringstream bytes;
  bytes << output.rdbuf();
  return bytes.str();
}

}  // namespace test_support
