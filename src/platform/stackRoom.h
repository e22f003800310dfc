// How much of the calling thread's stack is left: a recursion that goes as deep as its input
// (a folder scan goes one level per folder) stops cleanly before the stack runs out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voluscope::platform {

// The lowest address of the calling thread's stack (stacks grow down), or 0 when the system
// does not say.
uintptr_t stackLowEnd();

// Bytes between the caller's frame and `lowEnd` (from stackLowEnd on the same thread); the
// largest size_t when `lowEnd` is 0.
inline size_t stackRoomLeft(uintptr_t lowEnd) {
    if (lowEnd == 0) {
        return SIZE_MAX;
    }
    // The frame's own address, also where a sanitizer keeps locals elsewhere.
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return frame > lowEnd ? frame - lowEnd : 0;
}

} // namespace voluscope::platform
