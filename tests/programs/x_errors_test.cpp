// X protocol errors under a run. Those that say a window has gone are
// outlived: a window manager that crashed leaves the root window's
// _NET_SUPPORTING_WM_CHECK naming a check window that went with it, and the
// window library asks about that window when it starts; every later run on
// the display must go to its end all the same. A request of the program's
// own that the server refuses ends the run as a lost display does, every
// accepted line written out, with a message that names the error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "model/ngram_model.h"
#include "model/random_lists.h"
#include "output_checks.h"
#include "programs_under_test.h"
#include "support/program_run.h"
#include "support/time_scale.h"
#include "support/virtual_display.h"
#include "support/window_manager.h"
#include "window_probe.h"

// Xlib's headers define macros with common names; they come last.
#include <X11/Xlibint.h>

namespace {

using test_programs::program;
using test_programs::programs;
using test_support::fake_dialog;
using test_support::file_exists;
using test_support::launcher_path;
using test_support::preloading;
using test_support::program_path;
using test_support::read_file;
using test_support::run_options;
using test_support::run_result;
using test_support::run_to_end;
using test_support::scaled;
using test_support::temp_folder;
using test_support::virtual_display;
using test_support::window_manager;
using test_support::write_file;
using window_test::wait_until;
using window_test::window_probe;

// A client of the test's own: it holds one client slot of the server, with
// its range of resource ids, until it leaves.
class slot_holder {
 public:
  explicit slot_holder(const std::string& display_name)
      : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) return;
    base_ = display_->resource_base;
    mask_ = display_->resource_mask;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                  10, 10, 0, 0, 0);
    XSync(display_, False);
  }
  ~slot_holder() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  slot_holder(const slot_holder&) = delete;
  slot_holder& operator=(const slot_holder&) = delete;

  bool connected() const { return display_ != nullptr; }
  // The client part of every resource id of the slot.
  unsigned long base() const { return base_; }
  unsigned long mask() const { return mask_; }
  // Leaves, and waits until the server has freed the slot: the window went
  // with it.
  bool leave(window_probe& probe) {
    XCloseDisplay(display_);
    display_ = nullptr;
    return wait_until([&] { return !probe.exists(window_); },
                      scaled(std::chrono::seconds(10)));
  }

 private:
  Display* display_;
  unsigned long base_ = 0;
  unsigned long mask_ = 0;
  Window window_ = None;
};

// The server gives a new connection the lowest client slot that is free,
// and with it the slot's range of resource ids; a client that has left
// leaves its slot to the next. The window manager's slot, in whose range
// the check window's name lies, then goes to one of the program's two
// connections: its first one, opened to see whether the display is there,
// or the window library's, which asks about the check window.
struct crash_case {
  const char* name;
  bool to_the_window_library;
};

void PrintTo(const crash_case& c, std::ostream* out) { *out << c.name; }

const crash_case crash_cases[] = {
    {"ItsIdsToTheFirstConnection", false},
    {"ItsIdsToTheWindowLibrary", true},
};

class WindowManagerCrashed : public ::testing::TestWithParam<crash_case> {
 protected:
  temp_folder folder_;
};

TEST_P(WindowManagerCrashed, EveryLaterRunGoesToItsEnd) {
  virtual_display display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  // Here before the window manager, so in a lower slot.
  slot_holder earlier(display.name());
  ASSERT_TRUE(earlier.connected());
  window_probe probe(display.name());
  ASSERT_TRUE(probe.connected());
  window_manager openbox(window_manager::kind::openbox, display.name());
  ASSERT_TRUE(openbox.ready()) << "openbox did not take the display";
  const Window check = probe.window_manager_check();
  ASSERT_NE(check, None);
  const unsigned long its_slot = check & ~earlier.mask();

  openbox.kill_outright();
  ASSERT_TRUE(wait_until([&] { return !probe.exists(check); },
                         scaled(std::chrono::seconds(10))));
  ASSERT_EQ(probe.window_manager_check(), check);

  // Every free slot below the window manager's taken, so that its slot is
  // the lowest free one; then one freed below it, for the window library's
  // connection to come second.
  std::vector<std::unique_ptr<slot_holder>> fillers;
  for (;;) {
    auto filler = std::make_unique<slot_holder>(display.name());
    ASSERT_TRUE(filler->connected());
    if (filler->base() == its_slot) {
      ASSERT_TRUE(filler->leave(probe));
      break;
    }
    ASSERT_LT(filler->base(), its_slot);
    fillers.push_back(std::move(filler));
  }
  if (GetParam().to_the_window_library) {
    ASSERT_TRUE(earlier.leave(probe));
  }

  const std::string list =
      "The_cat\nThe_cat_sat\nThe_cat_sat_down\nab_cd_ef\nx_yyyy\n"
      "sat_on_the_mat\nOne_two\n";
  const std::string path = folder_ / "list.txt";
  write_file(path, list);
  fake_dialog dialog;
  run_options options;
  options.display = display.name();
  options.path_prefix = dialog.folder();
  for (const program& p : programs) {
    SCOPED_TRACE(p.name);
    const run_result result = run_to_end({program_path(p.name), path}, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0) << result.error_output;
    EXPECT_EQ(result.error_output.find("the X display was lost"),
              std::string::npos)
        << result.error_output;
    EXPECT_EQ(result.error_output.find("refused"), std::string::npos)
        << result.error_output;
    ASSERT_TRUE(file_exists(path + p.suffix));
    EXPECT_EQ(read_file(path + p.suffix),
              ngram_model::filtered_file(list, p.words));
    EXPECT_TRUE(dialog.boxes().empty());
    // Its slots free again for the next program, as they were.
    ASSERT_TRUE(
        wait_until([&] { return probe.find_window("Untitled") == None; },
                   scaled(std::chrono::seconds(10))));
  }
}

// The window's connection asks for something the server refuses (a
// preloaded library sends it) while the filter is held in a slow read well
// into its input, with the lines it has accepted so far still in the output
// buffer, none written out yet.
TEST(RefusedRequest, EndsTheRunInOrderAndSaysWhatWasRefused) {
  virtual_display display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  temp_folder folder;
  const program& p = test_programs::bigrams;
  const std::string list = ngram_model::list_maker(7).lines_of_size(24 << 20);
  const std::size_t slow_from = list.find('\n', 1 << 20) + 1;
  const std::string accepted =
      ngram_model::filtered_file(list.substr(0, slow_from), p.words);
  ASSERT_GT(accepted.size(), 0u);
  const std::string path = folder / "list.txt";
  write_file(path, list);
  const std::string output_path = path + p.suffix;

  fake_dialog dialog;
  run_options options;
  options.display = display.name();
  options.path_prefix = dialog.folder();
  const std::string held = folder / "held in a slow read";
  options.environment =
      preloading({"slow-reads.so", "refused-request.so"});
  options.environment.insert(
      options.environment.end(),
      {
          "NGRAM_SLOW_READS_FROM=" + std::to_string(slow_from),
          "NGRAM_SLOW_READS_MARK=" + held,
          "NGRAM_REFUSE_WHEN=" + held,
      });
  const run_result result = run_to_end({program_path(p.name), path}, options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0) << result.error_output;
  EXPECT_EQ(result.exit_status, 1) << result.error_output;
  EXPECT_NE(
      result.error_output.find(
          p.name + ": the X server refused a request of the window (error 2, "
                   "request 18); the output may be incomplete\n"),
      std::string::npos)
      << result.error_output;
  EXPECT_EQ(result.error_output.find("the X display was lost"),
            std::string::npos)
      << result.error_output;
  const std::string output =
      file_exists(output_path) ? read_file(output_path) : "";
  EXPECT_TRUE(output_checks::whole_line_prefix(
      ngram_model::filtered_file(list, p.words), output));
  EXPECT_GE(output.size(), accepted.size());
}

std::string case_name(const ::testing::TestParamInfo<crash_case>& c) {
  return c.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowManagerCrashed,
                         ::testing::ValuesIn(crash_cases), case_name);

}  // namespace
