// The block of input classified once: each character's classes as bits, a
// row of bits a class, sixteen characters a step. The line loop finds the
// ends of lines in the newline row and the quotation path reads its windows
// from the rows, so that no character is classified twice.
#include "engine_internal.h"

#include <cstring>

// The characters are classified sixteen at a time with SSE2 where the
// compiler offers it, and 32 at a time with AVX2 where the CPU running the
// program has it, as it tells at run time; a build with
// DECIMON_PORTABLE_CLASSIFY takes the plain loop that machines without SSE2
// run, and one with DECIMON_CLASSIFY_SSE2 the SSE2 step alone, as a CPU
// without AVX2 runs it, so that each is tested.
#if defined(__SSE2__) && !defined(DECIMON_PORTABLE_CLASSIFY)
#include <emmintrin.h>
#if defined(__x86_64__) && !defined(DECIMON_CLASSIFY_SSE2)
#define DECIMON_CLASSIFY_AVX2
#include <immintrin.h>
#endif
#endif

namespace {

// Sixteen bits of a row, the first character's lowest, whatever the
// machine's byte order (RowBits reads them so).
inline void StoreBits(uint8_t *bytes, uint32_t bits) {
  uint16_t half = static_cast<uint16_t>(bits);
  if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
    half = __builtin_bswap16(half);
  memcpy(bytes, &half, sizeof half);
}

}  // namespace

// The kernels compare with the one character of the blank, slash, comma,
// newline and ampersand classes and with the tab, and test the ranges of the digit and letter
// classes (character_classes.h); the portable form takes the class table itself.
#if defined(__SSE2__) && !defined(DECIMON_PORTABLE_CLASSIFY)

namespace {

// The SSE2 kernel finds digits as the characters at most DIGIT_SPAN above
// DIGIT_LOW, and letters as those at most LETTER_SPAN above LETTER_LOW once
// CASE_BIT is set, counted without sign; the same tests on one byte are the
// digit and letter classes.
const char DIGIT_LOW = '0';
const char DIGIT_SPAN = 9;
const char LETTER_LOW = 'a';
const char LETTER_SPAN = 25;
const char CASE_BIT = 0x20;

constexpr bool IsInDigitRange(unsigned char c) {
  return static_cast<unsigned char>(c - DIGIT_LOW) <= DIGIT_SPAN;
}
constexpr bool IsInLetterRange(unsigned char c) {
  return static_cast<unsigned char>((c | CASE_BIT) - LETTER_LOW) <= LETTER_SPAN;
}
static_assert(TestsClass(IsInDigitRange, C_DIGIT), "the kernel's digit range is the digit class");
static_assert(TestsClass(IsInLetterRange, C_LETTER),
              "the kernel's letter range is the letter class");

// Whether each character is at most `span` above `low`, counted without
// sign: moved so that `low` lands on the least signed byte, a signed
// comparison tells.
inline __m128i InRange(__m128i c, char low, char span) {
  __m128i moved = _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(-128 - low)));
  return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + span + 1)));
}

inline uint32_t Bits(__m128i matches) {
  return static_cast<uint32_t>(_mm_movemask_epi8(matches));
}

}  // namespace

void ClassifiedText::ClassifyChunk(const char *from, size_t chunk) {
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
  size_t byte = 2 * chunk;
  StoreBits(masks_[BLANK] + byte, Bits(_mm_cmpeq_epi8(c, _mm_set1_epi8(' '))));
  StoreBits(masks_[DIGIT] + byte, Bits(InRange(c, DIGIT_LOW, DIGIT_SPAN)));
  StoreBits(masks_[SLASH] + byte, Bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('/'))));
  StoreBits(masks_[COMMA] + byte, Bits(_mm_cmpeq_epi8(c, _mm_set1_epi8(','))));
  StoreBits(masks_[LETTER] + byte,
            Bits(InRange(_mm_or_si128(c, _mm_set1_epi8(CASE_BIT)), LETTER_LOW, LETTER_SPAN)));
  StoreBits(masks_[NEWLINE] + byte, Bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n'))));
  StoreBits(masks_[AMPERSAND] + byte, Bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('&'))));
  StoreBits(masks_[TAB] + byte, Bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('\t'))));
}

#ifdef DECIMON_CLASSIFY_AVX2

namespace {

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool CPU_HAS_AVX2 = CpuHasAvx2();

// The SSE2 kernel's tests, 32 characters at once.
[[gnu::target("avx2")]] inline __m256i InRange32(__m256i c, char low, char span) {
  __m256i moved = _mm256_add_epi8(c, _mm256_set1_epi8(static_cast<char>(-128 - low)));
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + span + 1)), moved);
}

[[gnu::target("avx2")]] inline void StoreBits32(uint8_t *bytes, __m256i matches) {
  uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(matches));
  memcpy(bytes, &bits, sizeof bits);
}

[[gnu::target("avx2")]] inline __m256i Equal32(__m256i c, char character) {
  return _mm256_cmpeq_epi8(c, _mm256_set1_epi8(character));
}

}  // namespace

[[gnu::target("avx2")]] size_t ClassifiedText::ClassifyWideChunks(const char *from, size_t chunks) {
  if (!CPU_HAS_AVX2)
    return 0;
  size_t pairs = chunks / 2;
  for (size_t pair = 0; pair < pairs; ++pair) {
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + 2 * CHUNK * pair));
    size_t byte = 4 * pair;
    StoreBits32(masks_[BLANK] + byte, Equal32(c, ' '));
    StoreBits32(masks_[DIGIT] + byte, InRange32(c, DIGIT_LOW, DIGIT_SPAN));
    StoreBits32(masks_[SLASH] + byte, Equal32(c, '/'));
    StoreBits32(masks_[COMMA] + byte, Equal32(c, ','));
    StoreBits32(masks_[LETTER] + byte,
                InRange32(_mm256_or_si256(c, _mm256_set1_epi8(CASE_BIT)), LETTER_LOW, LETTER_SPAN));
    StoreBits32(masks_[NEWLINE] + byte, Equal32(c, '\n'));
    StoreBits32(masks_[AMPERSAND] + byte, Equal32(c, '&'));
    StoreBits32(masks_[TAB] + byte, Equal32(c, '\t'));
  }
  return 2 * pairs;
}

#else

size_t ClassifiedText::ClassifyWideChunks(const char *, size_t) {
  return 0;
}

#endif

#else

size_t ClassifiedText::ClassifyWideChunks(const char *, size_t) {
  return 0;
}

void ClassifiedText::ClassifyChunk(const char *from, size_t chunk) {
  uint32_t bits[CLASSES] = {};
  for (unsigned i = 0; i < CHUNK; ++i) {
    uint32_t bit = 1u << i;
    switch (ClassOf(static_cast<unsigned char>(from[i]))) {
      case C_BLANK:
        bits[BLANK] |= bit;
        break;
      case C_DIGIT:
        bits[DIGIT] |= bit;
        break;
      case C_SLASH:
        bits[SLASH] |= bit;
        break;
      case C_COMMA:
        bits[COMMA] |= bit;
        break;
      case C_LETTER:
        bits[LETTER] |= bit;
        break;
      case C_NEWLINE:
        bits[NEWLINE] |= bit;
        break;
      case C_AMPERSAND:
        bits[AMPERSAND] |= bit;
        break;
      default:
        break;
    }
    if (from[i] == '\t')
      bits[TAB] |= bit;
  }
  for (int row = 0; row < CLASSES; ++row) {
    StoreBits(masks_[row] + 2 * chunk, bits[row]);
  }
}

#endif

// A last chunk short of sixteen characters is classified from a copy with
// NULs behind, which are of no class.
void ClassifiedText::ClassifyFrom(size_t at) {
  size_t base = at & ~(CHUNK - 1);
  size_t count = size_ - base < STRETCH ? size_ - base : STRETCH;
  size_t whole = count / CHUNK;
  const char *from = text_ + base;
  for (size_t chunk = ClassifyWideChunks(from, whole); chunk < whole; ++chunk) {
    ClassifyChunk(from + CHUNK * chunk, chunk);
  }
  size_t chunks = whole;
  if (count % CHUNK != 0) {
    char last[CHUNK] = {};
    memcpy(last, from + CHUNK * whole, count % CHUNK);
    ClassifyChunk(last, whole);
    ++chunks;
  }
  base_ = base;
  for (int row = 0; row < CLASSES; ++row) {
    memset(masks_[row] + 2 * chunks, 0, sizeof masks_[row] - 2 * chunks);
  }
  end_ = base + count;
}

size_t ClassifiedText::Next(Class row, size_t at, size_t length) const {
  size_t offset = at - base_;
  size_t end = offset + length;
  size_t byte = offset / 8;
  uint64_t bits = RowBits(row, byte) & (~uint64_t{0} << (offset % 8));
  while (bits == 0) {
    byte += 8;
    if (8 * byte >= end) {
      return at + length;
    }
    bits = RowBits(row, byte);
  }
  size_t found = 8 * byte + static_cast<size_t>(__builtin_ctzll(bits));
  return base_ + (found < end ? found : end);
}

size_t ClassifiedText::Count(Class row, size_t at, size_t length) const {
  size_t offset = at - base_;
  size_t end = offset + length;
  size_t byte = offset / 8;
  uint64_t bits = RowBits(row, byte) & (~uint64_t{0} << (offset % 8));
  size_t count = 0;
  // The word that holds the end is read whole, and its bits from the end
  // on dropped.
  while (8 * byte + 64 < end) {
    count += static_cast<size_t>(__builtin_popcountll(bits));
    byte += 8;
    bits = RowBits(row, byte);
  }
  unsigned tail = static_cast<unsigned>(end - 8 * byte);
  if (tail < 64)
    bits &= (uint64_t{1} << tail) - 1;
  return count + static_cast<size_t>(__builtin_popcountll(bits));
}
