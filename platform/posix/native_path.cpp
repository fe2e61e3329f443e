/*
 * Converts a wide path to UTF-8 and then replaces its backslashes; bytes of multibyte characters
 * are all 0x80 or above, so none is mistaken for one.
 */
#include "platform/posix/native_path.h"

#include "platform/utf8.h"

namespace quillon::platform {

std::string NativePath(std::wstring_view path) {
  std::string native = ToUtf8(path);
  for (char& ch : native) {
    if (ch == '\\') ch = '/';
  }
  return native;
}

}  // namespace quillon::platform
