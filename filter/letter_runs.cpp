#include "filter/letter_runs.h"

namespace filter {
void build_letter_runs() {}
}  // namespace filter
