// Placeholder until the text screen lands.
#include "host/text_screen.h"

namespace host {

text_screen& current_text_screen() {
  static text_screen screen;
  return screen;
}
void make_text_screen(std::int32_t, std::int32_t, std::int32_t) {}
void set_screen_shape(std::int32_t, std::int32_t) {}
void set_screen_font(std::int32_t) {}

}  // namespace host
