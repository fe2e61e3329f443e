#pragma once
// Test messages show a conversation state by the number the mail object shows.
#include <ostream>

#include "mail/mail_fields.h"

namespace quillon {

inline void PrintTo(ConversationState state, std::ostream* out) { *out << static_cast<int>(state); }

}  // namespace quillon
