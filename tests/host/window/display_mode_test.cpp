/*
 * Tests how next_display_mode steps a display_mode_state through the windowed, stretched and
 * proportional forms, turning smoothing on between them, and how the key callbacks turn Alt+Enter
 * into one such step. A step does not change display_mode: it leaves a request in requested_mode
 * until show_frame carries it out. The tests either apply each request with carry_out or leave it
 * waiting, to see presses chain from it. The key tests share the global window_display_mode and
 * the callbacks' Alt state, which the fixture resets before and after each test and each case.
 */
#include "host/window/display_mode.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/window/window_callbacks.h"

namespace host {
namespace {

// What one press should leave: the waiting request, empty when nothing is left to carry out, and
// the smoothing flag.
struct press_result {
  std::optional<int> request;
  bool smooth;
};

// What show_frame does with a request once the window is ready for it.
void carry_out(display_mode_state* state) {
  // The current mode changes only when a request waits; the reset that follows makes the next
  // press step from the mode just set.
  if (state->requested_mode) state->display_mode = *state->requested_mode;
  state->requested_mode.reset();
}

// Starting windowed, presses alternate between moving to the next form with smoothing off and
// turning smoothing on in that form. The fifth press leaves smooth proportional for the window, so
// one cycle is five presses long.
TEST(NextDisplayMode, FivePressesVisitEveryFormAndReturnToTheWindow) {
  const press_result expected[] = {
      {display_stretched, false},
      {std::nullopt, true},  // same mode, smoothing only
      {display_proportional, false},
      {std::nullopt, true},
      {display_windowed, false},
  };
  display_mode_state state;
  for (int press = 0; press < 5; ++press) {
    SCOPED_TRACE(testing::Message() << "press " << press + 1);
    next_display_mode(&state);
    EXPECT_EQ(state.requested_mode, expected[press].request);
    EXPECT_EQ(state.smooth, expected[press].smooth);
    carry_out(&state);
  }
  EXPECT_EQ(state.display_mode, display_windowed);
}

// With nothing carried out, display_mode stays windowed, and each press steps from the waiting
// request instead. When the step lands back on windowed the request is cleared, not kept, and the
// sixth press starts the cycle again with stretched.
TEST(NextDisplayMode, PressesWhileARequestWaitsStepOnFromTheRequest) {
  const press_result expected[] = {
      {display_stretched, false},
      {display_stretched, true},
      {display_proportional, false},
      {display_proportional, true},
      // Back at the current mode: nothing is left to carry out.
      {std::nullopt, false},
      {display_stretched, false},
  };
  display_mode_state state;
  for (int press = 0; press < 6; ++press) {
    SCOPED_TRACE(testing::Message() << "press " << press + 1);
    next_display_mode(&state);
    EXPECT_EQ(state.requested_mode, expected[press].request);
    EXPECT_EQ(state.smooth, expected[press].smooth);
    EXPECT_EQ(state.display_mode, display_windowed);
  }
}

// One press from smooth proportional is enough to request the window and turn smoothing off.
TEST(NextDisplayMode, LeavingSmoothFullScreenRequestsTheWindow) {
  display_mode_state state;
  state.display_mode = display_proportional;
  state.smooth = true;
  next_display_mode(&state);
  EXPECT_EQ(state.requested_mode, display_windowed);
  EXPECT_FALSE(state.smooth);
}

// The callbacks remember which Alt keys are held between calls, so both are released in reset.
// Otherwise an Alt left held by one case would make Enter in the next case change the mode.
class KeyHandling : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  static void reset() {
    special_key_released(alt_left, 0, 0);
    special_key_released(alt_right, 0, 0);
    window_display_mode = display_mode_state{};
  }

  // The special-key codes given to the callbacks for left and right Alt, and the character code of
  // Enter.
  static constexpr int alt_left = 116;
  static constexpr int alt_right = 117;
  static constexpr unsigned char enter = 13;
};

// Each case starts from reset, and a change shows as a waiting request. Releasing one Alt while
// the other stays held must still let Enter through, so the held state is expected per key rather
// than as one flag.
TEST_F(KeyHandling, OnlyEnterWithAnAltKeyHeldChangesTheMode) {
  struct key_case {
    const char* name;
    void (*keys)();
    bool changes;
  } const cases[] = {
      {"left Alt + Enter",
       [] {
         special_key_pressed(alt_left, 0, 0);
         key_pressed(enter, 0, 0);
       },
       true},
      {"right Alt + Enter",
       [] {
         special_key_pressed(alt_right, 0, 0);
         key_pressed(enter, 0, 0);
       },
       true},
      {"Enter alone", [] { key_pressed(enter, 0, 0); }, false},
      {"Alt released before Enter",
       [] {
         special_key_pressed(alt_left, 0, 0);
         special_key_released(alt_left, 0, 0);
         key_pressed(enter, 0, 0);
       },
       false},
      {"one Alt released, the other still held",
       [] {
         special_key_pressed(alt_left, 0, 0);
         special_key_pressed(alt_right, 0, 0);
         special_key_released(alt_left, 0, 0);
         key_pressed(enter, 0, 0);
       },
       true},
      {"Alt + another key",
       [] {
         special_key_pressed(alt_left, 0, 0);
         key_pressed('a', 0, 0);
         key_pressed(27, 0, 0);
         special_key_pressed(1, 0, 0);  // F1
       },
       false},
      {"Enter released with Alt held",
       [] {
         special_key_pressed(alt_right, 0, 0);
         key_released(enter, 0, 0);
       },
       false},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.keys();
    EXPECT_EQ(window_display_mode.requested_mode.has_value(), c.changes);
  }
}

// The second Enter steps from the waiting stretched request, as in the chained presses above.
// Stretched becomes smooth stretched instead of the same step being requested twice.
TEST_F(KeyHandling, EachAltEnterIsOneStep) {
  special_key_pressed(alt_left, 0, 0);
  key_pressed(enter, 0, 0);
  key_pressed(enter, 0, 0);
  EXPECT_EQ(window_display_mode.requested_mode, display_stretched);
  EXPECT_TRUE(window_display_mode.smooth);
}

}  // namespace
}  // namespace host
