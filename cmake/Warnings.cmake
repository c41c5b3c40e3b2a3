# Warning set for the project's own targets: quarnel_warnings(target).
function(quarnel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)
    # GCC 12 reports std::string's own copies as overlapping at -O2 (a known false positive).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    if(QUARNEL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# A module loaded with dlopen keeps its own copy of the base classes' state:
# everything it links statically is compiled with hidden visibility, and only
# the entry points marked QRT_API are exported.
function(quarnel_module target)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON PREFIX "")
    # A sanitizer runtime is linked into the executable only, so its symbols are undefined in a module.
    if(NOT QUARNEL_SANITIZE AND NOT QUARNEL_FUZZ)
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()
