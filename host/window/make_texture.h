// Turning a picture into an OpenGL texture, with the fall-backs for an
// OpenGL that refuses a texture of the picture's own size.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// An OpenGL texture made from a picture and what drawing it needs to know.
struct texture_record {
  unsigned int name = 0;  // the OpenGL texture name
  // The texture's own size: the picture's, or the powers of two it was
  // padded to.
  int width = 0;
  int height = 0;
  int picture_width = 0;
  int picture_height = 0;
  // Built with gluBuild2DMipmaps; always drawn with linear filtering.
  bool mipmapped = false;
  // The minifying and magnifying filter last set on it; 0 before the first.
  int filter = 0;
};

// Uploads width x height pixels (0xAARRGGBB words, row after row from the
// top) into a new texture, bound to GL_TEXTURE_2D when it returns. Returns
// false, with no texture left behind, after reporting in an "Alert" box when
// even the last fall-back fails. Leaves which texture is bound changed.
// REQUIRES: main_thread with the window's rendering context current.
bool make_texture(int width, int height, const std::uint32_t* pixels,
                  texture_record* texture);

// The picture copied into the top-left of a texture padded to the next
// powers of two, with the first column past it a copy of its last column
// and the first row below it a copy of its last row, so that filtering at
// its right and bottom edges sees only the picture's own colours. The rest
// is never sampled and left 0.
std::vector<std::uint32_t> padded_picture(int width, int height,
                                          const std::uint32_t* pixels,
                                          int* padded_width,
                                          int* padded_height);

}  // namespace host
