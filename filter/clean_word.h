// The word check: 1 to 26 ASCII letters with no letter four times in a row,
// case ignored. Thread: filter_thread.
#pragma once

#include <string>
#include <string_view>

namespace filter {

constexpr int max_word_length = 26;

// The word in lower case when it is acceptable, else the empty string. Makes
// the statement checks of the word check with the numbers of the build for
// `words_per_line` words. Never changes the word and raises no error.
std::string clean_word(std::string_view word, int words_per_line);

// The same decision and the same checks without building the result:
// whether clean_word would return a non-empty string.
bool word_is_clean(std::string_view word, int words_per_line);

}  // namespace filter
