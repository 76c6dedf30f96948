#pragma once

// A test seam set for one scope: the guard puts a stand-in in place through the seam's setter and
// puts back what was there before when it is destroyed, however the test ends (a failed assertion
// that returns early, an exception), so that no test leaves its stand-in to the next one.
//
//     support::ScopedSeam<&ui::setErrorBoxHook> const errorBoxes([&](auto const& caption, auto const& text) { ... });
//
// As a member of a fixture, declared after what the stand-in uses and before what must be
// destroyed before the stand-in is removed (the window), so that the members are destroyed in that
// order. A setter that returns the value it replaces gets that value back; one that returns
// nothing gets the empty value, which for every seam here means the system's own.

#include <type_traits>
#include <utility>

namespace support {

template<auto Setter> class ScopedSeam {
    template<typename Function> struct SetterOf;
    template<typename Result, typename Argument, bool NoThrow> struct SetterOf<Result (*)(Argument) noexcept(NoThrow)> {
        using Value = std::remove_cvref_t<Argument>;
        static constexpr bool ReturnsPrevious = !std::is_void_v<Result>;
    };
    using Seam = SetterOf<decltype(Setter)>;

public:
    using Value = typename Seam::Value;

    explicit ScopedSeam(Value value)
        : m_previous(put(std::move(value)))
    {
    }
    ~ScopedSeam() { Setter(std::move(m_previous)); }
    ScopedSeam(ScopedSeam const&) = delete;
    ScopedSeam& operator=(ScopedSeam const&) = delete;

    // Puts another value in place for the rest of the scope; what was there before the guard
    // still comes back at its end.
    void set(Value value) { Setter(std::move(value)); }

private:
    static Value put(Value value)
    {
        if constexpr (Seam::ReturnsPrevious) {
            return Setter(std::move(value));
        } else {
            Setter(std::move(value));
            return Value {};
        }
    }

    Value m_previous;
};

} // namespace support
