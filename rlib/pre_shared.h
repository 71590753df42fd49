// Shared ownership that exists before the object: pre_shared_make makes the
// owning shared pointer first and hands it to the constructor, so a
// constructor may give out shared or weak references to its own object. A flag
// byte in front of the object tells the deleter whether the constructor
// finished: a constructor that throws never has its destructor run, and the
// block is freed when the last reference it handed out goes.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ronsel::pre_shared {

namespace detail {

// Holds an object's weak reference to itself (its control block; the object
// pointer is the enclosing object).
class has_weak_this_t {
public:
    // The weak self-reference as the factory or the constructor stored it.
    const std::weak_ptr<void>& weak_this() const noexcept { return weak_this_; }
    void assign_weak_this(std::weak_ptr<void> self) noexcept { weak_this_ = std::move(self); }

protected:
    has_weak_this_t() = default;
    has_weak_this_t(const has_weak_this_t&) noexcept {}  // a copy is a new object with no self yet
    has_weak_this_t& operator=(const has_weak_this_t&) noexcept { return *this; }
    ~has_weak_this_t() = default;

private:
    std::weak_ptr<void> weak_this_;
};

// Where the object lies in its block: the flag byte first, the object at the
// next place its alignment allows.
template <class T>
inline constexpr std::size_t object_offset = alignof(T);

template <class T>
inline constexpr bool over_aligned = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

template <class T>
unsigned char* block_of(T* object) noexcept {
    return reinterpret_cast<unsigned char*>(const_cast<std::remove_cv_t<T>*>(object)) - object_offset<T>;
}

template <class T>
void free_block(unsigned char* block) noexcept {
    if constexpr (over_aligned<T>)
        ::operator delete(block, std::align_val_t(alignof(T)));
    else
        ::operator delete(block);
}

// The deleter of every pre-shared object: runs the destructor only for a
// finished object and always frees the whole block.
template <class T>
struct pre_shared_deleter_t {
    void operator()(T* object) const noexcept {
        if (!object) return;
        unsigned char* block = block_of(object);
        if (block[0]) object->~T();
        free_block<T>(block);
    }
};

}  // namespace detail

// Base of objects that need their own shared or weak pointer, also inside
// their constructor. The constructor takes the factory's shared pointer.
template <class T>
class enable_pre_shared_from_this : public detail::has_weak_this_t {
public:
    // Empty while the object is being destroyed.
    std::shared_ptr<T> shared_from_this() const noexcept {
        std::shared_ptr<void> owner = weak_this().lock();
        if (!owner) return {};
        return std::shared_ptr<T>(std::move(owner), static_cast<T*>(const_cast<enable_pre_shared_from_this*>(this)));
    }
    std::weak_ptr<T> weak_from_this() const noexcept { return shared_from_this(); }

protected:
    explicit enable_pre_shared_from_this(const std::shared_ptr<T>& self) noexcept { assign_weak_this(self); }
};

// Makes a T in one block with its owning shared pointer made first; T's
// constructor receives that pointer (const std::shared_ptr<T>&) before the
// caller's arguments. Allocation failures and constructor exceptions pass on.
template <class T, class... Args>
std::shared_ptr<T> pre_shared_make(Args&&... args) {
    constexpr std::size_t offset = detail::object_offset<T>;
    void* raw = detail::over_aligned<T> ? ::operator new(offset + sizeof(T), std::align_val_t(alignof(T)))
                                        : ::operator new(offset + sizeof(T));
    auto* block = static_cast<unsigned char*>(raw);
    block[0] = 0;
    T* object = reinterpret_cast<T*>(block + offset);
    // A failing control-block allocation hands the pointer to the deleter,
    // which frees the block (the flag is 0).
    std::shared_ptr<T> self(object, detail::pre_shared_deleter_t<T>{});
    try {
        ::new (static_cast<void*>(object)) T(self, std::forward<Args>(args)...);
    } catch (...) {
        block[0] = 0;
        self.reset();  // the block goes with the last copy the constructor gave out
        throw;
    }
    block[0] = 1;
    if constexpr (std::is_base_of_v<detail::has_weak_this_t, T>)
        static_cast<detail::has_weak_this_t*>(object)->assign_weak_this(self);
    return self;
}

}  // namespace ronsel::pre_shared

namespace ronsel {
using pre_shared::pre_shared_make;
}
