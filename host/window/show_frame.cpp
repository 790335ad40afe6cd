// The window's drawing: the display and reshape callbacks, which put the
// newest picture of the text screen into the window in its display mode.
//
// Thread: main_thread only. It owns everything in this file: the window's
// reported size, the redraw and resize flags, the textures and the drawing
// state. The only thing shared with main_loop_thread is the frame slots,
// through their state words.

// GLEW has to come before every other OpenGL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "host/errors/alert_box.h"
#include "host/window/display_mode.h"
#include "host/screen/frame_slots.h"
#include "host/window/make_texture.h"
#include "host/window/placement.h"
#include "host/start_up.h"
#include "host/window/window_callbacks.h"

namespace host {
namespace {

struct window_record {
  // As last reported by window_reshaped; the size the window is made with
  // until the first report.
  int width = 640;
  int height = 400;
  int width_before = 640;
  int height_before = 400;
  // Set by window_reshaped: the next show_frame draws even when the picture
  // has not changed.
  bool redraw = false;
  // A size has been asked of the window system and not yet reported. Set
  // at start: the window's first size is still to come.
  bool resize_pending = true;
  // Viewport, matrices and fixed-function switches are set for the size
  // above; cleared when the size changes.
  bool drawing_state_set = false;
  // The newest published order when show_frame last drew.
  std::int64_t drawn_order = 0;
};

window_record window;
bool show_frame_running = false;

// Textures by handle; screen_texture is the handle of the picture on
// screen, 0 when none has been made for it.
std::map<std::uint32_t, texture_record> textures;
std::uint32_t next_texture_handle = 1;
std::uint32_t screen_texture = 0;
// make_texture failed for the picture on screen and has said so; it is not
// tried again until another picture goes on screen, or every drawing would
// bring up the same box again.
bool screen_texture_failed = false;

// One black texel, for the bars beside a proportional picture.
texture_record black_texture;

// The texture bound to GL_TEXTURE_2D, when known.
std::optional<GLuint> bound_texture;

// Triangles collected since the last glDrawArrays: x, y per vertex, and s, t.
std::vector<GLfloat> vertex_batch;
std::vector<GLfloat> texcoord_batch;

frame_slot* slot_on_screen() {
  for (frame_slot& slot : frame_slots) {
    // Only main_thread puts a slot on screen or takes it off.
    if (slot.state.load(std::memory_order_relaxed) == frame_on_screen) {
      return &slot;
    }
  }
  return nullptr;
}

frame_slot* newest_complete_slot(std::int64_t above_order) {
  frame_slot* newest = nullptr;
  std::int64_t newest_order = 0;
  for (frame_slot& slot : frame_slots) {
    // Acquire: build_frame's release of "complete" publishes the slot's
    // order, size and pixels.
    if (slot.state.load(std::memory_order_acquire) != frame_complete) continue;
    const std::int64_t order = slot.frame_order.load(std::memory_order_relaxed);
    if (order > above_order && (newest == nullptr || order > newest_order)) {
      newest = &slot;
      newest_order = order;
    }
  }
  return newest;
}

// Steps 2 and 3 of a drawing: the slot to show, taken on screen when it is
// a new one, with the pictures it replaces handed back to build_frame.
frame_slot* choose_slot(frame_slot* current) {
  // Ours while on screen: build_frame stamps only slots it claims.
  const std::int64_t current_order =
      current ? current->frame_order.load(std::memory_order_relaxed) : 0;
  frame_slot* chosen = nullptr;
  for (;;) {
    chosen = newest_complete_slot(current_order);
    if (chosen == nullptr) return current;
    int expected = frame_complete;
    // Acquire, as above: the pixels are read from here on.
    if (chosen->state.compare_exchange_strong(expected, frame_on_screen,
                                              std::memory_order_acquire)) {
      break;
    }
    // build_frame claimed it again for a newer picture: look once more.
  }
  const std::int64_t chosen_order =
      chosen->frame_order.load(std::memory_order_relaxed);
  for (frame_slot& slot : frame_slots) {
    if (&slot == chosen) continue;
    int state = slot.state.load(std::memory_order_acquire);
    const bool older_picture =
        state == frame_on_screen ||
        (state == frame_complete &&
         slot.frame_order.load(std::memory_order_relaxed) < chosen_order);
    if (!older_picture) continue;
    // Release: our reads of its pixels are over before build_frame writes
    // into it again. A lost exchange means build_frame has claimed it.
    slot.state.compare_exchange_strong(state, frame_free,
                                       std::memory_order_acq_rel);
  }
  return chosen;
}

void set_drawing_state() {
  glViewport(0, 0, window.width, window.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, window.width, 0, window.height, -1, 1);
  // Origin at the window's top-left corner, y growing downwards, one unit a
  // pixel, as the placement counts.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScalef(1, -1, 1);
  glTranslatef(0, static_cast<GLfloat>(-window.height), 0);
  glColor4f(1, 1, 1, 1);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glAlphaFunc(GL_ALWAYS, 0);
  window.drawing_state_set = true;
}

void draw_batch() {
  if (vertex_batch.empty()) return;
  glVertexPointer(2, GL_FLOAT, 0, vertex_batch.data());
  glTexCoordPointer(2, GL_FLOAT, 0, texcoord_batch.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertex_batch.size() / 2));
  vertex_batch.clear();
  texcoord_batch.clear();
}

void bind_texture(texture_record* texture, GLint filter) {
  const bool rebinding = bound_texture != texture->name;
  if (rebinding) {
    draw_batch();
    glBindTexture(GL_TEXTURE_2D, texture->name);
    bound_texture = texture->name;
  }
  // Without framebuffer objects the filters are not trusted to stay with
  // the texture across binds.
  if (texture->filter != filter ||
      (rebinding && !framebuffer_objects_supported)) {
    draw_batch();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    texture->filter = filter;
  }
}

// Two triangles over `rect` showing the texture's first columns x rows
// texels.
void add_quad(const pixel_rect& rect, const texture_record& texture,
              int columns, int rows) {
  const texel_span s = texture_span(0, columns, texture.width);
  const texel_span t = texture_span(0, rows, texture.height);
  const GLfloat left = static_cast<GLfloat>(rect.x);
  const GLfloat top = static_cast<GLfloat>(rect.y);
  const GLfloat right = static_cast<GLfloat>(rect.x + rect.width);
  const GLfloat bottom = static_cast<GLfloat>(rect.y + rect.height);
  vertex_batch.insert(vertex_batch.end(),
                      {left, top, right, top, right, bottom, left, top, right,
                       bottom, left, bottom});
  texcoord_batch.insert(texcoord_batch.end(),
                        {s.from, t.from, s.to, t.from, s.to, t.to, s.from,
                         t.from, s.to, t.to, s.from, t.to});
}

void free_screen_texture() {
  const auto found = textures.find(screen_texture);
  screen_texture = 0;
  if (found == textures.end()) {
    alert_box("free_hardware_img: image does not exist");
    return;
  }
  glDeleteTextures(1, &found->second.name);
  if (bound_texture == found->second.name) bound_texture.reset();
  textures.erase(found);
}

void make_screen_texture(const frame_slot& slot) {
  texture_record texture;
  const bool made =
      make_texture(static_cast<int>(slot.width), static_cast<int>(slot.height),
                   slot.pixels.data(), &texture);
  // make_texture leaves its own texture bound, or none when it failed.
  bound_texture.reset();
  if (!made) {
    screen_texture_failed = true;
    return;
  }
  screen_texture = next_texture_handle++;
  textures.emplace(screen_texture, texture);
}

// The texture record of the picture on screen, or none after saying why in
// an "Alert" box.
texture_record* screen_texture_record() {
  if (screen_texture == 0) {
    if (!screen_texture_failed) {
      alert_box("Invalid software_screen_hardware_frame!!");
    }
    return nullptr;
  }
  const auto found = textures.find(screen_texture);
  if (found == textures.end()) {
    alert_box("Invalid software_screen_hardware_frame!");
    // Forgotten, so that the next drawing makes the texture anew.
    screen_texture = 0;
    return nullptr;
  }
  return &found->second;
}

void draw_bars(const picture_placement& placement) {
  if (placement.bar_count == 0) return;
  if (black_texture.name == 0) {
    const std::uint32_t black = 0xFF000000;
    if (!make_texture(1, 1, &black, &black_texture)) return;
    bound_texture.reset();
  }
  bind_texture(&black_texture, GL_NEAREST);
  for (int i = 0; i < placement.bar_count; ++i) {
    add_quad(placement.bars[i], black_texture, 1, 1);
  }
  draw_batch();
}

// Steps 6 and 7: the size asked of the window system, and a waiting change
// of display mode.
void ask_for_window_form(int picture_width, int picture_height) {
  display_mode_state& mode = window_display_mode;
  if (mode.display_mode == display_windowed && !mode.requested_mode &&
      (picture_width != window.width || picture_height != window.height)) {
    glutReshapeWindow(picture_width, picture_height);
    glutPostRedisplay();
    window.resize_pending = true;
  }
  if (!mode.requested_mode || window.resize_pending) return;
  const int requested = *mode.requested_mode;
  mode.requested_mode.reset();
  if (requested != display_windowed) {
    if (mode.display_mode == display_windowed) glutFullScreen();
    mode.display_mode = requested;
    return;
  }
  if (mode.display_mode != display_windowed) {
    // Leaving full screen: freeglut's glutReshapeWindow leaves it first.
    window.resize_pending = true;
    glutReshapeWindow(picture_width, picture_height);
    glutPostRedisplay();
  }
  mode.display_mode = display_windowed;
}

}  // namespace

void show_frame() {
  // An "Alert" box raised while drawing must not let a nested display
  // callback draw over a half-made frame.
  if (show_frame_running) return;
  show_frame_running = true;
  struct running_guard {
    ~running_guard() { show_frame_running = false; }
  } const guard;

  frame_slot* const current = slot_on_screen();
  frame_slot* const chosen = choose_slot(current);
  if (chosen == nullptr) return;  // no picture yet
  const bool new_picture = chosen != current;

  const std::int64_t published =
      newest_published_order.load(std::memory_order_relaxed);
  if (published == window.drawn_order && !new_picture &&
      !window_display_mode.requested_mode && !window.redraw) {
    return;
  }
  const int picture_width = static_cast<int>(chosen->width);
  const int picture_height = static_cast<int>(chosen->height);
  window.redraw = false;

  ask_for_window_form(picture_width, picture_height);
  const picture_placement placement = place_picture(
      window_display_mode.display_mode, window_display_mode.smooth,
      picture_width, picture_height, window.width, window.height);

  if (framebuffer_objects_supported)
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  if (new_picture) {
    if (screen_texture != 0) free_screen_texture();
    screen_texture_failed = false;
  }
  if (screen_texture == 0 && !screen_texture_failed) {
    make_screen_texture(*chosen);
  }

  if (!window.drawing_state_set) set_drawing_state();
  if (texture_record* const texture = screen_texture_record()) {
    const bool linear = placement.smooth || texture->mipmapped;
    bind_texture(texture, linear ? GL_LINEAR : GL_NEAREST);
    add_quad(placement.picture, *texture, texture->picture_width,
             texture->picture_height);
    draw_batch();
  }
  draw_bars(placement);

  window.drawn_order = published;
  glutSwapBuffers();
}

void window_reshaped(int width, int height) {
  window.width_before = window.width;
  window.height_before = window.height;
  window.width = width;
  window.height = height;
  window.resize_pending = false;
  window.redraw = true;
  window.drawing_state_set = false;
}

}  // namespace host
