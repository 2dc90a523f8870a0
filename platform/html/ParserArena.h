#pragma once

#include <gumbo.h>

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace platform::html {

// The memory of one parse. The parser makes some ten small blocks for every
// element it reads (the node, its text, its attributes and their names and
// values, and buffers it soon gives back); taken one by one from malloc, a
// page of a million anchors costs half again as much as the blocks hold.
// Here blocks of one size share 64 KiB slabs without a header each, a block
// given back is reused for the next of its size, and the tree goes at once
// with the arena, instead of node by node, its memory back to the kernel but
// for one chunk that the thread's next parse starts in.
class ParserArena {
  public:
    ParserArena() = default;
    ParserArena(const ParserArena&) = delete;
    ParserArena& operator=(const ParserArena&) = delete;
    ~ParserArena();

    // Has the parser reading with `options` take its memory from here.
    void Serve(GumboOptions& options);

  private:
    static void* Allocate(void* self, size_t size);
    static void Deallocate(void* self, void* block);

    void* Small(size_t sizeClass);
    void* Large(size_t size);

    struct FreeBlock {
        FreeBlock* next;
    };
    struct SizeClass {
        FreeBlock* freed = nullptr;
        char* next = nullptr;  // the unused rest of its newest slab
        char* end = nullptr;
    };

    std::vector<SizeClass> classes_{std::vector<SizeClass>(kSmallClasses + 1)};
    // Slabs are cut from chunks taken from the kernel.
    std::vector<char*> chunks_;
    char* chunkNext_ = nullptr;
    char* chunkEnd_ = nullptr;
    std::unordered_map<void*, size_t> large_;  // each with its length

    static constexpr size_t kSlabBytes = 64 * 1024;
    static constexpr size_t kChunkBytes = 64 * kSlabBytes;
    static constexpr size_t kHeaderBytes = 16;  // the slab's size class, 0 for a large block
    static constexpr size_t kGrain = 8;         // the parser's blocks hold pointers at most
    static constexpr size_t kSmallClasses = 128;
};

}  // namespace platform::html
