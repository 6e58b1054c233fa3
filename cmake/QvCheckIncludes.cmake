# Run by the build (cmake -P) for one library or program: fails when one of its files includes a
# project header of a library it has not declared as a dependency, a system library's header
# that only the platform layer may see, or Qt Widgets outside the windows.
#
#   -DLIBRARY=<name> -DFILE_LIST=<file naming one file a line> -DALLOWED=<prefix,...>
#   -DPROJECT_PREFIXES=<prefix,...> -DSOURCE_ROOT=<src folder> -DWIDGETS=ON|OFF
#   -DSYSTEM=ON|OFF -DLINKED=<link libraries, comma-separated> -DSTAMP=<file>
#
# A project include is any include, in quotes or angle brackets, that names a file under
# SOURCE_ROOT: "model/X.h", <model/X.h>, "../services/X.h" or "X.h" beside the including file.
# Its path below SOURCE_ROOT must start with one of ALLOWED, the library's own folder and those of
# its declared dependencies, direct or not.
#
# With SYSTEM=ON (everything above the platform layer), the headers of the system libraries that
# the platform libraries wrap are refused unless the target itself links that library (LINKED):
# the layers above see plain types.
cmake_policy(VERSION 3.25)
file(STRINGS "${FILE_LIST}" FILES)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
string(REPLACE "," ";" PROJECT_PREFIXES "${PROJECT_PREFIXES}")
string(REPLACE "," ";" LINKED "${LINKED}")

# Header prefixes of each system library a platform library wraps, by the target that links it.
set(systemLibraries PkgConfig::XCB PkgConfig::PULSE PkgConfig::PULSE_SIMPLE PkgConfig::FFMPEG
          PkgConfig::LIBUSB PkgConfig::SQLITE PkgConfig::SYSTEMD PkgConfig::VAAPI V4L2)
set(headers_PkgConfig::XCB "xcb/" "X11/")
set(headers_PkgConfig::PULSE "pulse/")
set(headers_PkgConfig::PULSE_SIMPLE "pulse/")
set(headers_PkgConfig::FFMPEG "libavformat/" "libavcodec/" "libavutil/" "libswscale/"
               "libswresample/" "libavdevice/" "libavfilter/")
set(headers_PkgConfig::LIBUSB "libusb-1.0/" "libusb.h")
set(headers_PkgConfig::SQLITE "sqlite3.h")
set(headers_PkgConfig::SYSTEMD "systemd/")
set(headers_PkgConfig::VAAPI "va/")
# The kernel's camera interface: no library to link, so for the platform layer alone.
set(headers_V4L2 "linux/videodev2.h" "libv4l2.h" "libv4lconvert.h")

function(startsWithAny out path)
  set(result OFF)
  foreach(prefix IN LISTS ARGN)
    string(FIND "${path}" "${prefix}" at)
    if(at EQUAL 0)
      set(result ON)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The path below SOURCE_ROOT of the project file that `include` names from `file`, or "": a
# quoted include is looked for beside the including file first, then (like an angle include)
# below SOURCE_ROOT.
function(projectPath out file include quoted)
  set(result "")
  if(quoted)
    get_filename_component(dir "${file}" DIRECTORY)
    set(beside "${dir}/${include}")
    cmake_path(NORMAL_PATH beside)
    if(EXISTS "${beside}")
      cmake_path(IS_PREFIX SOURCE_ROOT "${beside}" NORMALIZE under)
      if(under)
        file(RELATIVE_PATH result "${SOURCE_ROOT}" "${beside}")
      endif()
      set(${out} "${result}" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(below "${SOURCE_ROOT}/${include}")
  cmake_path(NORMAL_PATH below)
  cmake_path(IS_PREFIX SOURCE_ROOT "${below}" NORMALIZE under)
  if(under)
    file(RELATIVE_PATH relative "${SOURCE_ROOT}" "${below}")
    startsWithAny(named "${relative}" ${PROJECT_PREFIXES})
    if(named)
      set(result "${relative}")
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(systemAllowed "")
set(systemGuarded "")
foreach(library IN LISTS systemLibraries)
  list(APPEND systemGuarded ${headers_${library}})
  if(library IN_LIST LINKED)
    list(APPEND systemAllowed ${headers_${library}})
  endif()
endforeach()

set(errors "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(path "${CMAKE_MATCH_2}")
    set(quoted OFF)
    if(CMAKE_MATCH_1 STREQUAL "\"")
      set(quoted ON)
    endif()
    projectPath(project "${file}" "${path}" ${quoted})
    if(project)
      startsWithAny(ok "${project}" ${ALLOWED})
      if(NOT ok)
        if(quoted)
          string(APPEND errors "${file}: includes \"${path}\", which ${LIBRARY} may not use\n")
        else()
          string(APPEND errors "${file}: includes <${path}>, which ${LIBRARY} may not use\n")
        endif()
      endif()
    elseif(NOT quoted AND SYSTEM)
      startsWithAny(guarded "${path}" ${systemGuarded})
      startsWithAny(ok "${path}" ${systemAllowed})
      if(guarded AND NOT ok)
        string(APPEND errors "${file}: includes <${path}>, which ${LIBRARY} may not use\n")
      endif()
    endif()
    if(NOT quoted AND NOT WIDGETS AND path MATCHES "^(QtWidgets/.*|Q(Widget|Dialog|MainWindow|Application|MessageBox|PushButton|Label|Menu|SystemTrayIcon|LayoutItem|BoxLayout|Layout)[A-Za-z]*)$")
      string(APPEND errors "${file}: includes <${CMAKE_MATCH_1}>; only the windows use Qt Widgets\n")
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Layer rule broken (docs/architecture.md): a library includes only its own "
            "folder and the libraries its CMakeLists.txt names.\n${errors}")
endif()
file(WRITE "${STAMP}" "")
