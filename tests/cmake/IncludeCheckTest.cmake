# The build's include check (cmake/QvCheckIncludes.cmake) run on small files, case by case: each
# case writes one file with one include into a miniature project and says whether the check
# accepts it or which refusal it prints.
#
#   cmake -DCHECK=<QvCheckIncludes.cmake> -DWORK=<empty folder> -P IncludeCheckTest.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")

# The miniature project: plain headers, headers that carry a system library's C types (one
# through another), test helpers, and Qt's module folders.
set(tree
  "src/model/Record.h|"
  "src/services/Timer.h|"
  "src/platform/x11/Plain.h|#include <string>"
  "src/platform/x11/XcbReply.h|#include <xcb/xcb.h>"
  "src/platform/audio/PulseConnection.h|#include <pulse/pulseaudio.h>"
  "src/platform/ffmpeg/FFmpegHandles.h|extern \"C\" {\n#include <libavcodec/avcodec.h>\n}"
  "src/platform/writer/FrameConverter.h|#include \"platform/ffmpeg/FFmpegHandles.h\""
  "tests/support/XcbWindows.h|#include <xcb/xcb.h>"
  "tests/support/TimerHelper.h|#include \"services/Timer.h\""
  "tests/support/Nested.h|#include \"XcbWindows.h\""
  "bench/Local.h|"
  "qt/QtWidgets/QWidget|"
  "qt/QtWidgets/QLineEdit|"
  "qt/QtGui/QImage|")
foreach(entry IN LISTS tree)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 path)
  list(LENGTH parts count)
  set(content "")
  if(count GREATER 1)
    list(GET parts 1 content)
  endif()
  file(WRITE "${WORK}/${path}" "#pragma once\n${content}\n")
endforeach()

# One case a row: name | file | include line | target | allowed prefixes | SYSTEM | linked |
# wrapped | expected ("accepted", or the refusal's text, "{semicolon}" for a semicolon).
set(model "qv_model|model/|ON|qv_platform_core|")
set(ui "qv_ui|ui/,model/,services/,platform/|ON|qv_model,Qt6::Widgets|")
set(recording "qv_recording|recording/,platform/|ON|qv_platform_writer|")
set(modelTest "test_model_unit|model/|ON|qv_model,qv_test_support|")
set(x11 "qv_platform_x11|platform/|OFF|PkgConfig::XCB|PkgConfig::FFMPEG,V4L2")
set(writer "qv_platform_writer|platform/|OFF|qv_platform_ffmpeg|PkgConfig::FFMPEG,V4L2")
set(cases
  "project header of another layer|src/model/Case.h|#include \"services/Timer.h\"|${model}|includes \"services/Timer.h\", which qv_model may not use"
  "system header in angle brackets|src/model/Case.h|#include <xcb/xproto.h>|${model}|includes <xcb/xproto.h>, which qv_model may not use"
  "system header in quotes|src/model/Case.h|#include \"xcb/xproto.h\"|${model}|includes \"xcb/xproto.h\", which qv_model may not use"
  "sound server header in quotes|src/model/Case.h|#include \"pulse/simple.h\"|${model}|includes \"pulse/simple.h\", which qv_model may not use"
  "Qt Widgets module in quotes|src/model/Case.h|#include \"QtWidgets/QWidget\"|${model}|includes \"QtWidgets/QWidget\"{semicolon} only the windows use Qt Widgets"
  "any Qt Widgets class|src/model/Case.h|#include <QLineEdit>|${model}|includes <QLineEdit>{semicolon} only the windows use Qt Widgets"
  "Qt Gui beside the windows|src/model/Case.h|#include <QImage>|${model}|accepted"
  "Qt Widgets in the windows|src/ui/Case.h|#include <QLineEdit>|${ui}|accepted"
  "XCB's C types in the windows|src/ui/Case.cpp|#include \"platform/x11/XcbReply.h\"|${ui}|includes \"platform/x11/XcbReply.h\", which qv_ui may not use: it carries <xcb/xcb.h>"
  "PulseAudio's C types in the windows|src/ui/Case.cpp|#include <platform/audio/PulseConnection.h>|${ui}|includes <platform/audio/PulseConnection.h>, which qv_ui may not use: it carries <pulse/pulseaudio.h>"
  "FFmpeg's C types in the windows|src/ui/Case.cpp|#include \"platform/ffmpeg/FFmpegHandles.h\"|${ui}|includes \"platform/ffmpeg/FFmpegHandles.h\", which qv_ui may not use: it carries <libavcodec/avcodec.h>"
  "C types through another header|src/recording/Case.cpp|#include \"platform/writer/FrameConverter.h\"|${recording}|includes \"platform/writer/FrameConverter.h\", which qv_recording may not use: it carries <libavcodec/avcodec.h>"
  "a plain platform type in the windows|src/ui/Case.cpp|#include \"platform/x11/Plain.h\"|${ui}|accepted"
  "C types where the target links the library|src/ui/CaseTest.cpp|#include \"platform/x11/XcbReply.h\"|qv_ui_test|ui/,platform/|ON|qv_ui,PkgConfig::XCB||accepted"
  "C types in their own platform library|src/platform/x11/Case.cpp|#include \"platform/x11/XcbReply.h\"|${x11}|accepted"
  "FFmpeg's C types where a platform library wraps FFmpeg|src/platform/writer/Case.cpp|#include \"platform/ffmpeg/FFmpegHandles.h\"|${writer}|accepted"
  "PulseAudio's C types in a platform library that wraps no sound server|src/platform/x11/Case.cpp|#include \"platform/audio/PulseConnection.h\"|${x11}|includes \"platform/audio/PulseConnection.h\", which qv_platform_x11 may not use: it carries <pulse/pulseaudio.h>"
  "a test helper's system header|tests/model/CaseTest.cpp|#include \"Nested.h\"|${modelTest}|tests/support/XcbWindows.h (included from ${WORK}/tests/support/Nested.h): includes <xcb/xcb.h>, which test_model_unit may not use"
  "a test helper's system header where the test links it|tests/model/CaseTest.cpp|#include \"XcbWindows.h\"|test_model_integration|model/|ON|qv_model,PkgConfig::XCB||accepted"
  "a test helper's project header|tests/model/CaseTest.cpp|#include \"TimerHelper.h\"|${modelTest}|tests/support/TimerHelper.h (included from ${WORK}/tests/model/CaseTest.cpp): includes \"services/Timer.h\", which test_model_unit may not use"
  "a program's own file beside it|bench/Case.cpp|#include \"Local.h\"|${model}|accepted")

set(failures 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 include)
  list(GET fields 3 library)
  list(GET fields 4 allowed)
  list(GET fields 5 system)
  list(GET fields 6 linked)
  list(GET fields 7 wrapped)
  list(GET fields 8 expected)
  string(REPLACE "{semicolon}" ";" expected "${expected}")
  set(widgets OFF)
  if(",${allowed}" MATCHES ",ui/")
    set(widgets ON)
  endif()
  file(WRITE "${WORK}/${file}" "${include}\n")
  file(WRITE "${WORK}/files" "${WORK}/${file}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} -DFILE_LIST=${WORK}/files -DALLOWED=${allowed}
            -DPROJECT_PREFIXES=model/,services/,platform/,recording/,ui/
            -DSOURCE_ROOT=${WORK}/src -DWIDGETS=${widgets} -DSYSTEM=${system} -DLINKED=${linked}
            -DWRAPPED=${wrapped} -DQT_INCLUDE_ROOT=${WORK}/qt -DHELPER_ROOT=${WORK}/tests
            -DHELPER_DIRS=${WORK}/tests/support -DSTAMP=${WORK}/stamp -P ${CHECK}
    RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
  file(REMOVE "${WORK}/${file}")
  # CMake wraps an error's lines; the check's own text is what counts.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  string(REPLACE "${WORK}/" "" shown "${output}")
  string(REPLACE "${WORK}/" "" expectedShown "${expected}")
  if(expected STREQUAL "accepted")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: refused, expected accepted:\n${shown}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(result EQUAL 0)
    message(SEND_ERROR "${name}: accepted, expected: ${expectedShown}")
    math(EXPR failures "${failures} + 1")
  else()
    string(FIND "${output}" "Layer rule broken (docs/architecture.md): a library includes only its own folder and the libraries its CMakeLists.txt names." headed)
    string(FIND "${output}" "${expected}" found)
    if(found EQUAL -1 OR headed EQUAL -1)
      message(SEND_ERROR "${name}: expected\n  ${expectedShown}\ngot\n  ${shown}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
list(LENGTH cases total)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${total} include check cases failed")
endif()
message(STATUS "${total} include check cases passed")
