// Copies in a page. The C library's memcpy hands every copy of 512 bytes or more to
// JavaScript, a call out of WebAssembly and back for each: SDL copies a picture that way a
// row at a time, hundreds of rows a frame. Here a copy is WebAssembly's own memory.copy
// instruction (this file is built for bulk memory), which the browser runs as one native
// copy, small or large. Linked before the C library, this definition is the one used.
#include <cstddef>

extern "C" void* memcpy(void* __restrict to, const void* __restrict from, std::size_t count) {
    __builtin_memcpy(to, from, count);
    return to;
}
