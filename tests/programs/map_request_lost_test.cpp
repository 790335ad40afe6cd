// A window manager that ends while it holds the map request of a program's
// window: the window library waits for the window to be shown, and nobody
// will show it. The run must go on all the same and filter its list to the
// end, not hang until a signal ends it.
#include <gtest/gtest.h>

#include <string>

#include "model/ngram_model.h"
#include "output_checks.h"
#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/virtual_display.h"
#include "support/window_manager.h"

namespace {

using test_programs::program;
using test_programs::program_name;
using test_programs::programs;
using test_support::fake_dialog;
using test_support::program_path;
using test_support::read_file;
using test_support::run_options;
using test_support::run_result;
using test_support::run_to_end;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::window_manager;
using test_support::write_file;

const std::string small_list =
    "The_cat_sat_down\nno\nthe_quick_brown_fox\nA_b_c_d\nxxxx_yy\n"
    "one_two\nred_green_blue\n";

class MapRequestLost : public ::testing::TestWithParam<program> {};

TEST_P(MapRequestLost, RunGoesToItsEnd) {
  const program& tested = GetParam();
  virtual_display display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  window_manager manager(window_manager::kind::exits_at_first_map_request,
                         display.name());
  ASSERT_TRUE(manager.ready()) << "the window manager did not start";
  temp_folder folder;
  const std::string path = folder / "list.txt";
  write_file(path, small_list);

  fake_dialog dialog;
  run_options options;
  options.display = display.name();
  options.path_prefix = dialog.folder();
  const run_result result =
      run_to_end({program_path(tested.name), path}, options);
  EXPECT_FALSE(result.timed_out) << "the start-up waits for the window";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.error_output;
  EXPECT_TRUE(dialog.boxes().empty());
  EXPECT_TRUE(output_checks::same_bytes(
      ngram_model::filtered_file(small_list, tested.words),
      read_file(path + tested.suffix)));
}

INSTANTIATE_TEST_SUITE_P(Programs, MapRequestLost,
                         ::testing::ValuesIn(programs), program_name);

}  // namespace
