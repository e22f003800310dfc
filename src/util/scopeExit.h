// Runs a function when the scope ends, on every exit path.
#pragma once

#include <utility>

namespace voluscope {

template <typename Function>
class TScopeExit {
public:
    explicit TScopeExit(Function function) : function_(std::move(function)) {}
    ~TScopeExit() { function_(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    Function function_;
};

} // namespace voluscope
