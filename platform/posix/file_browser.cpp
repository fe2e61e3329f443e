/*
 * Ignores the path and reports failure without opening anything.
 */
#include "platform/file_browser.h"

namespace quillon::platform {

bool ShowFileInFolder(const std::wstring&) { return false; }

}  // namespace quillon::platform
