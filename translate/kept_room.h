// Memory for one object at a time on each thread, kept from one exact
// conversion to the next.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace tessik::exact {

// Asks the kernel for the memory's whole pages at once, ready to be written:
// one call costs less than a page fault at the first write to each. A hint
// only: where it fails, the pages come as they are first written.
void prefault(void* memory, std::size_t size);

// Room for one T: the C library may give an allocation this large back to the
// system when it is freed (it always does the first, a mapping of its own),
// and the next one would take a page fault at the first write to each of its
// pages again. The first time, its pages are taken at once, as its
// constructor writes them all (screens filled, pixel sets cleared).
template <typename T>
class kept_room {
public:
    struct end {
        void operator()(T* object) const { object->~T(); }
    };
    using object = std::unique_ptr<T, end>;

    // A new T in the room; the one made before must have ended.
    template <typename... Args>
    object make(Args&&... args) {
        if (!memory_) {
            memory_.reset(::operator new(sizeof(T)));
            prefault(memory_.get(), sizeof(T));
        }
        return object(new (memory_.get()) T(std::forward<Args>(args)...));
    }

private:
    struct release {
        void operator()(void* memory) const { ::operator delete(memory); }
    };
    std::unique_ptr<void, release> memory_;
};

}  // namespace tessik::exact
