// The owners release what they hold exactly once: when they go, on reset, on
// put() over a held value, and never again after they were moved from. A COM
// object of the test's own counts its references; handles are asked of
// Windows itself afterwards, and a counting wrapper around each real close
// tells how often it ran.
#include "platform/com_win32.h"
#include "platform/handles_win32.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillon {
namespace {

using platform::com_ptr;
using platform::unique_resource;
using platform::unique_variant;

// An object that counts what is done to its references. It starts with the
// one reference a creating call hands out; nothing here asks it for an
// interface, so it answers for none.
class counted_object final : public IUnknown {
public:
    counted_object() = default;
    counted_object(const counted_object&) = delete;
    counted_object& operator=(const counted_object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ++releases_;
        return --references_;
    }

    IUnknown* handed_out() {
        handed_out_ = true;
        return this;
    }
    // Released exactly once if it was handed out, and never otherwise.
    void expect_released_once() const {
        EXPECT_EQ(releases_, handed_out_ ? 1 : 0);
        EXPECT_EQ(references_, handed_out_ ? 0 : 1);  // none was added
    }
    int releases() const { return releases_; }

private:
    int references_ = 1;
    int releases_ = 0;
    bool handed_out_ = false;
};

// What a case does to an owner that holds the first object, and how many
// times that releases the first object before the owner goes. The second
// object is for the cases that hand the owner another.
template <typename Owner>
struct owner_case {
    const char* name;
    void (*act)(Owner& owner, counted_object& second);
    int first_released_by_act;
};

void hold(com_ptr<IUnknown>& owner, counted_object& object) { *owner.put() = object.handed_out(); }
void hold(unique_variant& owner, counted_object& object);

// Each case on an owner that holds an object of its own: the first object is
// released as the case says before the owner goes, and each object handed
// out is released exactly once in all.
template <typename Owner, std::size_t count>
void expect_each_releases_once(const owner_case<Owner> (&cases)[count]) {
    for (const owner_case<Owner>& c : cases) {
        SCOPED_TRACE(c.name);
        counted_object first, second;
        {
            Owner owner;
            hold(owner, first);
            c.act(owner, second);
            EXPECT_EQ(first.releases(), c.first_released_by_act);
        }
        first.expect_released_once();
        second.expect_released_once();
    }
}

TEST(Owners, ComPointerReleasesItsObjectExactlyOnce) {
    using owner = com_ptr<IUnknown>;
    const owner_case<owner> cases[] = {
        {"when it goes", [](owner&, counted_object&) {}, 0},
        {"on reset", [](owner& p, counted_object&) { p.reset(); }, 1},
        {"reset twice", [](owner& p, counted_object&) { p.reset(), p.reset(); }, 1},
        {"put over the held one", [](owner& p, counted_object& second) { hold(p, second); }, 1},
        {"put, left empty", [](owner& p, counted_object&) { EXPECT_EQ(*p.put(), nullptr); }, 1},
        {"moved into a new owner that goes",
         [](owner& p, counted_object&) {
             const owner taken(std::move(p));
             EXPECT_FALSE(p);
         },
         1},
        {"moved onto an owner that holds another",
         [](owner& p, counted_object& second) {
             owner taken;
             hold(taken, second);
             taken = std::move(p);
             EXPECT_EQ(second.releases(), 1);
         },
         1},
        {"given the other's object by a move",
         [](owner& p, counted_object& second) {
             owner other;
             hold(other, second);
             p = std::move(other);
         },
         1},
    };
    expect_each_releases_once(cases);
}

void hold(unique_variant& owner, counted_object& object) {
    VARIANT* slot = owner.put();
    slot->vt = VT_UNKNOWN;
    slot->punkVal = object.handed_out();
}

TEST(Owners, VariantClearsTheObjectItHoldsExactlyOnce) {
    using owner = unique_variant;
    const owner_case<owner> cases[] = {
        {"when it goes", [](owner&, counted_object&) {}, 0},
        {"put over the held one", [](owner& v, counted_object& second) { hold(v, second); }, 1},
        {"put, left empty", [](owner& v, counted_object&) { EXPECT_EQ(v.put()->vt, VT_EMPTY); }, 1},
    };
    expect_each_releases_once(cases);
}

// A handle kind's own traits, counting every handle they close.
template <typename Traits>
struct counting : Traits {
    static void close(typename Traits::value_type value) noexcept {
        closed().push_back(value);
        Traits::close(value);
    }
    static std::vector<typename Traits::value_type>& closed() {
        static std::vector<typename Traits::value_type> handles;
        return handles;
    }
    static long times_closed(typename Traits::value_type value) {
        return std::count(closed().begin(), closed().end(), value);
    }
};

using counted_handle_traits = counting<platform::kernel_handle_traits>;
using counted_handle = unique_resource<counted_handle_traits>;

bool is_open(HANDLE handle) {
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) != FALSE;
}

HANDLE new_event() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }

TEST(Owners, HandleIsClosedExactlyOnce) {
    struct handle_case {
        const char* name;
        void (*act)(counted_handle& owner, HANDLE second);
        long first_closed_by_act;
    };
    const handle_case cases[] = {
        {"when it goes", [](counted_handle&, HANDLE second) { ::CloseHandle(second); }, 0},
        {"on reset", [](counted_handle& h, HANDLE second) { h.reset(), ::CloseHandle(second); }, 1},
        {"reset to another", [](counted_handle& h, HANDLE second) { h.reset(second); }, 1},
        {"put over the held one", [](counted_handle& h, HANDLE second) { *h.put() = second; }, 1},
        {"moved into a new owner that goes",
         [](counted_handle& h, HANDLE second) {
             const counted_handle taken(std::move(h));
             EXPECT_FALSE(h);
             ::CloseHandle(second);
         },
         1},
        {"moved onto an owner that holds another",
         [](counted_handle& h, HANDLE second) {
             counted_handle taken(second);
             taken = std::move(h);
             EXPECT_EQ(counted_handle_traits::times_closed(second), 1);
         },
         1},
    };
    for (const handle_case& c : cases) {
        SCOPED_TRACE(c.name);
        counted_handle_traits::closed().clear();
        const HANDLE first = new_event(), second = new_event();
        ASSERT_TRUE(first && second);
        {
            counted_handle h(first);
            c.act(h, second);
            EXPECT_EQ(counted_handle_traits::times_closed(first), c.first_closed_by_act);
        }
        EXPECT_EQ(counted_handle_traits::times_closed(first), 1);
        EXPECT_LE(counted_handle_traits::times_closed(second), 1);
        EXPECT_FALSE(is_open(first));
        EXPECT_FALSE(is_open(second));
    }
}

// OpenProcess says "no handle" with null, CreateToolhelp32Snapshot with
// INVALID_HANDLE_VALUE: an owner of either kind holding its own "no handle"
// closes nothing, and takes the other kind's for a handle.
TEST(Owners, EachFlavourClosesNothingForItsOwnNoHandle) {
    using counted_kernel = counting<platform::kernel_handle_traits>;
    using counted_file = counting<platform::file_handle_traits>;
    counted_kernel::closed().clear();
    counted_file::closed().clear();
    {
        const unique_resource<counted_kernel> empty, null_handle(nullptr);
        const unique_resource<counted_file> empty_file, failed(INVALID_HANDLE_VALUE);
        EXPECT_FALSE(empty);
        EXPECT_FALSE(null_handle);
        EXPECT_FALSE(empty_file);
        EXPECT_FALSE(failed);
    }
    EXPECT_TRUE(counted_kernel::closed().empty());
    EXPECT_TRUE(counted_file::closed().empty());

    // The control: each kind does close the other kind's "no handle", so the
    // counts above would have seen a close.
    {
        const unique_resource<counted_kernel> mixed_up(INVALID_HANDLE_VALUE);
        const unique_resource<counted_file> other_mixed_up(nullptr);
        EXPECT_TRUE(mixed_up);
        EXPECT_TRUE(other_mixed_up);
    }
    EXPECT_EQ(counted_kernel::times_closed(INVALID_HANDLE_VALUE), 1);
    EXPECT_EQ(counted_file::times_closed(nullptr), 1);
}

// Each alias the program uses, on a real object of its kind: gone once its
// owner is, as Windows tells where it can.
template <typename Owner>
void expect_gone_with_its_owner(const char* name, typename Owner::value_type value,
                                bool (*exists)(typename Owner::value_type)) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(exists(value));
    { const Owner owner(value); }
    EXPECT_FALSE(exists(value));
}

TEST(Owners, EachKindOfHandleIsGoneWithItsOwner) {
    expect_gone_with_its_owner<platform::unique_handle>("an event", new_event(), is_open);
    expect_gone_with_its_owner<platform::unique_file_handle>(
        "a process snapshot", ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), is_open);
    expect_gone_with_its_owner<platform::unique_font>(
        "a font", ::CreateFontW(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"),
        [](HFONT font) { return ::GetObjectType(font) == OBJ_FONT; });
    expect_gone_with_its_owner<platform::unique_brush>(
        "a brush", ::CreateSolidBrush(RGB(255, 0, 0)),
        [](HBRUSH brush) { return ::GetObjectType(brush) == OBJ_BRUSH; });
    expect_gone_with_its_owner<platform::unique_hglobal>(
        "movable memory", ::GlobalAlloc(GMEM_MOVEABLE, 64),
        [](HGLOBAL memory) { return ::GlobalSize(memory) != 0; });

    // A DLL this program does not load otherwise: unloaded with its owner.
    constexpr const wchar_t* library = L"msimg32.dll";
    ASSERT_EQ(::GetModuleHandleW(library), nullptr) << "already loaded: the test cannot see it unload";
    expect_gone_with_its_owner<platform::unique_module>(
        "a library", ::LoadLibraryW(library), [](HMODULE) { return ::GetModuleHandleW(library) != nullptr; });
}

// Windows cannot tell whether a BSTR was freed or a screen DC released (both
// are cached): the count of the real call decides.
TEST(Owners, TextAndScreenContextAreFreedExactlyOnce) {
    using counted_bstr = counting<platform::bstr_traits>;
    using counted_dc = counting<platform::screen_dc_traits>;
    counted_bstr::closed().clear();
    counted_dc::closed().clear();
    const BSTR text = ::SysAllocString(L"KartSvr");
    const HDC screen = ::GetDC(nullptr);
    ASSERT_TRUE(text && screen);
    {
        unique_resource<counted_bstr> text_owner(text);
        const unique_resource<counted_dc> screen_owner(screen);
        const unique_resource<counted_bstr> moved(std::move(text_owner));
    }
    EXPECT_EQ(counted_bstr::times_closed(text), 1);
    EXPECT_EQ(counted_dc::times_closed(screen), 1);
}

// The apartment, on a thread of its own each: it leaves the apartment it
// joined, also where the thread was in it already (COM counts the joins),
// and leaves nothing where it could not join. Joining the multithreaded
// apartment tells where the thread is: S_OK from no apartment, S_FALSE from
// inside it already, RPC_E_CHANGED_MODE from the single-threaded one.
HRESULT where_the_thread_is() {
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(result)) ::CoUninitialize();
    return result;
}

struct apartment_case {
    const char* name;
    std::optional<DWORD> joined_before;
    HRESULT after_the_apartment;
    HRESULT after_the_thread_left;
};

TEST(Owners, ApartmentLeavesExactlyWhatItJoined) {
    const apartment_case cases[] = {
        {"a thread in no apartment", std::nullopt, S_OK, S_OK},
        {"a thread in the single-threaded apartment already", COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE,
         S_OK},
        {"a thread in the multithreaded apartment, which it cannot join", COINIT_MULTITHREADED, S_FALSE, S_OK},
    };
    for (const apartment_case& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT after_the_apartment = E_FAIL, after_the_thread_left = E_FAIL;
        std::thread([&] {
            if (c.joined_before) ::CoInitializeEx(nullptr, *c.joined_before);
            { const platform::com_apartment apartment; }
            after_the_apartment = where_the_thread_is();
            if (c.joined_before) ::CoUninitialize();
            after_the_thread_left = where_the_thread_is();
        }).join();
        EXPECT_EQ(after_the_apartment, c.after_the_apartment);
        EXPECT_EQ(after_the_thread_left, c.after_the_thread_left);
    }
}

}  // namespace
}  // namespace quillon
