/*
 * Drives frmQuillon without a real window, through a view that logs what it is told and dialogs
 * that log into the same list. The tests send the window its events (load, key, click, close
 * request) and compare the list, so the order of effects is checked along with their content. They
 * cover the command-line argument, the start-up steps, the access codes, closing, and the guard
 * around a report run. Fixture wires the parts together, and its replaceable run body stands in
 * for the report itself.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

// Records every call as a line of text, so tests check order as well as content.
class RecordingView final : public MainWindowView {
 public:
  // Shared with the dialogs through RecordInto, which puts message boxes and view calls in one
  // sequence.
  std::vector<std::string> calls;
  std::wstring password;
  std::wstring ticket = L"ADE-328887";
  // Only the answer LoadIconFile gives; the view never opens the file.
  bool icon_loads = true;
  bool throw_on_layout = false;

  void ShowLayout(Layout layout) override {
    calls.push_back(layout == Layout::Locked ? "layout locked" : "layout unlocked");
    // Thrown after the call is recorded, so a failing step still appears in the list.
    if (throw_on_layout) throw std::runtime_error("layout");
  }
  void SetOuterSize(int width, int height) override {
    calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  void SetSendPanelTop(int top) override { calls.push_back("send top " + std::to_string(top)); }
  // Records the file name alone, because the temporary folder's path differs between runs. Without
  // a backslash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole path.
  bool LoadIconFile(const std::wstring& path) override {
    calls.push_back(
        "icon " + std::string(path.begin() + static_cast<long>(path.rfind(L'\\') + 1), path.end()));
    return icon_loads;
  }
  std::wstring PasswordText() const override { return password; }
  // Empties the field as well as recording the call, so a test that retries must type the code
  // again.
  void ClearPassword() override {
    password.clear();
    calls.push_back("clear password");
  }
  std::wstring TicketText() const override { return ticket; }
  void SetSendEnabled(bool enabled) override {
    calls.push_back(enabled ? "send enabled" : "send disabled");
  }
  void SetWaitLabelVisible(bool visible) override {
    calls.push_back(visible ? "wait label shown" : "wait label hidden");
  }
  void SetWaitLabelText(const std::wstring& text) override {
    calls.push_back("wait text " + std::string(text.begin(), text.end()));
  }
  void SetWaitPointer(bool wait) override {
    calls.push_back(wait ? "wait pointer" : "normal pointer");
  }
  void Close() override { calls.push_back("close"); }
};

// Message boxes go into the view's list of calls, in order with the rest.
void RecordInto(test::RecordingDialogs& dialogs, std::vector<std::string>& calls) {
  // The callback holds a reference to the list, so the view that owns the list has to outlive the
  // dialogs' use of it. An icon other than Stop is recorded as info.
  dialogs.on_show = [&calls](std::wstring_view text, platform::MessageIcon icon) {
    calls.push_back(std::string("message ") +
                    (icon == platform::MessageIcon::Stop ? "stop " : "info ") +
                    std::string(text.begin(), text.end()));
  };
}

// The order of the members matters: the window is built from the folder, view and dialogs, so it
// is declared after them and destroyed before them. The run callback captures this, so a Fixture
// must stay where it was constructed.
struct Fixture {
  test::TempDir folder;
  RecordingView view;
  test::RecordingDialogs dialogs;
  int runs = 0;
  // By default a run ends at once by closing the window. The callback looks this member up when a
  // run starts, so a test may replace it after construction.
  std::function<void(ReportWindow&)> run_body = [](ReportWindow& w) { w.CloseAndEnd(); };
  frmQuillon window{
      view, dialogs, {L"quorn", L"bristow"}, folder.folder(), [this](ReportWindow& w) {
        ++runs;
        run_body(w);
      }};

  Fixture() { RecordInto(dialogs, view.calls); }

  // Brings the window to its starting layout and drops the start-up calls, leaving a list that
  // holds just what the test itself causes.
  void LoadAndForget(std::wstring_view argument) {
    window.Form_Load(argument);
    view.calls.clear();
  }
};

// The program name ends at its closing quote, or at the first blank when it is unquoted. Blanks
// before the argument are dropped, but trailing blanks and quotes around the argument are kept,
// and an unterminated quote leaves no argument at all.
TEST(CommandLineTest, ArgumentTextFollowsProgramNameAndBlanks) {
  const struct {
    std::wstring_view command_line;
    std::wstring_view argument;
  } cases[] = {
      {L"QuillonReport.exe", L""},
      {L"QuillonReport.exe sendreport", L"sendreport"},
      {L"QuillonReport.exe \t  sendreport", L"sendreport"},
      {L"\"C:\\Program Files\\Vaultline\\QuillonReport.exe\" sendreport", L"sendreport"},
      {L"\"C:\\Program Files\\Vaultline\\QuillonReport.exe\"sendreport", L"sendreport"},
      {L"QuillonReport.exe sendreport ", L"sendreport "},
      {L"QuillonReport.exe \"sendreport\"", L"\"sendreport\""},
      {L"\"C:\\unterminated quote sendreport", L""},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArgumentText(c.command_line), c.argument) << std::wstring(c.command_line);
  }
}

// Since ArgumentText keeps trailing blanks and quotes, such arguments arrive here and must leave
// the window locked. The front of the list shows that the layout is the first thing set.
TEST(CommandLineTest, OnlyExactSendreportOpensUnlocked) {
  const struct {
    std::wstring_view argument;
    Layout layout;
  } cases[] = {
      {L"", Layout::Locked},
      {L"sendreport", Layout::Unlocked},
      {L"SendReport", Layout::Locked},
      {L"sendreport x", Layout::Locked},
      {L"\"sendreport\"", Layout::Locked},
      {L"sendreport ", Layout::Locked},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.window.Form_Load(c.argument);
    EXPECT_EQ(f.window.layout(), c.layout) << std::wstring(c.argument);
    EXPECT_EQ(f.view.calls.front(),
              c.layout == Layout::Locked ? "layout locked" : "layout unlocked");
  }
}

// The file's presence decides whether loading is tried, and the view's answer changes nothing
// afterwards: the present and corrupt cases expect the same calls.
TEST(StartUpTest, StepsRunInOrderAndTheIconFileIsOptional) {
  const struct {
    const char* name;
    const char* icon_file;  // nullptr: absent
    bool loads;
    std::vector<std::string> expected;
  } cases[] = {
      {"absent", nullptr, true, {"layout locked", "size 4890x4575", "send top 2160"}},
      {"present",
       "icon bytes",
       true,
       {"layout locked", "size 4890x4575", "send top 2160", "icon kvicon.ico"}},
      // The view cannot read it: the built-in icon stays and nothing is shown.
      {"corrupt",
       "not an icon",
       false,
       {"layout locked", "size 4890x4575", "send top 2160", "icon kvicon.ico"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    if (c.icon_file) f.folder.write(L"kvicon.ico", c.icon_file);
    f.view.icon_loads = c.loads;
    f.window.Form_Load(L"");
    EXPECT_EQ(f.view.calls, c.expected) << c.name;
  }
}

// A mere check that the path exists would accept this folder; no icon call may follow. The
// unlocked layout gets the same size and panel position as the locked one.
TEST(StartUpTest, AFolderNamedLikeTheIconIsNotLoaded) {
  Fixture f;
  std::filesystem::create_directory(f.folder.native() / "kvicon.ico");
  f.window.Form_Load(L"sendreport");
  EXPECT_EQ(f.view.calls,
            (std::vector<std::string>{"layout unlocked", "size 4890x4575", "send top 2160"}));
}

// The exception from ShowLayout must not leave Form_Load, and the remaining three steps still have
// to run.
TEST(StartUpTest, AFailingStepIsSkippedAndTheNextRuns) {
  Fixture f;
  f.folder.write(L"kvicon.ico", "icon bytes");
  f.view.throw_on_layout = true;
  f.window.Form_Load(L"");
  EXPECT_EQ(f.view.calls, (std::vector<std::string>{"layout locked", "size 4890x4575",
                                                    "send top 2160", "icon kvicon.ico"}));
}

// Letter case, surrounding blanks, a part of a code and both codes joined are all refused.
TEST(AccessGateTest, CodesAreComparedExactly) {
  const struct {
    std::wstring_view typed;
    bool unlocks;
  } cases[] = {
      {L"quorn", true}, {L"bristow", true},        {L"Quorn", false},  {L"BRISTOW", false},
      {L"", false},     {L" quorn", false},        {L"quorn ", false}, {L"quornbristow", false},
      {L"quor", false}, {L"quorn,bristow", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.LoadAndForget(L"");
    f.view.password = c.typed;
    f.window.cmdOK_Click();
    // Unlocking sets the layout and then the size again, without touching the password field or
    // the send panel. A rejection shows its message first and clears the field after it.
    const std::vector<std::string> unlocked = {"layout unlocked", "size 4890x4575"};
    const std::vector<std::string> rejected = {"message stop Incorrect password.",
                                               "clear password"};
    EXPECT_EQ(f.view.calls, c.unlocks ? unlocked : rejected) << std::wstring(c.typed);
    EXPECT_EQ(f.window.layout(), c.unlocks ? Layout::Unlocked : Layout::Locked);
  }
}

// The typed text equals the first configured code here, so comparison alone would unlock; an empty
// entry has to be refused before that. The null run callback is never needed, as Send is not
// pressed.
TEST(AccessGateTest, AnEmptyCodeNeverUnlocksEvenWhenAConfiguredCodeIsEmpty) {
  test::TempDir folder;
  RecordingView view;
  test::RecordingDialogs dialogs;
  RecordInto(dialogs, view.calls);
  frmQuillon window(view, dialogs, {L"", L"secret"}, folder.folder(), nullptr);
  window.Form_Load(L"");
  view.password = L"";
  window.txtPassword_KeyDown(kEnterKey);
  EXPECT_EQ(window.layout(), Layout::Locked);
  view.password = L"secret";
  window.cmdOK_Click();
  EXPECT_EQ(window.layout(), Layout::Unlocked);
}

// Each key is tried with a right and a wrong code. A wrong code with Enter still leaves calls from
// the rejection, so an empty list proves that the other keys attempted nothing. The line feed, 10,
// does not count as Enter.
TEST(AccessGateTest, EnterAttemptsTheUnlockAndOtherKeysDoNothing) {
  const struct {
    int key;
    bool attempts;
  } cases[] = {{kEnterKey, true}, {27, false}, {9, false}, {'A', false}, {10, false}};
  for (const auto& c : cases) {
    for (const std::wstring_view typed : {L"quorn", L"wrong"}) {
      Fixture f;
      f.LoadAndForget(L"");
      f.view.password = typed;
      f.window.txtPassword_KeyDown(c.key);
      const bool unlocked = f.window.layout() == Layout::Unlocked;
      EXPECT_EQ(unlocked, c.attempts && typed == L"quorn") << c.key;
      EXPECT_EQ(f.view.calls.empty(), !c.attempts) << c.key;
    }
  }
}

TEST(AccessGateTest, RejectionsHaveNoLimitAndTheRightCodeStillUnlocks) {
  Fixture f;
  f.LoadAndForget(L"");
  for (int i = 0; i < 5; ++i) {
    // Typed anew in each round, because the rejection before it emptied the field.
    f.view.password = L"guess";
    f.window.txtPassword_KeyDown(kEnterKey);
    EXPECT_EQ(f.view.password, L"");
  }
  f.view.password = L"bristow";
  f.window.cmdOK_Click();
  EXPECT_EQ(f.window.layout(), Layout::Unlocked);
}

// Once unlocked, a wrong code brings neither the message nor the clearing of the field, hence the
// empty list.
TEST(AccessGateTest, ThereIsNoWayBackToLocked) {
  Fixture f;
  f.LoadAndForget(L"sendreport");
  f.view.password = L"wrong";
  f.window.cmdOK_Click();
  f.window.txtPassword_KeyDown(kEnterKey);
  EXPECT_EQ(f.window.layout(), Layout::Unlocked);
  EXPECT_TRUE(f.view.calls.empty());
}

// Form_QueryUnload only answers whether closing is allowed and records nothing, so the single
// close comes from Cancel.
TEST(CloseTest, CancelAndCloseRequestsEndTheIdleWindow) {
  Fixture f;
  f.LoadAndForget(L"");
  EXPECT_TRUE(f.window.Form_QueryUnload());
  f.window.cmdCancel_Click();
  EXPECT_EQ(f.view.calls, (std::vector<std::string>{"close"}));
}

// The run body executes inside Command1_Click, so the calls it makes on the window are nested in
// the first press, as they would be when a run handles events while waiting.
TEST(RunGuardTest, SendGuardsTheRunAndTheRunClosesTheWindow) {
  Fixture f;
  f.LoadAndForget(L"sendreport");
  std::vector<std::string> seen_at_run_start;
  f.run_body = [&](ReportWindow& w) {
    // A copy taken on entry: it shows that the button was disabled and the pointer changed before
    // the run began.
    seen_at_run_start = f.view.calls;
    EXPECT_TRUE(f.window.running());
    // Events processed inside the run's waits: a second press, Cancel and
    // close requests change nothing.
    f.window.Command1_Click();
    f.window.cmdCancel_Click();
    EXPECT_FALSE(f.window.Form_QueryUnload());
    w.ShowWaitState();
    EXPECT_EQ(w.TicketText(), L"ADE-328887");
    w.ShowWaitText(L"Please wait.. 42%");
    w.HideWaitLabel();
    w.CloseAndEnd();
    // A report after the window has closed goes nowhere.
    w.ShowWaitText(L"Please wait.. 100%");
  };
  f.window.Command1_Click();
  EXPECT_EQ(f.runs, 1);
  EXPECT_EQ(seen_at_run_start, (std::vector<std::string>{"send disabled", "wait pointer"}));
  // The second wait pointer comes from ShowWaitState. The nested press, Cancel and close request
  // add nothing, and neither does the text reported after CloseAndEnd.
  EXPECT_EQ(f.view.calls,
            (std::vector<std::string>{"send disabled", "wait pointer", "wait pointer",
                                      "wait label shown", "wait text Please wait.. 42%",
                                      "wait label hidden", "normal pointer", "close"}));
  // The guard outlasts the run: a press after the window has closed starts no second one.
  f.window.Command1_Click();
  EXPECT_EQ(f.runs, 1);
}

// Whether the body returns or throws without calling CloseAndEnd, the pointer is restored and the
// window closed once. The exception must not escape Command1_Click, or this test would fail.
TEST(RunGuardTest, ARunThatReturnsOrFailsWithoutClosingStillEndsTheProgram) {
  const std::function<void(ReportWindow&)> bodies[] = {
      [](ReportWindow&) {},
      [](ReportWindow&) { throw std::runtime_error("run failed"); },
  };
  for (const auto& body : bodies) {
    Fixture f;
    f.LoadAndForget(L"sendreport");
    f.run_body = body;
    f.window.Command1_Click();
    EXPECT_EQ(f.view.calls, (std::vector<std::string>{"send disabled", "wait pointer",
                                                      "normal pointer", "close"}));
  }
}

// The unlocked layout is a condition of the run itself, so a click that arrives while locked does
// not even disable the button.
TEST(RunGuardTest, SendDoesNothingWhileLocked) {
  Fixture f;
  f.LoadAndForget(L"");
  f.window.Command1_Click();
  EXPECT_EQ(f.runs, 0);
  EXPECT_TRUE(f.view.calls.empty());
}

}  // namespace
}  // namespace quillon
