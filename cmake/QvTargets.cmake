# Helpers that give every layer, test and benchmark the same flags.

function(qv_set_flags target)
  qv_set_warnings(${target})
  if(QV_SANITIZE)
    # Line tables only (-g1), which is all the sanitizers' reports read: compiling under them
    # costs about a third less than with full debug information. -O1, as the sanitizers advise:
    # instrumented code at -O2 takes a fifth to a third longer to compile for little speed.
    target_compile_options(${target} PRIVATE -O1 -g1 -fsanitize=address,undefined
                                             -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(QV_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# The test and benchmark programs' own code under the sanitizers: compiled without optimisation
# and without UBSan's checks (AddressSanitizer stays), which takes more than half off compiling a
# test file, most of the sanitized build's time. Their code does little work when it runs; the
# libraries they drive keep -O1 and both sanitizers, and the link keeps both runtimes.
function(qv_set_program_flags target)
  if(QV_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
endfunction()

function(qv_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(QV_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every source but the first is an included file, so a class defined in a .cpp with
    # a member of a type from that file's anonymous namespace would be reported as if in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# qv_add_layer(<name> PUBLIC_DEPS <targets...> PRIVATE_DEPS <targets...>)
# One library per source folder, built from every .cpp below it, so a helper that adds a file
# needs no edit here. The include root is src/, so headers are included as "layer/Type.h" or
# "platform/<sub>/Type.h". A library's files may include only its own folder and the folders of
# the project libraries it names, directly or through them: the build checks it.
function(qv_add_layer name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  # Its users may include its folder and what it names publicly; it may also use its private deps.
  qv_include_prefixes(exported "${folder}/" ${ARG_PUBLIC_DEPS})
  set_property(GLOBAL PROPERTY QV_INCLUDE_PREFIXES_qv_${name} "${exported}")
  qv_include_prefixes(allowed "${exported}" ${ARG_PRIVATE_DEPS})
  qv_public_links(publicLinks ${ARG_PUBLIC_DEPS})
  set_property(GLOBAL PROPERTY QV_PUBLIC_LINKS_qv_${name} "${ARG_PUBLIC_DEPS};${publicLinks}")
  if(NOT sources)
    # Header-only, or nothing built yet: still gives its users the include root and its deps.
    add_library(qv_${name} INTERFACE)
    target_include_directories(qv_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qv_${name} INTERFACE ${ARG_PUBLIC_DEPS} ${ARG_PRIVATE_DEPS})
  else()
    add_library(qv_${name} STATIC ${sources} ${headers})
    target_include_directories(qv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qv_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    qv_set_flags(qv_${name})
  endif()
  # The platform libraries wrap the system libraries; the layers above see plain types.
  set(system ON)
  if(folder MATCHES "^platform/")
    set(system OFF)
  endif()
  qv_check_includes(qv_${name} ALLOWED ${allowed} SYSTEM ${system}
                    DEPS ${ARG_PUBLIC_DEPS} ${ARG_PRIVATE_DEPS} FILES ${sources} ${headers})
  qv_check_headers(qv_${name} "${ARG_PRIVATE_DEPS}" ${headers})
endfunction()

# With QV_CHECK_HEADERS, target qv_check_headers compiles each header of the libraries alone,
# so that one which leans on what its includer happened to include first shows up.
function(qv_check_headers target privateDeps)
  if(NOT QV_CHECK_HEADERS OR NOT ARGN)
    return()
  endif()
  if(NOT TARGET qv_check_headers)
    add_custom_target(qv_check_headers)
  endif()
  set(units "")
  foreach(header ${ARGN})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR}/src ${header})
    string(MAKE_C_IDENTIFIER ${path} id)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/headers/${id}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${path}\"\n")
    list(APPEND units ${unit})
  endforeach()
  add_library(${target}_headers OBJECT EXCLUDE_FROM_ALL ${units})
  # Each header in a translation unit of its own, or one could lean on the one before it.
  set_target_properties(${target}_headers PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  target_link_libraries(${target}_headers PRIVATE ${target} ${privateDeps})
  # Only whether each one compiles: no code to optimise, instrument or debug.
  qv_set_warnings(${target}_headers)
  target_compile_options(${target}_headers PRIVATE -O0 -g0)
  target_precompile_headers(${target}_headers PRIVATE ${PROJECT_SOURCE_DIR}/cmake/HeaderCheckPrelude.h)
  add_dependencies(qv_check_headers ${target}_headers)
endfunction()

# <own> and, once each, what the global property <property>_<dep> holds for each of <deps>.
function(qv_collect out property own)
  set(result ${own})
  foreach(dep ${ARGN})
    get_property(values GLOBAL PROPERTY ${property}_${dep})
    list(APPEND result ${values})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# What linking <deps> links publicly besides them, through the project libraries among them.
function(qv_public_links out)
  qv_collect(result QV_PUBLIC_LINKS "" ${ARGN})
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# <own> and the include prefixes that the project libraries among <deps> open to their users.
function(qv_include_prefixes out own)
  qv_collect(result QV_INCLUDE_PREFIXES "${own}" ${ARGN})
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# qv_check_includes(<target> ALLOWED <prefixes...> SYSTEM ON|OFF [DEPS <targets...>]
#                   [HELPER_DIRS <folders...>] FILES <files...>)
# Makes <target> wait for a check that each of <files>, and each test helper they include (a file
# under tests/, beside them or in <target>'s include folders or HELPER_DIRS), includes project
# headers only under <prefixes> (cmake/QvCheckIncludes.cmake), header-only types included, which
# the linker alone would never notice. With SYSTEM ON (above the platform layer) it also checks
# that they include the headers of a system library the platform layer wraps, or a project header
# that carries them, only when <target> itself links that library; with SYSTEM OFF (the platform
# layer), that a project header carrying a system library's headers comes only into a target that
# links that library, or a platform library among DEPS that links it publicly. It runs again
# whenever one of the files or helpers changes.
function(qv_check_includes target)
  cmake_parse_arguments(ARG "" "SYSTEM" "ALLOWED;DEPS;HELPER_DIRS;FILES" ${ARGN})
  if(NOT QV_CHECK_INCLUDES OR NOT ARG_FILES)
    return()
  endif()
  # Every top folder under src/ is project code, present or still to come.
  file(GLOB tops LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*)
  set(projectPrefixes "")
  foreach(top ${tops})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${top})
      list(APPEND projectPrefixes "${top}/")
    endif()
  endforeach()
  set(widgets OFF)
  if(";${ARG_ALLOWED}" MATCHES ";ui/")
    set(widgets ON)
  endif()
  # Inside the platform layer: the system libraries its platform dependencies link publicly, and
  # the kernel's camera interface, which has no library to link.
  set(wrapped "")
  if(NOT ARG_SYSTEM)
    qv_public_links(wrapped ${ARG_DEPS})
    list(APPEND wrapped V4L2)
  endif()
  # Qt's module folders, where the Widgets modules' headers are.
  get_target_property(qtDirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  set(qtRoot "")
  foreach(dir ${qtDirs})
    if(dir MATCHES "^(.*)/QtWidgets$")
      set(qtRoot "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT qtRoot)
    message(FATAL_ERROR "The include check finds no QtWidgets folder among ${qtDirs}")
  endif()
  # The file list goes through a file: the command line stays short enough to read on failure.
  set(fileList ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-files)
  string(REPLACE ";" "\n" files "${ARG_FILES}")
  file(CONFIGURE OUTPUT ${fileList} CONTENT "${files}\n")
  string(REPLACE ";" "," allowedList "${ARG_ALLOWED}")
  string(REPLACE ";" "," projectList "${projectPrefixes}")
  string(REPLACE ";" "," wrappedList "${wrapped}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  # What the target links and its include folders, read when the build is generated: a folder's
  # CMakeLists.txt may add a library or a folder after the target was made.
  set(linked "$<JOIN:$<TARGET_PROPERTY:${target},LINK_LIBRARIES>,$<COMMA>>")
  string(REPLACE ";" "," helperDirs "${ARG_HELPER_DIRS}")
  set(helperDirs "${helperDirs},$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,$<COMMA>>")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${target} -DFILE_LIST=${fileList} -DALLOWED=${allowedList}
            -DPROJECT_PREFIXES=${projectList} -DSOURCE_ROOT=${PROJECT_SOURCE_DIR}/src
            -DWIDGETS=${widgets} -DSYSTEM=${ARG_SYSTEM} -DLINKED=${linked}
            -DWRAPPED=${wrappedList} -DQT_INCLUDE_ROOT=${qtRoot}
            -DHELPER_ROOT=${PROJECT_SOURCE_DIR}/tests -DHELPER_DIRS=${helperDirs}
            -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/QvCheckIncludes.cmake
    DEPENDS ${ARG_FILES} ${PROJECT_SOURCE_DIR}/cmake/QvCheckIncludes.cmake
    DEPFILE ${stamp}.d
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# The includes of a program outside the layers (app/, bench/): its sources may use what it links.
# Call it once the program's libraries are all named.
function(qv_check_program_includes target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(files "")
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    list(APPEND files ${source})
  endforeach()
  qv_include_prefixes(allowed "" ${libraries})
  qv_check_includes(${target} ALLOWED ${allowed} SYSTEM ON FILES ${files})
endfunction()

# qv_add_tests(DEPS <targets...>)
# Every *Test.cpp in the calling folder is one CTest test, run from one test program per label
# of the folder: the label comes from the name (*IntegrationTest.cpp -> integration, *UiTest.cpp
# -> ui, else unit), and the program, test_<folder>_<label>, runs the tests of one file when
# given --test-file=<Name> (tests/support/TestSelection.h). Files of one program share a process
# image, so each keeps its helpers in an anonymous namespace. Tests that use the X server (they
# call haveX11() or use the fixture RecorderDesktopTest.h) never run at the same time, nor do
# those that serve the file manager on the session bus. qv_test_program() names the program of a
# file.
function(qv_add_tests)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  # tests/platform/audio -> test names platform.audio.<Name>, labels platform and audio.
  file(RELATIVE_PATH folderPath ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "." folder ${folderPath})
  string(REPLACE "/" ";" folderLabels ${folderPath})
  # The platform layer's own tests may use the system libraries it wraps.
  set(system ON)
  if(folderPath MATCHES "^platform/")
    set(system OFF)
  endif()
  foreach(label unit integration ui)
    set(files_${label} "")
  endforeach()
  foreach(file ${tests})
    get_filename_component(name ${file} NAME_WE)
    qv_test_label(label ${name})
    list(APPEND files_${label} ${file})
  endforeach()
  foreach(label unit integration ui)
    if(NOT files_${label})
      continue()
    endif()
    string(REPLACE "/" "_" targetFolder ${folderPath})
    set(target test_${targetFolder}_${label})
    add_executable(${target} ${files_${label}})
    # Each test file keeps its helpers in an anonymous namespace of its own.
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} qv_test_support GTest::gtest GTest::gmock)
    # A test includes what its DEPS give it, nothing more.
    qv_include_prefixes(allowed "" ${ARG_DEPS})
    qv_check_includes(${target} ALLOWED ${allowed} SYSTEM ${system} DEPS ${ARG_DEPS}
                      HELPER_DIRS ${PROJECT_SOURCE_DIR}/tests/support FILES ${files_${label}})
    qv_set_flags(${target})
    qv_set_program_flags(${target})
    foreach(file ${files_${label}})
      get_filename_component(name ${file} NAME_WE)
      add_test(NAME ${folder}.${name} COMMAND ${target} --test-file=${name})
      set_tests_properties(${folder}.${name} PROPERTIES LABELS "${label};${folderLabels}" TIMEOUT 600)
      # Tests on the X server share one screen: they map windows, add monitors and check captured
      # pixels, so one runs at a time, whatever region each keeps to.
      file(READ ${file} source)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
      if(source MATCHES "haveX11\\(\\)|RecorderDesktopTest\\.h")
        set_property(TEST ${folder}.${name} APPEND PROPERTY RESOURCE_LOCK x11-screen)
      endif()
      # Tests that serve the file manager on the one session bus wait for its name while another
      # holds it: one at a time, so none waits out a long export of another.
      if(source MATCHES "org\\.freedesktop\\.FileManager1|FakeFileManager\\.h")
        set_property(TEST ${folder}.${name} APPEND PROPERTY RESOURCE_LOCK session-file-manager)
      endif()
      # The application registers its one instance on the session bus: tests that start it (its
      # program, or its application object in the test's own process) run one at a time, also
      # when they use different X servers.
      if(source MATCHES "QV_APP_BINARY|QuorvantelisApp [a-z]")
        set_property(TEST ${folder}.${name} APPEND PROPERTY RESOURCE_LOCK session-application)
      endif()
    endforeach()
  endforeach()
endfunction()

# The label of test file <name>: integration, ui or unit.
function(qv_test_label out name)
  if(name MATCHES "IntegrationTest$")
    set(${out} integration PARENT_SCOPE)
  elseif(name MATCHES "UiTest$")
    set(${out} ui PARENT_SCOPE)
  else()
    set(${out} unit PARENT_SCOPE)
  endif()
endfunction()

# The test program that holds test file <name> (e.g. ScreenCaptureIntegrationTest) of the calling
# folder, for a library or definition that only its tests need.
function(qv_test_program out name)
  file(RELATIVE_PATH folderPath ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" targetFolder ${folderPath})
  qv_test_label(label ${name})
  set(${out} test_${targetFolder}_${label} PARENT_SCOPE)
endfunction()

# qv_test_also_on(<server> <names...>)
# Runs the tests of these files of the calling folder (after its qv_add_tests) a second time, as
# <folder>.<Name>.<server>, against another X server that scripts/test starts and names in
# QV_TEST_DISPLAY_<SERVER>: `noshm` has no MIT-SHM, `bare` neither MIT-SHM, Composite nor RandR.
# `openbox` is a server that the test program starts for itself, managed by openbox with two
# workspaces (tests/support/OpenboxXServer.h); `picom` one managed by openbox and composited by
# picom with its shadows on (tests/support/PicomXServer.h); `scale2` and `scale15` one of a scaled
# desktop (Qt scale 2 at 3840 by 2160, 1.5 at 1920 by 1080), `scale2openbox` and
# `scale15openbox` the same under openbox (tests/support/ScaledXServer.h). The test programs' main takes DISPLAY from there
# (QV_TEST_X_SERVER); when that server did not start, the X11 tests skip. Each shared server's
# tests hold a screen lock of their own; a program's own server needs none.
function(qv_test_also_on server)
  file(RELATIVE_PATH folderPath ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "." folder ${folderPath})
  foreach(name ${ARGN})
    set(test ${folder}.${name})
    if(NOT TEST ${test})
      message(FATAL_ERROR "qv_test_also_on: no test ${test}")
    endif()
    qv_test_program(target ${name})
    add_test(NAME ${test}.${server} COMMAND ${target} --test-file=${name})
    get_test_property(${test} LABELS labels)
    get_test_property(${test} TIMEOUT timeout)
    get_test_property(${test} RESOURCE_LOCK locks)
    if(locks AND server MATCHES "^(openbox|picom|scale2|scale15|scale2openbox|scale15openbox)$")
      list(REMOVE_ITEM locks x11-screen)
    elseif(locks)
      list(TRANSFORM locks REPLACE "^x11-screen$" "x11-screen-${server}")
    endif()
    set_tests_properties(${test}.${server} PROPERTIES LABELS "${labels};${server}"
      TIMEOUT ${timeout} ENVIRONMENT "QV_TEST_X_SERVER=${server}")
    if(locks)
      set_tests_properties(${test}.${server} PROPERTIES RESOURCE_LOCK "${locks}")
    endif()
  endforeach()
endfunction()
