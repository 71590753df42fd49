// The port's protected-call guard: every call from a script into a running
// battle or camp runs inside it, so that no exception leaves the port towards
// the script interpreter. A caught exception becomes one error line in the
// log and the call answers the guard's default result.
#pragma once
#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>

namespace ronsel {

namespace detail {
// "battle\../rlib/rdlProtectCall(<line>): error: <text>"; flag guard: line 55
// for a standard exception, 56 for any other; number guard: 42 and 43.
void log_protect_fault(bool flag_guard, const std::exception* standard);
}  // namespace detail

// Runs call(); on an exception logs it and returns `fallback`. Calls that
// return a flag use the flag guard, every other call the number guard.
template <class Call, class Result = std::invoke_result_t<Call>>
Result protect_call(Call&& call, Result fallback = Result{}) {
    constexpr bool flag_guard = std::is_same_v<Result, bool>;
    try {
        return std::forward<Call>(call)();
    } catch (const std::exception& e) {
        detail::log_protect_fault(flag_guard, &e);
    } catch (...) {
        detail::log_protect_fault(flag_guard, nullptr);
    }
    return fallback;
}

// The same for a call without a result (the number guard).
template <class Call>
void protect_call_void(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const std::exception& e) {
        detail::log_protect_fault(false, &e);
    } catch (...) {
        detail::log_protect_fault(false, nullptr);
    }
}

}  // namespace ronsel
