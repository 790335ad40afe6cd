#include "filter/letter_runs.h"

#include "host/errors/statement_check.h"

namespace filter {

void build_letter_runs() {
  // The table already stands with its 26 entries; this statement only gives
  // a pending start-up error its first chance to be shown.
  host::check(11);
  for (int i = 0; i < 26; ++i) {
    host::check(12);
    letter_runs[i].assign(run_length, static_cast<char>('a' + i));
    host::check(13);
  }
}

}  // namespace filter
