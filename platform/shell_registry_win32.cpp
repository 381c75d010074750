#include "platform/shell_registry_win32.h"

#include "platform/com_win32.h"
#include "platform/text_win32.h"

namespace quillon::platform {
namespace {

com_ptr<IDispatch> create_shell() {
    com_ptr<IDispatch> shell;
    CLSID class_id{};
    if (SUCCEEDED(::CLSIDFromProgID(L"WScript.Shell", &class_id))) {
        ::CoCreateInstance(class_id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                           __uuidof(IDispatch), shell.put_void());
    }
    return shell;
}

// Reserved arguments of IDispatch; a local zero GUID keeps libuuid out.
constexpr IID no_interface{};

// Calls the object's one-argument method by name, as late binding does.
bool call_by_name(IDispatch& object, const wchar_t* method, BSTR argument, VARIANT* result) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(method)};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object.GetIDsOfNames(no_interface, names, 1, LOCALE_USER_DEFAULT, &id))) return false;

    VARIANTARG argument_variant;
    ::VariantInit(&argument_variant);
    argument_variant.vt = VT_BSTR;
    argument_variant.bstrVal = argument;  // still owned by the caller
    DISPPARAMS parameters{&argument_variant, nullptr, 1, 0};
    return SUCCEEDED(object.Invoke(id, no_interface, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                   &parameters, result, nullptr, nullptr));
}

// The standard conversion of a variant to text: numbers become their decimal
// text; null, arrays and objects have no text form.
std::optional<std::u16string> variant_text(const VARIANT& value) {
    unique_variant text;
    // MinGW declares the source without const; Windows does not write it.
    VARIANT* source = const_cast<VARIANT*>(&value);
    if (FAILED(::VariantChangeType(text.put(), source, 0, VT_BSTR))) return std::nullopt;
    const BSTR bstr = text.get().bstrVal;
    if (!bstr) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(bstr), ::SysStringLen(bstr));
}

}  // namespace

std::optional<std::u16string> read_registry_through_shell(std::u16string_view path) {
    const com_ptr<IDispatch> shell = create_shell();
    if (!shell) return std::nullopt;
    const unique_bstr argument(::SysAllocStringLen(wide(path), static_cast<UINT>(path.size())));
    if (!argument) return std::nullopt;
    unique_variant result;
    if (!call_by_name(*shell.get(), L"regread", argument.get(), result.put())) return std::nullopt;
    return variant_text(result.get());
}

}  // namespace quillon::platform
