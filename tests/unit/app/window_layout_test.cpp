/*
 * Checks the main window's layout as plain arithmetic and table lookups, without opening a window:
 * twips to pixels, each control's rectangle, which controls a layout shows, and the order of the
 * control table.
 */
#include <gtest/gtest.h>

#include "app/main_window_layout.h"

namespace quillon {
namespace {

// An inch has 1440 twips, so pixels are twips * dpi / 1440 with halves rounded up: 4575 at 144 dpi
// is 457.5 and gives 458, while 7 at 96 dpi is 0.47 and gives 0.
TEST(WindowLayoutTest, TwipsBecomePixelsAtTheWindowsDpi) {
  const struct {
    int twips;
    int dpi;
    int pixels;
  } cases[] = {
      {4890, 96, 326},  {4575, 96, 305},  {4890, 120, 408}, {4575, 120, 381},
      {4890, 144, 489}, {4575, 144, 458}, {15, 96, 1},      {7, 96, 0},
      {8, 96, 1},       {1, 720, 1},      {0, 144, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
  }
}

TEST(WindowLayoutTest, ChildrenSitAtTheirFramesPositionPlusTheirOffset) {
  const struct {
    Control control;
    int dpi;
    PixelRect rect;
  } cases[] = {
      {Control::frPassword, 96, {8, 8, 305, 257}},    {Control::lblPassword, 96, {24, 96, 273, 17}},
      {Control::txtPassword, 96, {24, 120, 273, 25}}, {Control::cmdOK, 96, {232, 168, 65, 25}},
      {Control::cmdCancel, 96, {144, 168, 73, 25}},   {Control::lblInfo, 96, {16, 32, 289, 33}},
      {Control::lblexample, 96, {176, 80, 129, 17}},  {Control::frQuillon, 96, {8, 144, 305, 81}},
      {Control::Command1, 96, {48, 168, 225, 41}},    {Control::lblwait, 96, {72, 240, 193, 17}},
      {Control::cmdOK, 144, {348, 252, 98, 38}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ControlPixels(c.control, c.dpi, kSendPanelTopTwips), c.rect)
        << std::wstring(SpecOf(c.control).name) << " at " << c.dpi;
  }
  // frQuillon carries its button wherever it is placed.
  EXPECT_EQ(ControlPixels(Control::Command1, 96, 2175).top, 169);
}

TEST(WindowLayoutTest, EachLayoutShowsItsPanelsAndFocusesItsFirstBox) {
  for (const auto& spec : MainWindowControls()) {
    // A control without a container counts as its own panel, so frames and their children go
    // through the same check. lblwait is hidden in both layouts.
    const auto panel = spec.container.value_or(spec.control);
    const bool locked_panel = panel == Control::frPassword;
    const bool is_wait = spec.control == Control::lblwait;
    EXPECT_EQ(ShownInLayout(spec.control, Layout::Locked), locked_panel && !is_wait)
        << std::wstring(spec.name);
    EXPECT_EQ(ShownInLayout(spec.control, Layout::Unlocked), !locked_panel && !is_wait)
        << std::wstring(spec.name);
  }
  EXPECT_EQ(FirstFocus(Layout::Locked), Control::txtPassword);
  EXPECT_EQ(FirstFocus(Layout::Unlocked), Control::txtTicketNumber);
}

TEST(WindowLayoutTest, TableIsInCreationOrderWithLabelsBeforeTheirBoxes) {
  const auto& controls = MainWindowControls();
  // Each enum value must equal its index in the table, so a new control has to be added at the
  // same place in both.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(controls[i].control), i);
  }
  EXPECT_EQ(static_cast<int>(Control::txtPassword), static_cast<int>(Control::lblPassword) + 1);
  EXPECT_EQ(static_cast<int>(Control::txtTicketNumber), static_cast<int>(Control::lblInfo) + 1);
  // The caption ends in a blank that belongs to the text and must not be trimmed.
  EXPECT_EQ(SpecOf(Control::lblInfo).caption.back(), L' ');
}

}  // namespace
}  // namespace quillon
