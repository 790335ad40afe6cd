// Placeholder until the line files land.
#include "host/line_files.h"

namespace host {

void open_file(std::string_view, file_mode, std::int32_t) {}
bool end_of_file(std::int32_t) { return true; }
void read_line(std::int32_t, std::string*) {}
void write_line(std::int32_t, std::string_view) {}
bool close_all_files(std::string*) { return true; }

}  // namespace host
