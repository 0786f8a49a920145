// Copies and fills in a page. The C library's memcpy hands every copy of 512 bytes or more
// to JavaScript, a call out of WebAssembly and back for each: SDL copies a picture that
// way a row at a time, hundreds of rows a frame. Its memset fills a word at a time in
// WebAssembly, and SDL clears every new picture with it, at start-up and at each attempt.
// Here both are WebAssembly's own memory.copy and memory.fill instructions (this file is
// built for bulk memory), which the browser runs as one native copy or fill, small or
// large. Linked before the C library, these definitions are the ones used.
#include <cstddef>

extern "C" void* memcpy(void* __restrict to, const void* __restrict from, std::size_t count) {
    __builtin_memcpy(to, from, count);
    return to;
}

extern "C" void* memset(void* to, int value, std::size_t count) {
    __builtin_memset(to, value, count);
    return to;
}
