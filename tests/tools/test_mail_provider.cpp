// A Simple MAPI provider for the tests: registered as the prefix's default
// mail client, it receives what the tool hands to "the user's e-mail
// program" through mapi32.dll. It writes what it got as JSON to the file
// that QR_TEST_MAIL_RECORD names and copies each attachment beside it, so
// a test can compare the attachment with the package byte for byte.
#include <windows.h>
// windows.h first
#include <mapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/mapi_wide_records.h"

namespace {

using quillon::platform::MapiFileDescW;
using quillon::platform::MapiMessageW;
using quillon::platform::MapiRecipDescW;

struct Recipient {
  ULONG kind;
  std::wstring name;
  std::wstring address;
};
struct Attachment {
  std::wstring path;
  std::wstring name;
  std::wstring copy;  // the copy's file name beside the record, empty when it failed
};
struct Received {
  const char* entry;
  FLAGS flags;
  std::wstring subject;
  std::wstring body;
  std::vector<Recipient> recipients;
  std::vector<Attachment> attachments;
};

std::wstring Wide(const wchar_t* text) { return text ? text : L""; }

std::wstring Wide(const char* text) {
  if (!text || !*text) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : Utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::wstring Folder(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

std::wstring BaseName(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring RecordPath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"QR_TEST_MAIL_RECORD", path, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(path);
}

// Copies the attachments beside the record, then writes the record last:
// once it exists, everything it names is in place.
ULONG Record(Received& received) {
  const std::wstring record = RecordPath();
  if (record.empty()) return MAPI_E_FAILURE;
  const std::wstring folder = Folder(record);
  for (size_t i = 0; i < received.attachments.size(); ++i) {
    Attachment& file = received.attachments[i];
    const std::wstring copy = L"attachment-" + std::to_wstring(i + 1) + L"-" + BaseName(file.path);
    if (CopyFileW(file.path.c_str(), (folder + L"\\" + copy).c_str(), FALSE)) file.copy = copy;
  }
  std::string json = "{\n  \"entry\": \"" + std::string(received.entry) + "\",\n";
  json += "  \"flags\": " + std::to_string(received.flags) + ",\n";
  json += "  \"subject\": " + Json(received.subject) + ",\n";
  json += "  \"body\": " + Json(received.body) + ",\n  \"recipients\": [";
  for (size_t i = 0; i < received.recipients.size(); ++i) {
    const Recipient& to = received.recipients[i];
    json += std::string(i ? "," : "") + "\n    {\"class\": " + std::to_string(to.kind) +
            ", \"name\": " + Json(to.name) + ", \"address\": " + Json(to.address) + "}";
  }
  json += "],\n  \"attachments\": [";
  for (size_t i = 0; i < received.attachments.size(); ++i) {
    const Attachment& file = received.attachments[i];
    json += std::string(i ? "," : "") + "\n    {\"path\": " + Json(file.path) +
            ", \"name\": " + Json(file.name) + ", \"copy\": " + Json(file.copy) + "}";
  }
  json += "]\n}\n";
  HANDLE out = CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return MAPI_E_FAILURE;
  DWORD written = 0;
  const BOOL ok = WriteFile(out, json.data(), static_cast<DWORD>(json.size()), &written, nullptr);
  CloseHandle(out);
  return ok && written == json.size() ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

template <typename Message>
Received Receive(const char* entry, const Message& message, FLAGS flags) {
  Received received{entry, flags, Wide(message.lpszSubject), Wide(message.lpszNoteText), {}, {}};
  for (ULONG i = 0; i < message.nRecipCount; ++i) {
    const auto& to = message.lpRecips[i];
    received.recipients.push_back({to.ulRecipClass, Wide(to.lpszName), Wide(to.lpszAddress)});
  }
  for (ULONG i = 0; i < message.nFileCount; ++i) {
    const auto& file = message.lpFiles[i];
    received.attachments.push_back({Wide(file.lpszPathName), Wide(file.lpszFileName), {}});
  }
  return received;
}

}  // namespace

// mapi32.dll finds these by their plain names: the link drops the 32-bit
// build's @N decoration (--kill-at).
extern "C" __declspec(dllexport) ULONG WINAPI
    MAPISendMailW(LHANDLE, ULONG_PTR, MapiMessageW* message, FLAGS flags, ULONG) {
  if (!message) return MAPI_E_FAILURE;
  Received received = Receive("MAPISendMailW", *message, flags);
  return Record(received);
}

extern "C" __declspec(dllexport) ULONG WINAPI
    MAPISendMail(LHANDLE, ULONG_PTR, lpMapiMessage message, FLAGS flags, ULONG) {
  if (!message) return MAPI_E_FAILURE;
  Received received = Receive("MAPISendMail", *message, flags);
  return Record(received);
}
