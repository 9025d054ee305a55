# Refuses the includes that would get around the layers' include roots: every quoted include in
# src/ names its header from src/ with its layer first ("ui/screen.h", "platform/window/window.h")
# and without "..". A bare "screen.h" or "window/window.h" would be found beside the including
# file, and "../app/placing.h" above it, without asking the include roots.
# Usage: cmake -DSOURCE_DIR=src -DSTAMP=file -P layercheck.cmake
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(layers app bench files graphics platform plotter ui)
set(failures "")
foreach(file ${files})
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" first "${header}")
    list(FIND layers "${first}" known)
    if(known EQUAL -1 OR header MATCHES "(^|/)\\.\\.(/|$)" OR NOT header MATCHES "/")
      string(APPEND failures "src/${file}: #include \"${header}\": name headers from src/, layer first, without ..\n")
    endif()
  endforeach()
endforeach()
if(failures)
  file(REMOVE ${STAMP})
  message(FATAL_ERROR "Includes that bypass the layers:\n${failures}")
endif()
file(TOUCH ${STAMP})
