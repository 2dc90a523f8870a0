#include "platform/html/ParserArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace platform::html {

namespace {

size_t& SlabClass(void* slab) {
    return *static_cast<size_t*>(slab);
}

// `bytes` of fresh memory from the kernel, starting at a multiple of
// `alignment`: given back whole when the arena goes, where freed heap memory
// would stay with the process.
char* MapAligned(size_t bytes, size_t alignment) {
    void* mapped = mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::abort();  // the parser checks no allocation
    }
    char* begin = static_cast<char*>(mapped);
    char* aligned = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(begin) + alignment - 1) & ~std::uintptr_t(alignment - 1));
    if (aligned > begin) {
        munmap(begin, size_t(aligned - begin));
    }
    munmap(aligned + bytes, size_t(begin + alignment - aligned));
    return aligned;
}

// The chunk kept for the thread's next parse: page after page would
// otherwise map the same memory, fault it in and unmap it again each time.
struct SpareChunk {
    char* chunk = nullptr;
    size_t bytes = 0;
    ~SpareChunk() {
        if (chunk) {
            munmap(chunk, bytes);
        }
    }
};
thread_local SpareChunk spare;

}  // namespace

ParserArena::~ParserArena() {
    for (char* chunk : chunks_) {
        if (!spare.chunk) {
            spare.chunk = chunk;
            spare.bytes = kChunkBytes;
        } else {
            munmap(chunk, kChunkBytes);
        }
    }
    for (const auto& [block, bytes] : large_) {
        munmap(block, bytes);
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
        const auto large = arena.large_.find(slab);
        munmap(slab, large->second);
        arena.large_.erase(large);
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
        if (chunkNext_ == chunkEnd_) {
            chunks_.push_back(spare.chunk ? std::exchange(spare.chunk, nullptr)
                                          : MapAligned(kChunkBytes, kSlabBytes));
            chunkNext_ = chunks_.back();
            chunkEnd_ = chunkNext_ + kChunkBytes;
        }
        char* slab = std::exchange(chunkNext_, chunkNext_ + kSlabBytes);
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
    char* slab = MapAligned(bytes, kSlabBytes);
    large_.emplace(slab, bytes);
    SlabClass(slab) = 0;
    return slab + kHeaderBytes;
}

}  // namespace platform::html
