#pragma once

// A test seam set for one scope: the guard puts a stand-in in place through the seam's setter and
// puts back what was there before when it is destroyed, however the test ends (a failed assertion
// that returns early, an exception), so that no test leaves its stand-in to the next one.
//
//     support::ScopedSeam<&ui::setErrorBoxHook> const errorBoxes([&](auto const& caption, auto const& text) { ... });
//
// As a member of a fixture, declared after what the stand-in uses and before what must be
// destroyed before the stand-in is removed (the window), so that the members are destroyed in that
// order. The setter returns the value it replaces, which the guard puts back.

#include <type_traits>
#include <utility>

namespace support {

template<auto Setter> class ScopedSeam {
    template<typename Function> struct SetterOf;
    template<typename Result, typename Argument, bool NoThrow> struct SetterOf<Result (*)(Argument) noexcept(NoThrow)> {
        using Value = std::remove_cvref_t<Argument>;
        static_assert(std::is_convertible_v<Result, Value>, "the setter returns the value it replaces");
    };
    using Seam = SetterOf<decltype(Setter)>;

public:
    using Value = typename Seam::Value;

    explicit ScopedSeam(Value value)
        : m_previous(Setter(std::move(value)))
    {
    }
    ~ScopedSeam() { Setter(std::move(m_previous)); }
    ScopedSeam(ScopedSeam const&) = delete;
    ScopedSeam& operator=(ScopedSeam const&) = delete;

    // Puts another value in place for the rest of the scope; what was there before the guard
    // still comes back at its end.
    void set(Value value) { Setter(std::move(value)); }

private:
    Value m_previous;
};

} // namespace support
