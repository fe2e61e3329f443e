// The schedule query through DAO automation, bound late through IDispatch so
// no DAO header or type library is needed: the engine Windows ships (DAO
// 3.6), or the Access database engine's DAO when only that is registered.
// Tried only for a file the project's own reader does not know.
#include "jet/engine_database.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <array>
#include <string>
#include <utility>

#include "jet/win32/com_variant.h"

namespace quillon::jet {
namespace {

// COM for this thread, entered once. It is never left: the database object
// is held for the life of the program, and the process end tears COM down.
bool EnsureCom() {
  static const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Someone else entered another apartment on this thread first: COM is
  // still usable.
  return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

// Owns one reference to an IDispatch.
class Dispatch {
 public:
  Dispatch() = default;
  explicit Dispatch(IDispatch* adopted) : object_(adopted) {}
  ~Dispatch() { reset(); }
  Dispatch(Dispatch&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Dispatch& operator=(Dispatch&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;

  IDispatch* get() const { return object_; }
  IDispatch** out() {
    reset();
    return &object_;
  }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_ != nullptr) object_->Release();
    object_ = nullptr;
  }

 private:
  IDispatch* object_ = nullptr;
};

// A BSTR freed when it goes; wiped first when it held a secret.
class Bstr {
 public:
  explicit Bstr(const std::wstring& text, bool secret = false)
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))), secret_(secret) {}
  ~Bstr() {
    if (text_ != nullptr && secret_) SecureZeroMemory(text_, SysStringByteLen(text_));
    SysFreeString(text_);
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return text_; }

 private:
  BSTR text_;
  bool secret_;
};

VARIANT BstrArgument(const Bstr& text) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = text.get();
  return argument;
}

VARIANT BoolArgument(bool value) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BOOL;
  argument.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return argument;
}

VARIANT LongArgument(LONG value) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_I4;
  argument.lVal = value;
  return argument;
}

// Invokes a member; arguments in the order the member declares them. The
// engine's error texts are dropped unread: they are never shown or logged.
bool InvokeId(IDispatch* object, DISPID member, WORD flags,
              std::initializer_list<VARIANT> arguments, Variant& result) {
  // IDispatch takes its arguments last first.
  std::array<VARIANT, 4> reversed{};
  UINT count = 0;
  for (const VARIANT& argument : arguments) {
    if (count == reversed.size()) return false;
    reversed[reversed.size() - 1 - count++] = argument;
  }
  DISPPARAMS parameters{count == 0 ? nullptr : reversed.data() + (reversed.size() - count), nullptr,
                        count, 0};
  EXCEPINFO exception{};
  UINT argument_error = 0;
  const HRESULT hr = object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                                    result.get(), &exception, &argument_error);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return SUCCEEDED(hr);
}

bool Invoke(IDispatch* object, const wchar_t* name, WORD flags,
            std::initializer_list<VARIANT> arguments, Variant& result) {
  if (object == nullptr) return false;
  std::wstring writable(name);
  LPOLESTR names[] = {writable.data()};
  DISPID member = 0;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member))) {
    return false;
  }
  return InvokeId(object, member, flags, arguments, result);
}

// The object a call returned.
Dispatch ObjectOf(const Variant& result) {
  Dispatch object;
  const VARIANT& value = *result;
  if (value.vt == VT_DISPATCH && value.pdispVal != nullptr) {
    value.pdispVal->AddRef();
    return Dispatch(value.pdispVal);
  }
  if (value.vt == VT_UNKNOWN && value.punkVal != nullptr) {
    value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object.out()));
  }
  return object;
}

Dispatch GetObject(IDispatch* object, const wchar_t* name) {
  Variant result;
  if (!Invoke(object, name, DISPATCH_PROPERTYGET, {}, result)) return {};
  return ObjectOf(result);
}

// A collection's member by index or name (its default member, Item).
Dispatch ItemOf(IDispatch* collection, VARIANT index) {
  Variant result;
  if (collection == nullptr || !InvokeId(collection, DISPID_VALUE,
                                         DISPATCH_PROPERTYGET | DISPATCH_METHOD, {index}, result)) {
    return {};
  }
  return ObjectOf(result);
}

// The query the engine runs: every schedule with its backup set.
constexpr wchar_t kScheduleQuery[] =
    L"SELECT SetNames.Name, SetNames.BUType, SetNames.AutoSelect, Schedule.* "
    L"FROM SetNames INNER JOIN Schedule ON SetNames.ID = Schedule.SetNameID;";

// A field's VARIANT as the typed field the export converts; a type the
// schedule columns do not use is carried as the engine's text.
std::optional<JetField> FieldOf(Variant& value) {
  const VARIANT& v = *value;
  switch (v.vt) {
    case VT_NULL:
    case VT_EMPTY:
      return JetField::Null();
    case VT_BOOL:
      return JetField::YesNo(v.boolVal != VARIANT_FALSE);
    case VT_UI1:
      return JetField::Integer(v.bVal);
    case VT_I2:
      return JetField::Integer(v.iVal);
    case VT_I4:
      return JetField::Long(v.lVal);
    case VT_DATE:
      return JetField::DateTime(v.date);
    case VT_BSTR:
      return JetField::Text(std::wstring(v.bstrVal, SysStringLen(v.bstrVal)));
    default: {
      Variant text;
      if (FAILED(VariantChangeTypeEx(text.get(), value.get(), LOCALE_USER_DEFAULT,
                                     VARIANT_ALPHABOOL, VT_BSTR))) {
        return std::nullopt;
      }
      return JetField::Text(std::wstring((*text).bstrVal, SysStringLen((*text).bstrVal)));
    }
  }
}

class DaoScheduleRecords final : public ScheduleRecords {
 public:
  explicit DaoScheduleRecords(Dispatch recordset) : recordset_(std::move(recordset)) {}
  ~DaoScheduleRecords() override { Close(); }

  std::optional<bool> AtEnd() override {
    Variant result;
    if (!Invoke(recordset_.get(), L"EOF", DISPATCH_PROPERTYGET, {}, result)) return std::nullopt;
    Variant flag;
    if (FAILED(VariantChangeType(flag.get(), result.get(), 0, VT_BOOL))) return std::nullopt;
    return (*flag).boolVal != VARIANT_FALSE;
  }

  std::optional<JetField> Field(ScheduleColumn column) override {
    if (!fields_) fields_ = GetObject(recordset_.get(), L"Fields");
    const Bstr name{std::wstring(ScheduleColumnName(column))};
    const Dispatch field = ItemOf(fields_.get(), BstrArgument(name));
    Variant value;
    if (!field || !Invoke(field.get(), L"Value", DISPATCH_PROPERTYGET, {}, value)) {
      return std::nullopt;
    }
    return FieldOf(value);
  }

  bool MoveNext() override {
    Variant ignored;
    return Invoke(recordset_.get(), L"MoveNext", DISPATCH_METHOD, {}, ignored);
  }

  void Close() override {
    fields_.reset();
    if (recordset_) {
      Variant ignored;
      Invoke(recordset_.get(), L"Close", DISPATCH_METHOD, {}, ignored);
      recordset_.reset();
    }
  }

 private:
  Dispatch recordset_;
  Dispatch fields_;
};

class DaoDatabase final : public EngineDatabase {
 public:
  DaoDatabase(Dispatch engine, Dispatch workspace, Dispatch database)
      : engine_(std::move(engine)),
        workspace_(std::move(workspace)),
        database_(std::move(database)) {}

  std::unique_ptr<ScheduleRecords> OpenScheduleRecords() override {
    const Bstr query(kScheduleQuery);
    Variant result;
    if (!Invoke(database_.get(), L"OpenRecordset", DISPATCH_METHOD, {BstrArgument(query)},
                result)) {
      return nullptr;
    }
    Dispatch recordset = ObjectOf(result);
    if (!recordset) return nullptr;
    return std::make_unique<DaoScheduleRecords>(std::move(recordset));
  }

 private:
  // Released in reverse order: the database before its workspace and engine.
  Dispatch engine_;
  Dispatch workspace_;
  Dispatch database_;
};

Dispatch CreateEngine() {
  // DAO 3.6 is the Jet 4 engine that every Windows carries (32-bit only);
  // DAO 12 comes with the Access database engine.
  for (const wchar_t* prog_id : {L"DAO.DBEngine.36", L"DAO.DBEngine.120"}) {
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(prog_id, &clsid))) continue;
    Dispatch engine;
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(engine.out()))) &&
        engine) {
      return engine;
    }
  }
  return {};
}

}  // namespace

std::unique_ptr<EngineDatabase> EngineDatabase::Open(const std::wstring& path,
                                                     const std::wstring& password) {
  if (!EnsureCom()) return nullptr;
  Dispatch engine = CreateEngine();
  if (!engine) return nullptr;
  const Dispatch workspaces = GetObject(engine.get(), L"Workspaces");
  Dispatch workspace = ItemOf(workspaces.get(), LongArgument(0));
  if (!workspace) return nullptr;

  const Bstr name(path);
  const Bstr connect_text(L";pwd=" + password, true);
  Variant result;
  // OpenDatabase(Name, Options, ReadOnly, Connect): shared, read-only.
  if (!Invoke(
          workspace.get(), L"OpenDatabase", DISPATCH_METHOD,
          {BstrArgument(name), BoolArgument(false), BoolArgument(true), BstrArgument(connect_text)},
          result)) {
    return nullptr;
  }
  Dispatch database = ObjectOf(result);
  if (!database) return nullptr;
  return std::make_unique<DaoDatabase>(std::move(engine), std::move(workspace),
                                       std::move(database));
}

}  // namespace quillon::jet
