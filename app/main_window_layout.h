#pragma once
// The controls of the main window frmQuillon, their texts and their geometry
// in twips (1/1440 inch), and the conversion to pixels at a window's DPI.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillon {

enum class Layout { Locked, Unlocked };

// In creation order, which is also the tab order: each label comes directly
// before the box it names, so screen readers name the box after it.
enum class Control {
  frPassword,
  lblPassword,
  txtPassword,
  cmdOK,
  cmdCancel,
  frTicketID,
  lblInfo,
  txtTicketNumber,
  lblexample,
  frQuillon,
  Command1,
  lblwait,
};
inline constexpr std::size_t kControlCount = static_cast<std::size_t>(Control::lblwait) + 1;

enum class ControlKind { Frame, Label, TextBox, PasswordBox, Button };

struct TwipsRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

struct ControlSpec {
  Control control;
  std::wstring_view name;
  ControlKind kind;
  std::optional<Control> container;  // none: the window itself
  std::wstring_view caption;
  TwipsRect rect;  // relative to the container
};

inline constexpr int kWindowWidthTwips = 4890;
inline constexpr int kWindowHeightTwips = 4575;
inline constexpr int kSendPanelTopTwips = 2160;
inline constexpr std::wstring_view kWindowCaption = L"Quillon";

// The twips above were drawn for the classic 8-point dialog font; its size in
// twips too, so the font scales with the DPI exactly as the boxes do. Wider
// fonts (Segoe UI 9 pt, the message font of Windows 10 and 11, or a fallback
// where Tahoma is missing) cut lblInfo after its second line.
inline constexpr std::wstring_view kDialogFontFace = L"MS Shell Dlg 2";  // Tahoma
inline constexpr int kDialogFontTwips = 8 * 20;

const std::array<ControlSpec, kControlCount>& MainWindowControls();
const ControlSpec& SpecOf(Control control);

// Whether the control belongs to the layout's panels. lblwait belongs to
// neither: it shows only during a report run.
bool ShownInLayout(Control control, Layout layout);
// The first control of the layout's tab order, which gets the focus.
Control FirstFocus(Layout layout);

// Rounded as MulDiv does: 4890 twips are 326 px at 96 DPI, 408 at 120, 489 at 144.
int TwipsToPixels(int twips, int dpi);

struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The control's place in the window's client area: a frame's child sits at
// the frame's position plus its own offset. send_panel_top_twips places
// frQuillon (and so Command1).
PixelRect ControlPixels(Control control, int dpi, int send_panel_top_twips);

}  // namespace quillon
