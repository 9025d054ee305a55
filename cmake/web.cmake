# The browser build: the same layers with the web backend instead of window and terminal,
# built by Emscripten into brelux.js/.wasm/.data beside the page brelux.html (`make web`).
# It links no library that Emscripten would have to download: the fonts are packed unpacked
# (gunzipped here), PNG pictures are the page's (the canvas saves itself), and the program's
# waits are yields to the browser through Asyncify.
add_compile_options(-fexceptions
  "SHELL:-include ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/standins/cxx20.h")
add_link_options(-fexceptions)

# The JSON library is header-only: its headers are used from the host's package.
set(BRELUX_WEB_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/package/include)
file(MAKE_DIRECTORY ${BRELUX_WEB_INCLUDE})
file(CREATE_LINK /usr/include/nlohmann ${BRELUX_WEB_INCLUDE}/nlohmann SYMBOLIC)
include_directories(SYSTEM ${BRELUX_WEB_INCLUDE})

brelux_layer(platform DIRS platform EXCLUDE platform/png.cpp platform/gzipped.cpp
  SOURCES platform/web/standins/nopng.cpp platform/web/standins/plainfiles.cpp)
brelux_layer(headless DIRS platform/headless USES platform)
brelux_layer(web DIRS platform/web USES headless platform)
brelux_layer(bench DIRS bench USES platform)
brelux_layer(files DIRS files USES bench platform)
brelux_layer(ui DIRS ui USES bench platform)
brelux_layer(plotter DIRS plotter USES platform)
brelux_layer(graphics DIRS graphics USES ui files bench plotter platform)
brelux_layer(app DIRS app EXCLUDE app/backends.cpp SOURCES app/web/backends.cpp
  USES graphics plotter files ui bench headless web platform)
# The package's file system: help pages and examples where an installed program has them.
set(BRELUX_WEB_SHARE /usr/share/brelux)
target_compile_definitions(brelux_app PUBLIC
  BRELUX_VERSION="${PROJECT_VERSION}"
  BRELUX_SOURCE_INFO_DIR="${BRELUX_WEB_SHARE}/info"
  BRELUX_INSTALLED_INFO_DIR="${BRELUX_WEB_SHARE}/info")

# The two console fonts, unpacked, under the names the program looks for.
set(BRELUX_WEB_FONTS ${CMAKE_CURRENT_BINARY_DIR}/package/consolefonts)
set(BRELUX_WEB_FONT_FILES)
foreach(font default8x16.psf.gz Uni2-VGA8.psf.gz)
  add_custom_command(OUTPUT ${BRELUX_WEB_FONTS}/${font}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRELUX_WEB_FONTS}
    COMMAND sh -c "gzip -dc /usr/share/consolefonts/${font} > ${BRELUX_WEB_FONTS}/${font}"
    DEPENDS /usr/share/consolefonts/${font}
    COMMENT "Unpacking ${font} for the browser"
    VERBATIM)
  list(APPEND BRELUX_WEB_FONT_FILES ${BRELUX_WEB_FONTS}/${font})
endforeach()
add_custom_target(brelux_web_fonts DEPENDS ${BRELUX_WEB_FONT_FILES})

add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/brelux.html
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/brelux.html
          ${CMAKE_CURRENT_BINARY_DIR}/brelux.html
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/brelux.html
  VERBATIM)
add_custom_target(brelux_web_page ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/brelux.html)

file(GLOB BRELUX_WEB_PACKAGED CONFIGURE_DEPENDS info/*.txt examples/*.ODT)
add_executable(brelux src/app/main.cpp)
target_link_libraries(brelux PRIVATE brelux_app)
add_dependencies(brelux brelux_web_fonts)
set_target_properties(brelux PROPERTIES SUFFIX ".js" LINK_DEPENDS "${BRELUX_WEB_PACKAGED};${BRELUX_WEB_FONT_FILES}")
target_link_options(brelux PRIVATE
  -sASYNCIFY -sASYNCIFY_IMPORTS=['jsWait'] -sASYNCIFY_STACK_SIZE=1048576
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXPORTED_FUNCTIONS=['_main','_breluxTypeScript','_breluxShowStill']
  -sEXPORTED_RUNTIME_METHODS=['FS','ccall']
  "SHELL:--preload-file ${CMAKE_CURRENT_SOURCE_DIR}/info@${BRELUX_WEB_SHARE}/info"
  "SHELL:--preload-file ${CMAKE_CURRENT_SOURCE_DIR}/examples@${BRELUX_WEB_SHARE}/examples"
  "SHELL:--preload-file ${BRELUX_WEB_FONTS}@/usr/share/consolefonts")
