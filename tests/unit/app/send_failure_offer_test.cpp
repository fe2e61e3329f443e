// What follows a failed send under SendFailure=offer: the package copied to
// the user's folder under a new name, the question, the mail program, and
// Explorer with a box when the mail program cannot be had. Real files in
// scratch folders; the dialogs, the mail program and Explorer recorded.
#include "app/send_failure_offer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "app/report_mail_message.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/recording_report_steps.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using platform::MailProgramResult;
using platform::MessageIcon;

// Only copied and compared, so it need not be a valid archive. The blank after \x04 ends the hex
// escape, and no NUL stands inside, so std::string takes the whole text.
constexpr char kPackageBytes[] = "PK\x03\x04 the package of this run";
// The name follows from the serial and the fixture's clock: 19:03:41 becomes 1903, without seconds
// and without the colon that a Windows file name cannot hold.
constexpr wchar_t kName[] = L"Support package 00012345 2026-12-16 1903.zip";

// A test arranges the folder map, the dialog answers, the mail program's answer and Explorer's
// success, calls Offer(), and then reads what was recorded and what lies in the scratch folders.
// Records pile up over several calls, so a test that offers more than once clears those it checks.
class SendFailureOfferTest : public ::testing::Test {
 protected:
  // Starts from the good case: the package is there and all three user folders exist. SendFailure
  // is left at its default, and the tests that expect an offer without setting it depend on that
  // default being offer.
  SendFailureOfferTest() {
    package_ = app_.write(L"SupportPack.zip", kPackageBytes);
    settings_.SupportMailbox = L"desk@vendor.example";
    folders_[platform::UserFolder::Documents] = SystemPath(documents_.native());
    folders_[platform::UserFolder::Desktop] = SystemPath(desktop_.native());
    folders_[platform::UserFolder::LocalAppData] = SystemPath(local_app_data_.native());
  }

  // By default the verdict is that of a usable package. The services read the fixture's members
  // when they are called, so a test can change folders or answers between two calls.
  void Offer(const PackageVerdict& verdict = {L"00012345", true, false}) {
    const ToolContext context{platform::SystemRegistry(),
                              dialogs_,
                              clock_,
                              platform::UiEventLoop(),
                              app_.folder(),
                              [] { return std::wstring(L"+0000"); },
                              settings_};
    // A folder missing from the map stands for one that Windows cannot name; a mapped path that
    // does not exist stands for one out of reach. Drafts and paths are recorded before the answer
    // is given, so a failed attempt is counted too.
    SendFailureServices services{
        [this](platform::UserFolder folder) -> std::optional<std::wstring> {
          const auto found = folders_.find(folder);
          if (found == folders_.end()) return std::nullopt;
          return found->second;
        },
        [this](const platform::MailDraft& draft) {
          drafts_.push_back(draft);
          return mail_answer_;
        },
        [this](const std::wstring& path) {
          shown_.push_back(path);
          return explorer_opens_;
        }};
    // The subject is handed in ready made and must reach the draft unchanged.
    OfferUnsentReport(context, steps_, services, verdict, L":DIAG:CLIENT:00012345:ID:ADE-1");
  }

  static std::wstring SystemPath(const fs::path& path) { return test::SystemPath(path); }
  // The session log's lines the offer wrote.
  std::vector<std::wstring> Logged() const { return test::LoggedLines(events_); }
  std::wstring InDocuments(std::wstring_view name) const {
    return SystemPath(documents_.native() / name);
  }
  static std::vector<std::string> Names(const test::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.native())) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no fixed order, so they are sorted to make lists
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir app_, documents_, desktop_, local_app_data_;
  std::wstring package_;
  Settings settings_;
  test::FakeClock clock_{DateTime{2026, 12, 16, 19, 3, 41}};
  test::RecordingDialogs dialogs_;
  std::vector<std::wstring> events_;
  // Built from events_ and app_, so both must stay declared above it.
  test::RecordingReportSteps steps_{events_, app_.folder()};
  std::map<platform::UserFolder, std::wstring> folders_;
  std::vector<platform::MailDraft> drafts_;
  platform::MailProgramAnswer mail_answer_{MailProgramResult::Handed, 0};
  std::vector<std::wstring> shown_;
  bool explorer_opens_ = true;
};

TEST(SavedPackageNameTest, SaysWhatAndWhenAndNumbersLaterTries) {
  const DateTime when{2026, 12, 16, 19, 3, 41};
  EXPECT_EQ(SavedPackageName(L"00012345", when, 1), kName);
  // The first try carries no number; from the second on, the number stands in brackets before the
  // extension.
  EXPECT_EQ(SavedPackageName(L"00012345", when, 2),
            L"Support package 00012345 2026-12-16 1903 (2).zip");
  // Month, day, hour and minute are padded to two digits, so five past midnight gives 0005.
  EXPECT_EQ(SavedPackageName(L"00000000", DateTime{2027, 1, 2, 0, 5, 0}, 12),
            L"Support package 00000000 2027-01-02 0005 (12).zip");
  // The serial comes from the client's registry: it never names a folder.
  EXPECT_EQ(SavedPackageName(L"..\\..\\x/y:z*?\"<>|\t", when, 1),
            L"Support package .._.._x_y_z_______ 2026-12-16 1903.zip");
}

TEST_F(SendFailureOfferTest, YesCopiesThePackageAsksOnceAndHandsTheMailToTheProgram) {
  dialogs_.answers = {true};
  Offer();
  EXPECT_EQ(Names(documents_),
            std::vector<std::string>{"Support package 00012345 2026-12-16 1903.zip"});
  const std::wstring saved = InDocuments(kName);
  EXPECT_EQ(test::ReadAll(documents_.native() / kName), std::string(kPackageBytes));
  // The package beside the program must still be there: it is copied, not moved.
  EXPECT_EQ(test::ReadAll(app_.native() / "SupportPack.zip"), std::string(kPackageBytes));
  // A fatal check, because the lines below index the first message and icon.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.icons[0], MessageIcon::Question);
  EXPECT_EQ(dialogs_.messages[0],
            L"The report could not be sent from here.\r\n\r\nThe support package is saved as:\r\n" +
                saved +
                L"\r\n\r\nDo you want to open it in your e-mail program, addressed to "
                L"desk@vendor.example?");
  ASSERT_EQ(drafts_.size(), 1u);
  EXPECT_EQ(drafts_[0].to, L"desk@vendor.example");
  EXPECT_EQ(drafts_[0].subject, L":DIAG:CLIENT:00012345:ID:ADE-1");
  EXPECT_EQ(drafts_[0].body, ReportMailBody(L"00012345", false));
  EXPECT_EQ(drafts_[0].attachment, saved);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(Logged(), (std::vector<std::wstring>{L"Support package saved: " + saved,
                                                 L"Mail program offered, answer: Yes",
                                                 L"Mail program: message handed over"}));
}

// No answer is prepared, which the recorded dialogs take as No. The copy is made before the
// question, so its log line is there all the same.
TEST_F(SendFailureOfferTest, NoEndsAfterTheQuestion) {
  Offer();
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(drafts_.empty());
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(Logged(), (std::vector<std::wstring>{L"Support package saved: " + InDocuments(kName),
                                                 L"Mail program offered, answer: No"}));
}

TEST_F(SendFailureOfferTest, TakenNamesAreNeverReplaced) {
  // The clock stands still, so each try of this test falls on the same minute and the same base
  // name. With the plain name and (2) taken, the copy must go to (3).
  std::ofstream(documents_.native() / kName) << "earlier";
  std::ofstream(documents_.native() / "Support package 00012345 2026-12-16 1903 (2).zip")
      << "earlier 2";
  Offer();
  EXPECT_EQ(test::ReadAll(documents_.native() / kName), "earlier");
  EXPECT_EQ(test::ReadAll(documents_.native() / "Support package 00012345 2026-12-16 1903 (2).zip"),
            "earlier 2");
  const auto third = documents_.native() / "Support package 00012345 2026-12-16 1903 (3).zip";
  EXPECT_EQ(test::ReadAll(third), std::string(kPackageBytes));
  EXPECT_EQ(Logged().at(0), L"Support package saved: " + SystemPath(third));
}

TEST_F(SendFailureOfferTest, DesktopWhenDocumentsCannotBeHadOrRefuses) {
  // The first way to fail: Windows names no Documents folder at all.
  folders_.erase(platform::UserFolder::Documents);
  Offer();
  EXPECT_EQ(test::ReadAll(desktop_.native() / kName), std::string(kPackageBytes));

  // A Documents folder that is gone (a redirected folder out of reach).
  events_.clear();
  // The first offer's copy would otherwise hold the name, and the second would be saved with (2).
  fs::remove(desktop_.native() / kName);
  // The second way to fail: the folder has a path, but the copy into it does not succeed.
  folders_[platform::UserFolder::Documents] = SystemPath(documents_.native() / "gone");
  Offer();
  EXPECT_EQ(test::ReadAll(desktop_.native() / kName), std::string(kPackageBytes));
  EXPECT_EQ(Logged().at(0), L"Support package saved: " + SystemPath(desktop_.native() / kName));
}

// Neither Documents nor the Desktop takes the copy: it goes to LocalAppData,
// which Windows never virtualises, and the question, the mail and the log
// name it there, never the package beside the program (which a standard
// user's run under Program Files has in the VirtualStore).
TEST_F(SendFailureOfferTest, LocalAppDataWhenNeitherDocumentsNorDesktopTakesTheCopy) {
  const fs::path local_copy = local_app_data_.native() / kName;
  // An empty value leaves the folder out of the map; a path ending in "gone" is known but does not
  // exist. Both kinds of failure must lead on to the next folder.
  const struct {
    const char* name;
    std::optional<std::wstring> documents, desktop;
  } cases[] = {
      {"no Documents, no Desktop", std::nullopt, std::nullopt},
      {"both gone", SystemPath(documents_.native() / "gone"),
       SystemPath(desktop_.native() / "gone")},
      {"no Documents, the Desktop gone", std::nullopt, SystemPath(desktop_.native() / "gone")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the records of the case before are dropped, and its copy
    // too, which would push the next name to (2).
    events_.clear();
    dialogs_.messages.clear();
    drafts_.clear();
    dialogs_.answers = {true};
    fs::remove(local_copy);
    folders_.erase(platform::UserFolder::Documents);
    folders_.erase(platform::UserFolder::Desktop);
    if (c.documents) folders_[platform::UserFolder::Documents] = *c.documents;
    if (c.desktop) folders_[platform::UserFolder::Desktop] = *c.desktop;
    Offer();
    EXPECT_EQ(test::ReadAll(local_copy), std::string(kPackageBytes));
    EXPECT_EQ(Logged().at(0), L"Support package saved: " + SystemPath(local_copy));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    // The search text runs from the heading to the line break after the path, so a longer or
    // different path in the question does not match.
    EXPECT_NE(dialogs_.messages[0].find(L"saved as:\r\n" + SystemPath(local_copy) + L"\r\n"),
              std::wstring::npos);
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_EQ(drafts_[0].attachment, SystemPath(local_copy));
  }
}

// With no folder for a copy, the package's own path takes the place of the saved one in the
// question and as the attachment. The log says that it was not saved, and the offer still goes on.
TEST_F(SendFailureOfferTest, NoFolderForTheCopyOffersThePackageWhereItIs) {
  folders_.clear();
  dialogs_.answers = {true};
  Offer();
  EXPECT_EQ(Logged().at(0),
            L"Support package not saved: no Documents, Desktop or LocalAppData folder; "
            L"it stays at " +
                package_);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_NE(dialogs_.messages[0].find(L"saved as:\r\n" + package_ + L"\r\n"), std::wstring::npos);
  ASSERT_EQ(drafts_.size(), 1u);
  EXPECT_EQ(drafts_[0].attachment, package_);
}

TEST_F(SendFailureOfferTest, MailProgramResultsAndTheWayByHand) {
  // The code after the result shows up in the log only for Failed, as in "MAPI error 2"; the 1
  // given with Cancelled is not mentioned. A cancelled mail was the user's choice, so it ends
  // there without Explorer or a second box.
  const struct {
    platform::MailProgramAnswer answer;
    bool explorer_opens;
    const wchar_t* log_line;
    bool attach_by_hand;
  } cases[] = {
      {{MailProgramResult::Handed, 0}, true, L"Mail program: message handed over", false},
      {{MailProgramResult::Cancelled, 1}, true, L"Mail program: cancelled by the user", false},
      {{MailProgramResult::NoMailProgram, 0},
       true,
       L"Mail program: none set up; Explorer shows the package",
       true},
      {{MailProgramResult::Failed, 2},
       true,
       L"Mail program: MAPI error 2; Explorer shows the package",
       true},
      {{MailProgramResult::Failed, 3},
       false,
       L"Mail program: MAPI error 3; Explorer could not be opened",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log_line);
    // Each case expects the plain name, so the copy of the case before has to go.
    for (const auto& entry : fs::directory_iterator(documents_.native())) fs::remove(entry.path());
    // Resets messages, icons and leftover answers together, so that index 1 below is the second
    // box of this case.
    dialogs_ = {};
    dialogs_.answers = {true};
    events_.clear();
    shown_.clear();
    mail_answer_ = c.answer;
    explorer_opens_ = c.explorer_opens;
    Offer();
    const std::wstring saved = InDocuments(kName);
    // One line each for the saved copy, the answer to the question and the mail program's result,
    // in that order.
    ASSERT_EQ(Logged().size(), 3u);
    EXPECT_EQ(Logged()[2], c.log_line);
    if (!c.attach_by_hand) {
      EXPECT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_TRUE(shown_.empty());
      continue;
    }
    // Explorer is tried in the last case too, where it does not open; the path is recorded either
    // way.
    EXPECT_EQ(shown_, std::vector<std::wstring>{saved});
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_EQ(dialogs_.icons[1], MessageIcon::Information);
    std::wstring expected =
        L"Your e-mail program could not be opened.\r\n\r\nPlease attach this file to an e-mail "
        L"to desk@vendor.example:\r\n" +
        saved;
    // The box speaks of a selected file only if Explorer did open; otherwise it ends with the
    // path.
    if (c.explorer_opens) expected += L"\r\n\r\nThe file is selected in the folder window.";
    EXPECT_EQ(dialogs_.messages[1], expected);
  }
}

TEST_F(SendFailureOfferTest, NothingWithoutAPackageOfThisRunOrUnderEnd) {
  // The third case has a package file on disk, but a verdict that is neither usable nor too large:
  // the file belongs to an earlier run and must not be offered.
  const struct {
    const char* what;
    SendFailure setting;
    PackageVerdict verdict;
    bool package_there;
  } cases[] = {
      {"SendFailure=end", SendFailure::End, {L"00012345", true, false}, true},
      {"SendFailure=end, too large", SendFailure::End, {L"00012345", false, true}, true},
      {"zip failed, an old package left", SendFailure::Offer, {L"00012345", false, false}, true},
      {"package gone", SendFailure::Offer, {L"00012345", true, false}, false},
  };
  // Nothing is cleared between the cases, because the records have to stay empty throughout. The
  // case that removes the package comes last, since nothing puts it back.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.SendFailure = c.setting;
    if (!c.package_there) fs::remove(app_.native() / "SupportPack.zip");
    Offer(c.verdict);
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_TRUE(Logged().empty());
    EXPECT_TRUE(Names(documents_).empty());
    EXPECT_TRUE(Names(desktop_).empty());
  }
}

// A package over the size limit is still worth offering: the verdict is not usable but too large,
// and that flag selects the other mail body.
TEST_F(SendFailureOfferTest, TooLargePackageIsOfferedWithTheTooLargeBody) {
  dialogs_.answers = {true};
  Offer({L"00012345", false, true});
  ASSERT_EQ(drafts_.size(), 1u);
  EXPECT_EQ(drafts_[0].body, ReportMailBody(L"00012345", true));
  EXPECT_EQ(drafts_[0].attachment, InDocuments(kName));
}

}  // namespace
}  // namespace quillon
