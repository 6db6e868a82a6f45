# Flags shared by every target of the project.
#
# Results must be bit-reproducible and the binaries must run on any x86-64
# processor: no contraction of a*b+c into fused operations, no fast-math, no
# -march=native. No source is built with -m flags for an instruction set:
# processor-specific code sits in #pragma GCC target regions (ARCHITECTURE.md),
# so no inline library code compiled for AVX can become the one copy the linker
# keeps for baseline callers.

add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra)

if(TRV_SANITIZE)
    add_compile_options(-fsanitize=${TRV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    # Line tables are all a sanitizer report needs to name its places; full
    # debug information takes nearly twice the compile time.
    add_compile_options(-g1)
    add_link_options(-fsanitize=${TRV_SANITIZE})
endif()
