# Run by the build (cmake -P) for one library or program: fails when one of its files includes a
# project header of a library it has not declared as a dependency, a system library's header
# that only the platform layer may see (or a project header that carries one), or Qt Widgets
# outside the windows.
#
#   -DLIBRARY=<name> -DFILE_LIST=<file naming one file a line> -DALLOWED=<prefix,...>
#   -DPROJECT_PREFIXES=<prefix,...> -DSOURCE_ROOT=<src folder> -DWIDGETS=ON|OFF
#   -DSYSTEM=ON|OFF -DLINKED=<link libraries, comma-separated> -DWRAPPED=<library,...>
#   -DQT_INCLUDE_ROOT=<folder of Qt's module folders> -DHELPER_ROOT=<tests folder>
#   -DHELPER_DIRS=<include folders, comma-separated> -DSTAMP=<file>
#
# A project include is any include, in quotes or angle brackets, that names a file under
# SOURCE_ROOT: "model/X.h", <model/X.h>, "../services/X.h" or "X.h" beside the including file.
# Its path below SOURCE_ROOT must start with one of ALLOWED, the library's own folder and those of
# its declared dependencies, direct or not.
#
# A test helper (a file under HELPER_ROOT, found beside the including file or in one of
# HELPER_DIRS) is checked as part of each target that includes it, with that target's rules.
# Any other include, quoted or not, is a system header.
#
# With SYSTEM=ON (everything above the platform layer), the headers of the system libraries that
# the platform libraries wrap are refused unless the target itself links that library (LINKED):
# the layers above see plain types. So is a project header that carries one of them, directly or
# through the project headers it includes (platform/x11/XcbReply.h, FFmpegHandles.h and every
# header built on them). Inside the platform layer (SYSTEM=OFF) a library includes the system
# headers it wraps freely, and a project header that carries a system library's headers only
# when it links that library or a platform library that wraps it publicly (WRAPPED).
#
# Without WIDGETS, the headers of Qt's Widgets modules (QT_INCLUDE_ROOT/Qt*Widgets: "QtWidgets/…",
# <QWidget>, <QLineEdit>, …) are refused, however they are spelt.
cmake_policy(VERSION 3.25)
file(STRINGS "${FILE_LIST}" FILES)
foreach(list ALLOWED PROJECT_PREFIXES LINKED WRAPPED HELPER_DIRS)
  string(REPLACE "," ";" ${list} "${${list}}")
endforeach()
# The include folders among the tests (the target's own may name the system's too).
set(folders "")
foreach(dir IN LISTS HELPER_DIRS)
  if(HELPER_ROOT AND dir)
    cmake_path(IS_PREFIX HELPER_ROOT "${dir}" NORMALIZE inHelpers)
    if(inHelpers)
      list(APPEND folders "${dir}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES folders)
set(HELPER_DIRS ${folders})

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

# What `include` in `file` names: kind "project" with the path below SOURCE_ROOT, "helper" with
# the helper file's full path, "local" for another file beside the including one, or "system".
# A quoted include is looked for beside the including file first.
function(resolveInclude outKind outPath file include quoted)
  set(folders "")
  if(quoted)
    get_filename_component(dir "${file}" DIRECTORY)
    list(APPEND folders "${dir}")
  endif()
  list(APPEND folders "${SOURCE_ROOT}" ${HELPER_DIRS})
  foreach(dir IN LISTS folders)
    set(found "${dir}/${include}")
    cmake_path(NORMAL_PATH found)
    if(NOT EXISTS "${found}" OR IS_DIRECTORY "${found}")
      continue()
    endif()
    cmake_path(IS_PREFIX SOURCE_ROOT "${found}" NORMALIZE inSource)
    if(inSource)
      file(RELATIVE_PATH relative "${SOURCE_ROOT}" "${found}")
      startsWithAny(named "${relative}" ${PROJECT_PREFIXES})
      if(NOT named)
        continue()
      endif()
      set(${outKind} project PARENT_SCOPE)
      set(${outPath} "${relative}" PARENT_SCOPE)
      return()
    endif()
    set(${outKind} local PARENT_SCOPE)
    if(HELPER_ROOT)
      cmake_path(IS_PREFIX HELPER_ROOT "${found}" NORMALIZE inHelpers)
      if(inHelpers)
        set(${outKind} helper PARENT_SCOPE)
      endif()
    endif()
    set(${outPath} "${found}" PARENT_SCOPE)
    return()
  endforeach()
  set(${outKind} system PARENT_SCOPE)
  set(${outPath} "${include}" PARENT_SCOPE)
endfunction()

# The includes of `file` as "<quote char><path>" items (" or <).
function(includesOf out file)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(result "")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      list(APPEND result "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The guarded system headers that project header `header` (below SOURCE_ROOT) brings in, itself
# or through the project headers it includes; each header is read once.
function(carriedHeaders out header)
  string(MAKE_C_IDENTIFIER "${header}" id)
  get_property(known GLOBAL PROPERTY qvCarried_${id} SET)
  if(known)
    get_property(result GLOBAL PROPERTY qvCarried_${id})
    set(${out} "${result}" PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY qvCarried_${id} "") # an include cycle ends here
  set(result "")
  includesOf(includes "${SOURCE_ROOT}/${header}")
  foreach(item IN LISTS includes)
    string(SUBSTRING "${item}" 1 -1 include)
    set(quoted OFF)
    if(item MATCHES "^\"")
      set(quoted ON)
    endif()
    resolveInclude(kind path "${SOURCE_ROOT}/${header}" "${include}" ${quoted})
    if(kind STREQUAL "project")
      carriedHeaders(carried "${path}")
      list(APPEND result ${carried})
    elseif(kind STREQUAL "system")
      startsWithAny(guarded "${path}" ${systemGuarded})
      if(guarded)
        list(APPEND result "${path}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set_property(GLOBAL PROPERTY qvCarried_${id} "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(systemGuarded "")
set(systemAllowed "")
set(carriedAllowed "")
foreach(library IN LISTS systemLibraries)
  list(APPEND systemGuarded ${headers_${library}})
  if(library IN_LIST LINKED)
    list(APPEND systemAllowed ${headers_${library}})
    list(APPEND carriedAllowed ${headers_${library}})
  elseif(library IN_LIST WRAPPED)
    list(APPEND carriedAllowed ${headers_${library}})
  endif()
endforeach()

# Qt's Widgets modules and their class headers (no suffix: the lower-case ".h" forwarders include
# some that moved to Qt Gui).
set(widgetModules "")
set(widgetHeaders "")
if(NOT WIDGETS AND QT_INCLUDE_ROOT)
  file(GLOB modules LIST_DIRECTORIES true RELATIVE "${QT_INCLUDE_ROOT}" "${QT_INCLUDE_ROOT}/Qt*Widgets")
  foreach(module IN LISTS modules)
    list(APPEND widgetModules "${module}")
    file(GLOB names RELATIVE "${QT_INCLUDE_ROOT}/${module}" "${QT_INCLUDE_ROOT}/${module}/Q*")
    list(APPEND widgetHeaders ${names})
  endforeach()
endif()

set(errors "")
set(checked ${FILES})
set(pending ${FILES})
set(depends "")
while(pending)
  list(POP_FRONT pending file)
  includesOf(includes "${file}")
  set(from "")
  if(DEFINED includer_${file})
    set(from " (included from ${includer_${file}})")
  endif()
  foreach(item IN LISTS includes)
    string(SUBSTRING "${item}" 1 -1 path)
    set(quoted OFF)
    set(spelt "<${path}>")
    if(item MATCHES "^\"")
      set(quoted ON)
      set(spelt "\"${path}\"")
    endif()
    resolveInclude(kind resolved "${file}" "${path}" ${quoted})
    if(kind STREQUAL "helper")
      if(NOT resolved IN_LIST checked)
        list(APPEND checked "${resolved}")
        list(APPEND pending "${resolved}")
        list(APPEND depends "${resolved}")
        set(includer_${resolved} "${file}")
      endif()
    elseif(kind STREQUAL "project")
      startsWithAny(ok "${resolved}" ${ALLOWED})
      if(NOT ok)
        string(APPEND errors "${file}${from}: includes ${spelt}, which ${LIBRARY} may not use\n")
      elseif(SYSTEM OR WRAPPED)
        carriedHeaders(carried "${resolved}")
        foreach(header IN LISTS carried)
          startsWithAny(ok "${header}" ${carriedAllowed})
          if(NOT ok)
            string(APPEND errors "${file}${from}: includes ${spelt}, which ${LIBRARY} may not "
                                 "use: it carries <${header}>\n")
            break()
          endif()
        endforeach()
      endif()
    elseif(kind STREQUAL "system")
      if(SYSTEM)
        startsWithAny(guarded "${path}" ${systemGuarded})
        startsWithAny(ok "${path}" ${systemAllowed})
        if(guarded AND NOT ok)
          string(APPEND errors "${file}${from}: includes ${spelt}, which ${LIBRARY} may not use\n")
        endif()
      endif()
      if(widgetModules)
        string(REGEX REPLACE "/.*" "" module "${path}")
        if(module IN_LIST widgetModules OR path IN_LIST widgetHeaders)
          string(APPEND errors
                 "${file}${from}: includes ${spelt}; only the windows use Qt Widgets\n")
        endif()
      endif()
    endif()
  endforeach()
endwhile()
if(errors)
  message(FATAL_ERROR "Layer rule broken (docs/architecture.md): a library includes only its own "
            "folder and the libraries its CMakeLists.txt names.\n${errors}")
endif()
# The helpers found this time: the build runs the check again when one of them changes.
set(depfile "${STAMP}:")
foreach(helper IN LISTS depends)
  string(REPLACE " " "\\ " helper "${helper}")
  string(APPEND depfile " ${helper}")
endforeach()
file(WRITE "${STAMP}.d" "${depfile}\n")
file(WRITE "${STAMP}" "")
