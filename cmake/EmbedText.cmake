# trv_embed_text(<target> <namespace> <symbol> <file>)
#
# Compiles the bytes of <file> into <target> as the NUL-terminated constant
#     namespace <namespace> { extern const char <symbol>[]; extern const std::size_t <symbol>Length; }
# The source is regenerated whenever the file changes.
function(trv_embed_text target namespace symbol file)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DNAMESPACE=${namespace} -DSYMBOL=${symbol} -DINPUT=${file} -DOUTPUT=${output}
                -P ${PROJECT_SOURCE_DIR}/cmake/EmbedTextScript.cmake
        DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedTextScript.cmake
        COMMENT "Embedding ${file} as ${namespace}::${symbol}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
