#include "host/x_error_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Xlib's headers define macros with common names; they come last.
#include <X11/Xlibint.h>

namespace {

using host::about_a_missing_resource;
using host::kind_of_x_error;
using host::x_error_kind;

struct missing_case {
  x_error_kind kind;
  bool missing;
};

TEST(AboutAMissingResource, OnlyErrorsThatSayAResourceIsGone) {
  const missing_case cases[] = {
      {{"", BadWindow}, true},
      {{"", BadPixmap}, true},
      {{"", BadCursor}, true},
      {{"", BadFont}, true},
      {{"", BadDrawable}, true},
      {{"", BadColor}, true},
      {{"", BadGC}, true},
      // About a value, or about nothing the request named.
      {{"", BadRequest}, false},
      {{"", BadValue}, false},
      {{"", BadAtom}, false},
      {{"", BadMatch}, false},
      {{"", BadAccess}, false},
      {{"", BadAlloc}, false},
      {{"", BadName}, false},
      {{"", BadLength}, false},
      {{"", BadImplementation}, false},
      // An id the program chose itself for a new resource.
      {{"", BadIDChoice}, false},
      {{"GLX", 0}, true},      // context
      {{"GLX", 2}, true},      // drawable
      {{"GLX", 12}, true},     // GLX window
      {{"GLX", 4}, false},     // context tag
      {{"GLX", 9}, false},     // framebuffer configuration
      {{"GLX", 6}, false},     // render request
      {{"RENDER", 1}, true},   // picture
      {{"RENDER", 0}, false},  // picture format, the server's for good
      {{"RENDER", 2}, false},  // operation
      {{"XFIXES", 0}, true},
      {{"DAMAGE", 0}, true},
      {{"SYNC", 0}, true},
      {{"RANDR", 0}, true},  // an output unplugged
      {{"RANDR", 1}, true},
      {{"MIT-SHM", 0}, true},
      {{"DOUBLE-BUFFER", 0}, true},
      {{"XInputExtension", 0}, false},  // a device number
      {{"XKEYBOARD", 0}, false},        // a keyboard number
      {{"?", 0}, false},
      {{"?", 150}, false},
      // A core error's number under an extension's name is not that error.
      {{"RENDER", BadGC}, false},
  };
  for (const missing_case& c : cases) {
    SCOPED_TRACE(std::string(c.kind.extension) + " " +
                 std::to_string(c.kind.number));
    EXPECT_EQ(about_a_missing_resource(c.kind), c.missing);
  }
}

// The extensions that libraries have set up on a connection, each with the
// range of error codes the server gave it, linked newest first as Xlib
// keeps them: one without errors, one added without a name, and none for
// DAMAGE, which the server numbers 147 and a library may speak to on its
// own, past RENDER's five errors.
class extension_list {
 public:
  extension_list() {
    add("XFIXES", 140);
    add("RENDER", 142);
    add("BIG-REQUESTS", 0);
    add("GLX", 153);
    add(nullptr, 170);
    for (std::size_t i = 1; i < extensions_.size(); ++i)
      extensions_[i].next = &extensions_[i - 1];
  }
  const _XExten* newest() const { return &extensions_.back(); }

 private:
  void add(const char* name, int first_error) {
    _XExtension& e = extensions_.emplace_back();
    e.name = const_cast<char*>(name);
    e.codes.first_error = first_error;
  }

  std::vector<_XExtension> extensions_;
};

struct kind_case {
  int error_code;
  const char* extension;
  int number;
};

TEST(KindOfXError, FindsTheExtensionWhoseRangeHoldsTheCode) {
  const extension_list extensions;
  const kind_case cases[] = {
      {BadWindow, "", BadWindow},
      {BadImplementation, "", BadImplementation},
      {128, "?", 128},  // below every range
      {140, "XFIXES", 0},
      {141, "XFIXES", 1},
      {142, "RENDER", 0},
      {146, "RENDER", 4},
      {147, "RENDER", 5},  // DAMAGE's
      {153, "GLX", 0},
      {165, "GLX", 12},
      {171, "?", 171},  // the unnamed one's
  };
  for (const kind_case& c : cases) {
    SCOPED_TRACE("error code " + std::to_string(c.error_code));
    const x_error_kind kind =
        kind_of_x_error(extensions.newest(), c.error_code);
    EXPECT_EQ(kind.extension, c.extension);
    EXPECT_EQ(kind.number, c.number);
  }
}

// Errors of extensions the list does not know are never taken for errors
// about a missing resource, whatever their numbers.
TEST(KindOfXError, UnknownExtensionErrorsAreNotAboutAMissingResource) {
  const extension_list extensions;
  for (const int code : {128, 147, 171})
    EXPECT_FALSE(
        about_a_missing_resource(kind_of_x_error(extensions.newest(), code)))
        << "error code " << code;
  EXPECT_EQ(kind_of_x_error(nullptr, 150).extension, "?");
}

}  // namespace
