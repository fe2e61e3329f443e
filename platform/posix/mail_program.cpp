/*
 * Answers every draft with NoMailProgram, without looking at its contents.
 */
#include "platform/mail_program.h"

namespace quillon::platform {

MailProgramAnswer ComposeInMailProgram(const MailDraft&) {
  return {MailProgramResult::NoMailProgram, 0};
}

}  // namespace quillon::platform
