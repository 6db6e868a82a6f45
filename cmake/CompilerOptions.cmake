# Flags shared by every target of the project.
#
# Results must be bit-reproducible and the binaries must run on any x86-64
# processor: no contraction of a*b+c into fused operations, no fast-math, no
# -march=native. Processor-specific code gets its instruction set per source
# file (see trv_simd_sources below).

add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra)

if(TRV_SANITIZE)
    add_compile_options(-fsanitize=${TRV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TRV_SANITIZE})
endif()

# Gives each processor-specific source file the instruction set its name asks
# for: *_avx.cpp, *_sse42.cpp, *_sse3.cpp. Everything else is compiled for the
# x86-64 baseline (SSE2).
function(trv_simd_sources)
    foreach(source IN LISTS ARGN)
        if(source MATCHES "_avx\\.cpp$")
            set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-mavx")
        elseif(source MATCHES "_sse42\\.cpp$")
            set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-msse4.2")
        elseif(source MATCHES "_sse3\\.cpp$")
            set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-msse3")
        endif()
    endforeach()
endfunction()
