# Shared settings for every target of ours: warnings on, headers included as "subsystem/Class.h".
function(kavelo_target_defaults target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        return()
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# kavelo_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [DISPLAY] [TIMEOUT s] [LABELS l ...]
#                 [LOCKS resource ...])
# Registers a Qt Test executable with CTest. Tests run on Qt's offscreen platform unless DISPLAY is
# given, in which case they use the X server the test runner started (DISPLAY is inherited) and
# never run at the same time as another DISPLAY test (pointer, keyboard and clipboard are shared).
# LOCKS names other shared resources (e.g. "keyring") that tests must not use concurrently.
function(kavelo_add_test)
    cmake_parse_arguments(T "DISPLAY" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    kavelo_target_defaults(${T_NAME})
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE
        KAVELO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
        KAVELO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        KAVELO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Qt writes the build folder into every test's main() for QFINDTESTDATA, which these tests do
    # not use: a fixed value lets the compiler cache serve them to any checkout (CI's fresh clones).
    set_target_properties(${T_NAME} PROPERTIES QT_TESTCASE_BUILDDIR ".")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(T_DISPLAY)
        set(platform xcb)
        list(APPEND T_LOCKS x11)
    else()
        set(platform offscreen)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # The test folder is a label too, so a run can take some folders only (`ctest -L '^api$'`).
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    # Tests do not run beside kavelo-app, where the code-reading helper is looked for: they are
    # told where it is.
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};QT_QUICK_CONTROLS_STYLE=Basic;OMP_THREAD_LIMIT=1;KAVELO_DECODE_CODES=$<TARGET_FILE:kavelo-decode-codes>"
        LABELS "${folder};${T_LABELS}")
    if(T_LOCKS)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
    endif()
endfunction()

# Every QML module of ours is written below one folder of the build tree, which is also what qmllint
# reads (scripts/lint-qml).
set(KAVELO_QML_ROOT ${PROJECT_BINARY_DIR}/qml)

# kavelo_add_view_model_module(target uri)
# Makes a library of view models a QML module of C++ types only (QML_ELEMENT / QML_UNCREATABLE in
# its headers), so that views can declare typed `required property` values. Registered with the
# engine by registerQmlModules() (src/ui/QmlModules.cpp), never by the library itself. DEPENDENCIES
# names the modules whose types its properties use.
function(kavelo_add_view_model_module target uri)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDENCIES")
    string(REPLACE "." "/" uri_path ${uri})
    qt_add_qml_module(${target}
        URI ${uri}
        VERSION 1.0
        NO_PLUGIN
        RESOURCE_PREFIX /qt/qml
        OUTPUT_DIRECTORY ${KAVELO_QML_ROOT}/${uri_path}
        IMPORT_PATH ${KAVELO_QML_ROOT}
        DEPENDENCIES QtQml QtCore ${arg_DEPENDENCIES}
    )
endfunction()
