#include "filter/run_filter.h"

#include <string>
#include <string_view>

#include "filter/clean_word.h"
#include "filter/letter_runs.h"
#include "filter/line_filter.h"
#include "filter/line_in_place.h"
#include "host/files/line_files.h"
#include "host/orderly_end.h"
#include "host/start_up.h"
#include "host/errors/statement_check.h"
#include "host/screen/text_screen.h"

namespace filter {
namespace {

using host::check;

constexpr std::int32_t input_file = 1;
constexpr std::int32_t output_file = 2;

}  // namespace

void run_filter(const build_parameters& parameters) {
  const int n = parameters.words_per_line;
  const statement_numbers& number = parameters.numbers;

  // All of the routine's state lives for the whole run and is reused from
  // line to line, so nothing is allocated per line once the buffers have
  // grown to the longest line.
  std::string input_path;
  std::string output_path;
  std::string current_line;
  // After the split the current line stands for field 1 alone: a later read
  // that fails leaves it so, and field 1 holds no "_", so such a pass can
  // never write an earlier line again. The line is cut to it just before the
  // next read, once no view into it is in use.
  std::size_t field_1_length = 0;
  line_fields words;
  words.count = n;
  std::string keyed_line;
  keyed_line.reserve(4 * 28);

  build_letter_runs();  // statements 11 to 13

  host::set_screen_shape(340, 90);
  check(16);
  host::set_screen_font(16);
  check(17);

  input_path = host::command_string();
  check(19);
  output_path = input_path;
  output_path += parameters.output_suffix;
  check(20);
  host::open_file(input_path, host::file_mode::input, input_file);
  check(21);
  host::open_file(output_path, host::file_mode::output, output_file);
  check(22);

  host::lines_in_place files(input_file, output_file);
  // Passes that start with nothing pending and whose line lies whole in
  // the input's buffer are done where the line lies (see line_in_place.h),
  // event_pending looked at once a line; every other pass, and a line that
  // does not lie whole in the buffer, takes the statements below with each
  // of their checks. A pass also follows when the end test raised an error
  // (the input is not open): it answers "not at the end", and its check
  // reports the error.
  for (;;) {
    bool took_lines = false;
    const bool pass_follows =
        filter_lines_in_place(parameters, &files, output_file, &took_lines);
    // Those lines were never held here: a later read that fails leaves the
    // current line empty rather than holding an older line's field 1.
    // Neither holds a "_", so such a pass writes nothing either way.
    if (took_lines) field_1_length = 0;
    if (!pass_follows) break;
    check(23);
    current_line.resize(field_1_length);
    host::read_line(input_file, &current_line);
    check(24);

    std::string_view rest = current_line;
    for (int i = 0; i < n - 1; ++i) {
      std::string_view field;
      std::string_view next_rest;
      split_step(rest, &field, &next_rest);
      rest = next_rest;
      check(number.split_first + 2 * static_cast<std::uint32_t>(i));
      words.field[static_cast<std::size_t>(i)] = field;
      if (i == 0) field_1_length = field.size();
      check(number.split_first + 2 * static_cast<std::uint32_t>(i) + 1);
    }
    words.field[static_cast<std::size_t>(n - 1)] = rest;

    for (int i = 0; i < n; ++i)
      check(number.words_first + static_cast<std::uint32_t>(i));

    if (!check_words(words)) continue;
    check(number.word_test);

    for (int i = 0; i < n; ++i)
      check(number.key_first + static_cast<std::uint32_t>(i));

    make_keyed_line(words, &keyed_line);
    check(number.keyed_line);
    host::write_line(output_file, keyed_line);
    check(number.write);
  }

  host::stop_request.store(true, std::memory_order_release);
  host::end_filter_thread();
}

void run_filter_thread(void* parameters) {
  run_filter(*static_cast<const build_parameters*>(parameters));
}

}  // namespace filter
