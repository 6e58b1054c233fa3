# Run by the build (cmake -P) for one library: fails when one of its files includes a project
# header of a library it has not declared as a dependency, or Qt Widgets outside the windows.
#
#   -DLIBRARY=<name> -DFILE_LIST=<file naming one file a line> -DALLOWED=<prefix,...>
#   -DPROJECT_PREFIXES=<prefix,...> -DWIDGETS=ON|OFF -DSTAMP=<file>
#
# A project include is a quoted path that starts with one of PROJECT_PREFIXES ("platform/core/",
# "model/", ...); it must start with one of ALLOWED, the library's own folder and those of its
# declared dependencies, direct or not.
file(STRINGS "${FILE_LIST}" FILES)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
string(REPLACE "," ";" PROJECT_PREFIXES "${PROJECT_PREFIXES}")
set(errors "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(path "${CMAKE_MATCH_1}")
      set(isProject OFF)
      foreach(prefix IN LISTS PROJECT_PREFIXES)
        string(FIND "${path}" "${prefix}" at)
        if(at EQUAL 0)
          set(isProject ON)
        endif()
      endforeach()
      if(isProject)
        set(ok OFF)
        foreach(prefix IN LISTS ALLOWED)
          string(FIND "${path}" "${prefix}" at)
          if(at EQUAL 0)
            set(ok ON)
          endif()
        endforeach()
        if(NOT ok)
          string(APPEND errors "${file}: includes \"${path}\", which ${LIBRARY} may not use\n")
        endif()
      endif()
    elseif(NOT WIDGETS AND line MATCHES "#[ \t]*include[ \t]*<(QtWidgets/[^>]*|Q(Widget|Dialog|MainWindow|Application|MessageBox|PushButton|Label|Menu|SystemTrayIcon|LayoutItem|BoxLayout|Layout)[A-Za-z]*)>")
      string(APPEND errors "${file}: includes <${CMAKE_MATCH_1}>; only the windows use Qt Widgets\n")
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Layer rule broken (docs/architecture.md): a library includes only its own "
                      "folder and the libraries its CMakeLists.txt names.\n${errors}")
endif()
file(WRITE "${STAMP}" "")
