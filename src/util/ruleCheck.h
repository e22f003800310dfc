// Run-time checks of the program's own rules (lock contracts, invariants of its data). They
// are on in the test and sanitizer builds (the build option VOLUSCOPE_CHECKS) and compile
// to nothing in the release program, where some sit on hot paths. A broken rule names
// itself and where it broke on standard error, then aborts: a test stops at the fault, not
// somewhere after it.
#pragma once

namespace voluscope {

#if defined(VOLUSCOPE_CHECKS) && VOLUSCOPE_CHECKS
inline constexpr bool kRuleChecks = true;
#else
inline constexpr bool kRuleChecks = false;
#endif

// Writes "Voluscope rule broken: <rule> (<condition>) at <file>:<line>" and aborts.
[[noreturn]] void ruleBroken(const char* rule, const char* condition, const char* file, int line);

} // namespace voluscope

// VOLUSCOPE_CHECK(condition, "the rule in words"): `condition` must hold here. Without
// checks it is still compiled (so that it cannot rot) but never evaluated.
#if defined(VOLUSCOPE_CHECKS) && VOLUSCOPE_CHECKS
#define VOLUSCOPE_CHECK(condition, rule)                                                                     \
    (static_cast<bool>(condition) ? static_cast<void>(0)                                                     \
                                  : ::voluscope::ruleBroken(rule, #condition, __FILE__, __LINE__))
#else
#define VOLUSCOPE_CHECK(condition, rule) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
