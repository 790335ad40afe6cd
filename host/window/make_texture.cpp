/*
 * Uploads a picture as a new OpenGL texture, trying three ways in turn: at the picture's own size,
 * then as a copy padded to powers of two by padded_picture, then through gluBuild2DMipmaps. The
 * texture_record it fills tells drawing the texture's size apart from the picture's, so that only
 * the picture's texels are shown.
 */
#include "host/window/make_texture.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <bit>
#include <cstddef>

#include "host/errors/alert_box.h"

namespace host {
namespace {

// Pixels are 0xAARRGGBB words handed to OpenGL as the bytes B, G, R, A,
// which is their order in memory only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

// Rounds up to a power of two: 640 gives 1024, 400 gives 512, 512 stays 512, and 0 gives 1.
int next_power_of_two(int size) {
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(size)));
}

bool upload(int width, int height, const std::uint32_t* pixels) {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA,
               GL_UNSIGNED_BYTE, pixels);
  // glGetError reports only errors raised since the last check, which is why make_texture empties
  // the queue before the first upload.
  return glGetError() == GL_NO_ERROR;
}

}  // namespace

std::vector<std::uint32_t> padded_picture(int width, int height,
                                          const std::uint32_t* pixels,
                                          int* padded_width,
                                          int* padded_height) {
  const int texture_width = next_power_of_two(width);
  const int texture_height = next_power_of_two(height);
  *padded_width = texture_width;
  *padded_height = texture_height;
  std::vector<std::uint32_t> padded(static_cast<std::size_t>(texture_width) *
                                    static_cast<std::size_t>(texture_height));
  // A width or height of 0 copies nothing and returns an all-zero buffer, at least one texel wide
  // or high.
  if (width <= 0 || height <= 0) return padded;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* const from =
        pixels + static_cast<std::size_t>(y) * width;
    std::uint32_t* const to =
        padded.data() + static_cast<std::size_t>(y) * texture_width;
    std::copy(from, from + width, to);
    // Repeats the edge column: for a width of 640 in 1024, texel 640 of each row copies texel 639.
    if (width < texture_width) to[width] = from[width - 1];
  }
  if (height < texture_height) {
    std::uint32_t* const last_row =
        padded.data() + static_cast<std::size_t>(height - 1) * texture_width;
    // Copies the last picture row, including its repeated column, into the row below: for a height
    // of 400 in 512, row 399 goes into row 400.
    std::copy(last_row, last_row + texture_width, last_row + texture_width);
  }
  return padded;
}

bool make_texture(int width, int height, const std::uint32_t* pixels,
                  texture_record* texture) {
  *texture = texture_record{};
  texture->picture_width = width;
  texture->picture_height = height;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Errors left over from earlier calls would be taken for a refusal.
  while (glGetError() != GL_NO_ERROR) {
  }

  if (upload(width, height, pixels)) {
    texture->width = width;
    texture->height = height;
  } else {
    int padded_width = 0;
    int padded_height = 0;
    const std::vector<std::uint32_t> padded =
        padded_picture(width, height, pixels, &padded_width, &padded_height);
    if (upload(padded_width, padded_height, padded.data())) {
      texture->width = padded_width;
      texture->height = padded_height;
    } else {
      // GLU scales the picture to its own texture sizes. The record then keeps the picture's size
      // as the texture's size, so the texel span drawn covers the whole texture.
      const GLint failure =
          gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_BGRA,
                            GL_UNSIGNED_BYTE, pixels);
      if (failure != 0) {
        glDeleteTextures(1, &name);
        alert_box("gluBuild2DMipmaps failed: %i", failure);
        return false;
      }
      texture->width = width;
      texture->height = height;
      texture->mipmapped = true;
    }
  }
  // Clamping keeps sampling at the outer edges from wrapping round to the opposite side of the
  // texture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  texture->name = name;
  return true;
}

}  // namespace host
