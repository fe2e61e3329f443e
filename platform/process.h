#pragma once
// Running a system command as a hidden process and waiting until it ends.
#include <string>
#include <string_view>

namespace quillon::platform {

enum class RunOutcome { Ended, NotStarted };

// Starts command_line with no window shown, normal priority, the caller's
// environment, and waits (without a time limit) until the process has ended;
// its exit code is not read. NotStarted at once when it cannot start.
//
// Windows: a program named without a folder (cmd, or cmd.exe) is taken from
// the system folder by its full path, and the child's current folder is the
// system folder, so a cmd.exe or a same-named batch file planted in the
// tool's folder or the current folder never runs in its place. While it
// waits the window keeps painting: paint messages are dispatched, every other
// message stays queued. Host: /bin/sh -c runs the line; a program the shell
// cannot find (exit status 127) counts as NotStarted.
//
// When output_path is given, the process's standard output and standard
// error are appended to that file, which the caller's process opens itself
// (created when missing, shared for reading): a redirection done by the
// child would run with the child's rights and file view, and the command
// interpreter is never virtualised. The child inherits that one handle and
// no other. A file that cannot be opened leaves the child without output,
// as a failed redirection would.
RunOutcome RunHiddenAndWait(std::wstring_view command_line, const std::wstring& output_path = {});

}  // namespace quillon::platform
