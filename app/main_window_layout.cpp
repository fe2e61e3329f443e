/*
 * Holds the main window's controls as one constant table and answers questions about it: which
 * controls a layout shows, where the focus starts and where a control lies in pixels. Visibility
 * and position both follow from a control's container, looked up through SpecOf. Nothing here
 * changes at run time, so the one movable frame gets its top as an argument.
 */
#include "app/main_window_layout.h"

#include <cstdint>

namespace quillon {
namespace {

using enum Control;
using enum ControlKind;

// SpecOf indexes this table by the enumerator's value, so the rows must stay in the order of
// Control; a swapped pair would trade texts and places.
const std::array<ControlSpec, kControlCount> kControls = {{
    {frPassword,
     L"frPassword",
     Frame,
     std::nullopt,
     L"Enter Support Diagnostics Password",
     {120, 120, 4575, 3855}},
    // As wide as the code box under it: at 96 DPI its text needs 234 px of
    // Tahoma, one more than the 3495 twips it was first given.
    {lblPassword,
     L"lblPassword",
     Label,
     frPassword,
     L"Enter the password provided by Tech Support",
     {240, 1320, 4095, 255}},
    {txtPassword, L"txtPassword", PasswordBox, frPassword, L"", {240, 1680, 4095, 375}},
    {cmdOK, L"cmdOK", Button, frPassword, L"&OK", {3360, 2400, 975, 375}},
    {cmdCancel, L"cmdCancel", Button, frPassword, L"&Cancel", {2040, 2400, 1095, 375}},
    {frTicketID, L"frTicketID", Frame, std::nullopt, L"Ticket ID", {120, 120, 4575, 1515}},
    {lblInfo,
     L"lblInfo",
     Label,
     frTicketID,
     L"If you have a Ticket ID number, please enter it below. This will help support "
     L"technicians expedite your case. ",
     {120, 360, 4335, 495}},
    {txtTicketNumber, L"txtTicketNumber", TextBox, frTicketID, L"", {120, 960, 2295, 375}},
    {lblexample, L"lblexample", Label, frTicketID, L"Example: ADE-328887", {2520, 1080, 1935, 255}},
    {frQuillon, L"frQuillon", Frame, std::nullopt, L"Quillon", {120, 2160, 4575, 1215}},
    {Command1, L"Command1", Button, frQuillon, L"&Send", {600, 360, 3375, 615}},
    {lblwait, L"lblwait", Label, std::nullopt, L"Please wait..", {1080, 3600, 2895, 255}},
}};

// The panel a control belongs to: the frame itself or its container.
Control PanelOf(Control control) {
  const ControlSpec& spec = SpecOf(control);
  // One step up is enough because the table nests only one level deep: cmdOK gives frPassword, and
  // frPassword gives itself.
  return spec.container.value_or(control);
}

}  // namespace

const std::array<ControlSpec, kControlCount>& MainWindowControls() { return kControls; }

const ControlSpec& SpecOf(Control control) { return kControls[static_cast<std::size_t>(control)]; }

bool ShownInLayout(Control control, Layout layout) {
  if (control == lblwait) return false;
  const Control panel = PanelOf(control);
  if (layout == Layout::Locked) return panel == frPassword;
  return panel == frTicketID || panel == frQuillon;
}

Control FirstFocus(Layout layout) {
  return layout == Layout::Locked ? txtPassword : txtTicketNumber;
}

int TwipsToPixels(int twips, int dpi) {
  // MulDiv(twips, dpi, 1440): rounded half away from zero.
  const std::int64_t product = static_cast<std::int64_t>(twips) * dpi;
  // Integer division cuts toward zero, so half the divisor is added with the product's sign: 4575
  // twips at 144 DPI are 457.5 pixels and become 458.
  const std::int64_t half = product >= 0 ? 720 : -720;
  return static_cast<int>((product + half) / 1440);
}

PixelRect ControlPixels(Control control, int dpi, int send_panel_top_twips) {
  const auto placed = [&](Control c) {
    TwipsRect rect = SpecOf(c).rect;
    // The override applies to the frame both as the control asked for and as a container, so
    // Command1 moves along with it.
    if (c == frQuillon) rect.top = send_panel_top_twips;
    return rect;
  };
  TwipsRect rect = placed(control);
  if (const auto& container = SpecOf(control).container) {
    const TwipsRect outer = placed(*container);
    rect.left += outer.left;
    rect.top += outer.top;
  }
  // Offsets are summed in twips and rounded once; at 120 DPI, 6 + 6 twips make 1 pixel, while
  // rounding each part first would make 2.
  return PixelRect{TwipsToPixels(rect.left, dpi), TwipsToPixels(rect.top, dpi),
                   TwipsToPixels(rect.width, dpi), TwipsToPixels(rect.height, dpi)};
}

}  // namespace quillon
