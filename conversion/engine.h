// SPDX-License-Identifier: MIT
// The data lines of both formats. Each operation reads the source in
// ChunkSize chunks into readBuffer, appends the zero terminator after the
// read that meets the end of the source when asked to, writes the data lines
// and returns how many data bytes it wrote (the terminator included).
//
// The opening (C) or label line (assembler) must already be written; the
// closing lines are the caller's. They stop at the first failed read or
// write (the caller tells the two apart with ferror() on each stream), or
// where the observer says so.
#ifndef HEXORIN_ENGINE_H
#define HEXORIN_ENGINE_H

#include <cstdint>
#include <cstdio>

const int ChunkSize = 1024;  // bytes per read; a data line never spans two chunks
const int LineWidth = 16;    // bytes per full data line

// Told after every chunk how many bytes of the source were read so far;
// returning false stops the run there. Optional: null for none.
struct ChunkObserver {
    bool (*afterChunk)(void* context, int64_t bytesRead);
    void* context;
};

int64_t WriteCArrayData(unsigned char* readBuffer, FILE* source, FILE* target, bool appendTerminator,
                        const ChunkObserver* observer);
int64_t WriteAssemblerData(unsigned char* readBuffer, FILE* source, FILE* target, bool appendTerminator,
                           const ChunkObserver* observer);
// The C header's data as string literals, one line each: the literal's own
// closing zero stands for the terminator, so it is counted but not written.
int64_t WriteCLiteralData(unsigned char* readBuffer, FILE* source, FILE* target, bool appendTerminator,
                          const ChunkObserver* observer);

// Writes nothing: reads the source through and returns its size, with the
// terminator, for a header that only declares the data.
int64_t CountData(unsigned char* readBuffer, FILE* source, FILE* target, bool appendTerminator,
                  const ChunkObserver* observer);

// One of the four above, as a format's description names it.
typedef int64_t (*DataWriter)(unsigned char* readBuffer, FILE* source, FILE* target, bool appendTerminator,
                              const ChunkObserver* observer);

// The lines of count bytes (at most ChunkSize) held in memory, for a writer
// that puts many pieces in one array: a line never spans two calls.
// firstElement, true for the array's first byte, carries the C array's
// commas from one call to the next. A failed write shows in ferror(target).
void WriteCArrayChunk(const unsigned char* chunk, int count, FILE* target, bool* firstElement);
void WriteCLiteralChunk(const unsigned char* chunk, int count, FILE* target);

#endif
