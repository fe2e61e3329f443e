// The variant conversions of the system itself: a VARIANT of the column's
// type (VT_BOOL, VT_I2, VT_I4, VT_DATE, VT_BSTR) changed with the user's
// locale, exactly what the DAO path does with the VARIANTs the engine gives.
#include "jet/jet_field.h"

#include <windows.h>

// After windows.h, which it needs.
#include <oleauto.h>

#include "jet/win32/com_variant.h"

namespace quillon::jet {
namespace {

// The field as a VARIANT of its column's type; false for Null.
bool ToVariant(const JetField& field, Variant& out) {
  VARIANT& value = *out.get();
  switch (field.type) {
    case JetField::Type::Null:
      return false;
    case JetField::Type::YesNo:
      value.vt = VT_BOOL;
      value.boolVal = field.yes_no ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case JetField::Type::Integer:
      value.vt = VT_I2;
      value.iVal = static_cast<SHORT>(field.number);
      return true;
    case JetField::Type::Long:
      value.vt = VT_I4;
      value.lVal = field.number;
      return true;
    case JetField::Type::DateTime:
      value.vt = VT_DATE;
      value.date = field.date;
      return true;
    case JetField::Type::Text:
      value.vt = VT_BSTR;
      value.bstrVal = SysAllocStringLen(field.text.data(), static_cast<UINT>(field.text.size()));
      return value.bstrVal != nullptr || field.text.empty();
  }
  return false;
}

}  // namespace

std::optional<std::wstring> FieldText(const JetField& field) {
  if (field.type == JetField::Type::Text) return field.text;
  Variant value;
  if (!ToVariant(field, value)) return std::nullopt;
  Variant text;
  if (FAILED(VariantChangeTypeEx(text.get(), value.get(), LOCALE_USER_DEFAULT, VARIANT_ALPHABOOL,
                                 VT_BSTR))) {
    return std::nullopt;
  }
  return std::wstring((*text).bstrVal, SysStringLen((*text).bstrVal));
}

std::optional<bool> FieldTruth(const JetField& field) {
  Variant value;
  if (!ToVariant(field, value)) return std::nullopt;
  Variant truth;
  if (FAILED(VariantChangeTypeEx(truth.get(), value.get(), LOCALE_USER_DEFAULT, 0, VT_BOOL))) {
    return std::nullopt;
  }
  return (*truth).boolVal != VARIANT_FALSE;
}

}  // namespace quillon::jet
