/*
 * Small helpers for Windows paths that work on the text alone, except AppFolder, which asks the
 * platform.
 */
#include "util/paths.h"

#include "platform/files.h"

namespace quillon {

std::wstring AddBackslash(std::wstring_view folder) {
  std::wstring result(folder);
  if (result.empty() || result.back() != L'\\') result += L'\\';
  return result;
}

std::wstring FileNameFromPath(std::wstring_view path) {
  const auto last = path.rfind(L'\\');
  return std::wstring(last == std::wstring_view::npos ? path : path.substr(last + 1));
}

const std::wstring& AppFolder() {
  // Computed on the first call and kept, so the returned reference stays valid.
  static const std::wstring folder = AddBackslash(platform::ExecutableFolder());
  return folder;
}

}  // namespace quillon
