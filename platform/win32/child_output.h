#pragma once
// How the process runner hands a child its standard output and error
// (platform/process.h): the one output handle, inherited alone.
#include <windows.h>

namespace quillon::platform {

struct ChildInheritance {
  DWORD creation_flags = 0;  // added to the creation flags
  BOOL inherit_handles = FALSE;
};

// Makes output the child's standard output and standard error, with list
// (a handle list naming output alone) as the only handles it inherits.
// Without a list (it could not be made) the child inherits nothing, and the
// record then names no handle either: our handle values would name nothing,
// or another object, in the child.
ChildInheritance HandOutputToChild(STARTUPINFOEXW& start, HANDLE output,
                                   LPPROC_THREAD_ATTRIBUTE_LIST list);

}  // namespace quillon::platform
