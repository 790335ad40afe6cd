#include "host/x_error_kind.h"

// clang-format off
// The protocol's types first, which glxproto.h takes for granted.
#include <X11/Xlibint.h>
#include <GL/glxproto.h>
// clang-format on
#include <X11/extensions/damagewire.h>
#include <X11/extensions/dbe.h>
#include <X11/extensions/randr.h>
#include <X11/extensions/render.h>
#include <X11/extensions/shm.h>
#include <X11/extensions/syncconst.h>
#include <X11/extensions/xfixeswire.h>

namespace host {
namespace {

struct error_of {
  std::string_view extension;
  int number;
};

// The errors that say a resource named by the request does not exist.
// Left out: those about a value or a tag, and a picture format, which is
// the server's for good: only the program itself can name one wrongly.
constexpr error_of missing_resource_errors[] = {
    {"", BadWindow},
    {"", BadPixmap},
    {"", BadCursor},
    {"", BadFont},
    {"", BadDrawable},
    {"", BadColor},
    {"", BadGC},
    {GLX_EXTENSION_NAME, GLXBadContext},
    {GLX_EXTENSION_NAME, GLXBadDrawable},
    {GLX_EXTENSION_NAME, GLXBadPixmap},
    {GLX_EXTENSION_NAME, GLXBadPbuffer},
    {GLX_EXTENSION_NAME, GLXBadWindow},
    {RENDER_NAME, BadPicture},
    {RENDER_NAME, BadGlyphSet},
    {XFIXES_NAME, BadRegion},
    {XFIXES_NAME, BadBarrier},
    {DAMAGE_NAME, BadDamage},
    {SYNC_NAME, XSyncBadCounter},
    {SYNC_NAME, XSyncBadAlarm},
    {SYNC_NAME, XSyncBadFence},
    {RANDR_NAME, BadRROutput},
    {RANDR_NAME, BadRRCrtc},
    {RANDR_NAME, BadRRMode},
    {RANDR_NAME, BadRRProvider},
    {RANDR_NAME, BadRRLease},
    {SHMNAME, BadShmSeg},
    {DBE_PROTOCOL_NAME, XdbeBadBuffer},
};

}  // namespace

x_error_kind kind_of_x_error(const _XExten* extensions, int error_code) {
  if (error_code < FirstExtensionError) return {"", error_code};
  // The server gives each extension one range of error codes from its
  // first on: the error is the extension's whose range starts last at or
  // before the code. An extension that a library speaks to without setting
  // it up through Xlib is not on the list; its errors then fall to the one
  // before it, past the errors that one has, at numbers the table never
  // holds.
  const _XExtension* owner = nullptr;
  for (const _XExtension* e = extensions; e != nullptr; e = e->next) {
    const int first = e->codes.first_error;
    if (first >= FirstExtensionError && first <= error_code &&
        (owner == nullptr || first > owner->codes.first_error))
      owner = e;
  }
  if (owner == nullptr || owner->name == nullptr) return {"?", error_code};
  return {owner->name, error_code - owner->codes.first_error};
}

bool about_a_missing_resource(x_error_kind kind) {
  for (const error_of& e : missing_resource_errors)
    if (e.extension == kind.extension && e.number == kind.number) return true;
  return false;
}

}  // namespace host
