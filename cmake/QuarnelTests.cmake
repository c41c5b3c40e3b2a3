# Registers the tests of a GoogleTest executable with ctest, each under one
# label and with a time limit that only a hung test reaches (the sanitizer
# builds run several times slower than the release build):
#   quarnel_gtests(target LABEL fast|module|cli|formats [PROPERTIES ...] [other gtest_discover_tests arguments])
# fast: unit tests, linked pieces without the module; module: the converter and
# component modules loaded through a registry; cli: the quarnel binary end to
# end; formats: every output format end to end. ./build.sh test runs the fast
# ones first.
include(GoogleTest)

set(QUARNEL_TEST_TIMEOUT_fast 120)
set(QUARNEL_TEST_TIMEOUT_module 300)
set(QUARNEL_TEST_TIMEOUT_cli 600)
set(QUARNEL_TEST_TIMEOUT_formats 600)

function(quarnel_gtests target)
    cmake_parse_arguments(ARG "" "LABEL" "PROPERTIES" ${ARGN})
    if(NOT DEFINED QUARNEL_TEST_TIMEOUT_${ARG_LABEL})
        message(FATAL_ERROR "quarnel_gtests(${target}): LABEL must be fast, module, cli or formats")
    endif()
    gtest_discover_tests(${target} ${ARG_UNPARSED_ARGUMENTS}
                         PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${QUARNEL_TEST_TIMEOUT_${ARG_LABEL}} ${ARG_PROPERTIES})
endfunction()
