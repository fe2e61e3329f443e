#pragma once
// A Jet database read through the engine: open it with a connect string, run
// a query, walk its rows forward and read fields by name as the engine's own
// text. Windows: DAO automation on the Jet engine Windows ships. Host: a
// reader over mdbtools' libmdb that gives the same texts in United States
// forms.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::platform {

// One field of the current row.
struct FieldValue {
  bool is_null = false;
  // The value as the engine converts it to text: numbers in decimal with the
  // user's decimal separator, Yes/No as "True"/"False", dates and times in
  // the user's regional formats, text unchanged. Empty for Null.
  std::wstring text;
  // The value read as Yes/No (any non-zero number is true); nothing for Null
  // or for a value that has no truth value, such as a word.
  std::optional<bool> truth;

  static FieldValue Null() { return FieldValue{true, {}, std::nullopt}; }
};

// The rows of a query, read forward. Every call reports failure instead of
// raising: an unreadable position, a missing column, a failed move.
class JetRecordset {
 public:
  virtual ~JetRecordset() = default;
  // True after the last row (and at once when there are none); nothing when
  // the position cannot be read.
  virtual std::optional<bool> AtEnd() = 0;
  // The field of the current row by column name; nothing when the row has no
  // such column or the value cannot be read.
  virtual std::optional<FieldValue> Field(std::wstring_view name) = 0;
  virtual bool MoveNext() = 0;
  // Closes the recordset; errors are not reported.
  virtual void Close() = 0;
};

class JetDatabase {
 public:
  // Opens the database file shared (not exclusive) and read-only with a DAO
  // connect string such as ";pwd=secret". Nothing when the engine is
  // missing, the file cannot be opened or the password does not match.
  // Neither the connect string nor the password ever appears in a message.
  static std::unique_ptr<JetDatabase> Open(const std::wstring& path, const std::wstring& connect);

  virtual ~JetDatabase() = default;
  // Runs a query; nothing when the engine refuses it.
  virtual std::unique_ptr<JetRecordset> OpenRecordset(const std::wstring& sql) = 0;
};

}  // namespace quillon::platform
