# KAVELO_SANITIZE: a comma-separated list handed to -fsanitize (e.g. "address,undefined" or
# "thread"); empty builds without sanitizers. Applies to every target of the build, server included.
set(KAVELO_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread; empty for none)")

if(KAVELO_SANITIZE)
    # Frame pointers for readable stacks; undefined behaviour stops the test that shows it instead
    # of scrolling past in its log.
    add_compile_options(-fsanitize=${KAVELO_SANITIZE} -fno-omit-frame-pointer)
    if(KAVELO_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
    add_link_options(-fsanitize=${KAVELO_SANITIZE})
endif()
