// Placeholder until the orderly end lands: the end closes both files and
// exits.
#include "host/orderly_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/line_files.h"

namespace host {
namespace {
end_filter_thread_function active_end_filter_thread = nullptr;
}

end_filter_thread_function install_end_filter_thread(
    end_filter_thread_function replacement) {
  end_filter_thread_function previous = active_end_filter_thread;
  active_end_filter_thread = replacement;
  return previous;
}

void end_filter_thread() {
  if (active_end_filter_thread != nullptr) active_end_filter_thread();
  std::string failure;
  if (!close_all_files(&failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::exit(1);
  }
  std::exit(0);
}

void orderly_end() { std::exit(0); }

}  // namespace host
