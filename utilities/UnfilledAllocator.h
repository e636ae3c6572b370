// An allocator whose containers leave new elements of plain types
// unfilled: resize() and the sizing constructor take the memory without
// writing it, for arrays the caller fills whole right after (a grid read
// from a file, normals computed for every cell). Writing zeros first
// would cost a pass over the memory and its first-touch page faults.
// Arrays of millions of elements get huge pages (LargeArrayAllocator), so
// that the fill that follows faults once per 2 MB.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "utilities/LargeArrayAllocator.h"

template <typename T>
class UnfilledAllocator : public LargeArrayAllocator<T> {
public:
    template <typename U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };

    UnfilledAllocator() noexcept = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

    // Value-initialisation without arguments becomes default-initialisation.
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible<U>::value) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

template <typename T, typename U>
bool operator==(const UnfilledAllocator<T>&, const UnfilledAllocator<U>&) { return true; }
template <typename T, typename U>
bool operator!=(const UnfilledAllocator<T>&, const UnfilledAllocator<U>&) { return false; }
