#pragma once
// Shows a file to the user in the system's file browser.
#include <string>

namespace quillon::platform {

// Opens the file's folder in Explorer with the file selected; false when
// that cannot be done. Host: always false (no Explorer there).
bool ShowFileInFolder(const std::wstring& path);

}  // namespace quillon::platform
