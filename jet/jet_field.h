#pragma once
// One field of a Jet row, held as its column's type, and the two variant
// conversions the schedule export applies to it: to text and to Yes/No.
// Windows: VariantChangeTypeEx with the user's locale on a VARIANT of the
// column's type, as the engine's own callers convert. Host: the forms that
// conversion gives under United States regional settings.
#include <cstdint>
#include <optional>
#include <string>

namespace quillon::jet {

struct JetField {
  enum class Type { Null, YesNo, Integer, Long, DateTime, Text };

  Type type = Type::Null;
  bool yes_no = false;
  std::int32_t number = 0;  // Integer (16 bits) and Long Integer
  double date = 0;          // days since 30 December 1899; the fraction is the time of day
  std::wstring text;

  static JetField Null() { return {}; }
  static JetField YesNo(bool value) { return {Type::YesNo, value, 0, 0, {}}; }
  static JetField Integer(std::int16_t value) { return {Type::Integer, false, value, 0, {}}; }
  static JetField Long(std::int32_t value) { return {Type::Long, false, value, 0, {}}; }
  static JetField DateTime(double days) { return {Type::DateTime, false, 0, days, {}}; }
  static JetField Text(std::wstring value) { return {Type::Text, false, 0, 0, std::move(value)}; }

  bool operator==(const JetField&) const = default;
};

// The field as text: numbers in decimal, Yes/No as "True"/"False", dates
// and times in the regional short forms (the date alone at midnight, the
// time alone on day 0), text unchanged. Nothing for Null or a value the
// conversion refuses (a date outside its range).
std::optional<std::wstring> FieldText(const JetField& field);

// The field read as Yes/No: any non-zero number is true; a text converts
// when it reads as a truth word or a number. Nothing for Null or a value
// with no truth.
std::optional<bool> FieldTruth(const JetField& field);

}  // namespace quillon::jet
