// The send's progress in lblwait: nothing during the first second, then the
// percentage, changed at most four times a second and only when it moved.
#include "app/send_progress_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_clock.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Keeps the texts it is asked to show, in order; the other calls do nothing, as the display under
// test is judged by its texts alone.
class TextWindow final : public ReportWindow {
 public:
  void ShowWaitState() override {}
  void HideWaitLabel() override {}
  std::wstring TicketText() const override { return {}; }
  void CloseAndEnd() override {}
  void ShowWaitText(const std::wstring& text) override { texts.push_back(text); }
  std::vector<std::wstring> texts;
};

TEST(SendProgressDisplayTest, ShowsThePercentageAfterASecondAtMostFourTimesASecond) {
  struct Report {
    std::chrono::milliseconds after;  // since the previous report
    int percent;
  };
  struct Case {
    const char* name;
    std::vector<Report> reports;
    std::vector<std::wstring> shown;
  };
  // In the third case 1% is shown at 1001 ms. The next two reports come 100 and 249 ms later and
  // are held back, the one at 250 ms shows 4%, another 250 ms later shows 5%, and 6% after 10 ms
  // is too early.
  const Case cases[] = {
      {"a send shorter than a second shows nothing",
       {{0ms, 0}, {300ms, 40}, {400ms, 90}, {300ms, 100}},
       {}},
      {"exactly one second is not more than one",
       {{0ms, 0}, {1000ms, 5}, {1ms, 6}},
       {L"Please wait.. 6%"}},
      {"then at most every quarter second",
       {{0ms, 0}, {1001ms, 1}, {100ms, 2}, {149ms, 3}, {1ms, 4}, {250ms, 5}, {10ms, 6}},
       {L"Please wait.. 1%", L"Please wait.. 4%", L"Please wait.. 5%"}},
      {"an unchanged percentage is not shown again",
       {{0ms, 0}, {2000ms, 0}, {500ms, 0}, {500ms, 0}, {500ms, 7}},
       {L"Please wait.. 0%", L"Please wait.. 7%"}},
      {"a report held back is shown by the next one that may",
       {{0ms, 0}, {1500ms, 10}, {100ms, 99}, {400ms, 99}},
       {L"Please wait.. 10%", L"Please wait.. 99%"}},
  };
  for (const auto& c : cases) {
    // Clock, window and display are new for each case, because the display remembers when and what
    // it last showed.
    test::FakeClock clock;
    TextWindow window;
    SendProgressDisplay display(window, clock);
    for (const auto& report : c.reports) {
      // The clock moves before the report, as each gap is counted from the report before.
      clock.Advance(report.after);
      display.OnSendProgress(report.percent);
    }
    EXPECT_EQ(window.texts, c.shown) << c.name;
  }
}

}  // namespace
}  // namespace quillon
