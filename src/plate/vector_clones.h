// Hot row loops that the compiler vectorises are compiled twice where the processor may
// have AVX2: a copy for it (twice the lanes) and the plain one, chosen when the program
// loads. Both give the same results (whole-number arithmetic, or float comparisons of
// whole numbers below 2^24). The sanitizer build keeps the plain copy only, so that its
// tests check that one.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define TARVELO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TARVELO_VECTOR_CLONES
#endif
