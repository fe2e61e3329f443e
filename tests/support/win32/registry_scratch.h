#pragma once
// HKEY_LOCAL_MACHINE of this test process redirected to a scratch key of
// its own (RegOverridePredefKey), filled from a .reg fixture by the real
// `regedit /S`. Tests running side by side in one prefix never meet.
#include <windows.h>

#include <string>

namespace quillon::test {

class ScratchLocalMachine {
 public:
  ScratchLocalMachine();
  ~ScratchLocalMachine();
  ScratchLocalMachine(const ScratchLocalMachine&) = delete;
  ScratchLocalMachine& operator=(const ScratchLocalMachine&) = delete;

  // Imports a REGEDIT4 text whose keys are below HKEY_LOCAL_MACHINE.
  // Returns regedit's exit code, or -1 when it could not run.
  int Import(const std::string& reg_text);

 private:
  std::wstring path_;  // below HKEY_CURRENT_USER
  HKEY key_ = nullptr;
};

// Runs a program of the Windows folder and waits; its exit code or -1.
int RunAndWait(const std::wstring& application, const std::wstring& command_line);

}  // namespace quillon::test
