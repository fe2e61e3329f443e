// The verbs the shell scripts (GUI, end-to-end, guest, demo) use on a
// QuillonReport.exe they started themselves. Each returns the driver's exit
// code: 0 when done, 1 when the program, control or box was not there.
#pragma once

#include <string>

namespace quillon::driver {

// locate <control>: prints the control's screen centre, "x y", for xdotool.
int Locate(const std::wstring& control_name);
// text <control>: prints whether it is shown and its text ("shown Please
// wait.. 42%").
int ControlText(const std::wstring& control_name);
// settle <seconds>: waits until the program's windows have handled what was
// sent to them and are painted, instead of a fixed pause before a
// screenshot or a check.
int Settle(const std::wstring& seconds);
// shown <control> <seconds>: waits until the control is shown, then settles.
int WaitShown(const std::wstring& control_name, const std::wstring& seconds);
// outcome <seconds>: waits for the message box, prints its title, its button
// count and its text (UTF-8; the text last, as it may span lines), then
// closes it with a posted click on OK.
int Outcome(const std::wstring& seconds);
// answer <yes|no|none> <seconds>: waits for a question box, prints its
// title, buttons, whether it shows an icon and its text, then answers it with
// a posted click on Yes or No ("none" leaves it open, for a screenshot).
int Answer(const std::wstring& answer, const std::wstring& seconds);

}  // namespace quillon::driver
