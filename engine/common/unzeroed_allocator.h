// An allocator for room that is filled in before it is read (the rows a sort's pieces write in place, the
// slots of a table whose tags say which are in use): a vector growing with it leaves its new elements as
// they are instead of zeroing them first.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

template <typename T>
struct UnzeroedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnzeroedAllocator<U>;
    };
    UnzeroedAllocator() = default;
    template <typename U>
    explicit UnzeroedAllocator(const UnzeroedAllocator<U>& /*other*/) noexcept
    {
    }
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
