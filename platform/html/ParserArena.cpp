#include "platform/html/ParserArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace platform::html {

namespace {

size_t& SlabClass(void* slab) {
    return *static_cast<size_t*>(slab);
}

}  // namespace

ParserArena::~ParserArena() {
    for (void* slab : slabs_) {
        std::free(slab);
    }
    for (void* slab : large_) {
        std::free(slab);
    }
}

void ParserArena::Serve(GumboOptions& options) {
    options.allocator = &ParserArena::Allocate;
    options.deallocator = &ParserArena::Deallocate;
    options.userdata = this;
}

void* ParserArena::Allocate(void* self, size_t size) {
    auto& arena = *static_cast<ParserArena*>(self);
    const size_t sizeClass = std::max<size_t>((size + kGrain - 1) / kGrain, 1);
    return sizeClass <= kSmallClasses ? arena.Small(sizeClass) : arena.Large(size);
}

void ParserArena::Deallocate(void* self, void* block) {
    if (!block) {
        return;
    }
    auto& arena = *static_cast<ParserArena*>(self);
    void* slab = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(block) &
                                         ~std::uintptr_t(kSlabBytes - 1));
    const size_t sizeClass = SlabClass(slab);
    if (sizeClass == 0) {
        arena.large_.erase(slab);
        std::free(slab);
        return;
    }
    SizeClass& of = arena.classes_[sizeClass];
    of.freed = new (block) FreeBlock{of.freed};
}

void* ParserArena::Small(size_t sizeClass) {
    SizeClass& of = classes_[sizeClass];
    if (FreeBlock* block = of.freed) {
        of.freed = block->next;
        return block;
    }
    const size_t bytes = sizeClass * kGrain;
    if (size_t(of.end - of.next) < bytes) {
        void* slab = std::aligned_alloc(kSlabBytes, kSlabBytes);
        if (!slab) {
            std::abort();  // the parser checks no allocation
        }
        slabs_.push_back(slab);
        SlabClass(slab) = sizeClass;
        of.next = static_cast<char*>(slab) + kHeaderBytes;
        of.end = static_cast<char*>(slab) + kSlabBytes;
    }
    void* block = of.next;
    of.next += bytes;
    return block;
}

void* ParserArena::Large(size_t size) {
    // Its header in the first slab's worth, where Deallocate looks for it.
    const size_t bytes = (kHeaderBytes + size + kSlabBytes - 1) / kSlabBytes * kSlabBytes;
    void* slab = std::aligned_alloc(kSlabBytes, bytes);
    if (!slab) {
        std::abort();
    }
    large_.insert(slab);
    SlabClass(slab) = 0;
    return static_cast<char*>(slab) + kHeaderBytes;
}

}  // namespace platform::html
