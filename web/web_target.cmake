# The `web` target of the native build: configures web/ with emscripten's
# toolchain in build/web-build and builds the page into build/web, with the
# page's npm packages installed (npm ci, pinned by web/package-lock.json) in
# build/web-npm. Without emscripten the target says how to get it, and
# nothing else in the build depends on it.
find_program(TESSIK_EMCMAKE emcmake)
find_program(TESSIK_NPM npm)
# emscripten's optimizer loads Debian's acorn through NODE_PATH.
find_path(TESSIK_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs /usr/local/lib/node_modules)
set(TESSIK_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(TESSIK_WEB_NPM ${CMAKE_BINARY_DIR}/web-npm)
# The most memory one of the page's workers may take (converting the real pictures needs its first 16 MiB).
set(TESSIK_WEB_MEMORY 128MB CACHE STRING "Largest memory of one of the page's conversion workers")
set(install_hint "install them with: apt-get install emscripten node-acorn npm")

if(TESSIK_EMCMAKE AND TESSIK_NPM AND TESSIK_NODE_MODULES)
  option(TESSIK_BUILD_WEB "Build the browser page with the rest (emscripten was found)" ON)
  add_custom_command(OUTPUT ${TESSIK_WEB_NPM}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/package.json ${CMAKE_SOURCE_DIR}/web/package-lock.json
            ${TESSIK_WEB_NPM}
    COMMAND ${TESSIK_NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${TESSIK_WEB_NPM}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/package.json ${CMAKE_SOURCE_DIR}/web/package-lock.json
    COMMENT "npm ci: the page's pinned npm packages")
  file(MAKE_DIRECTORY ${TESSIK_WEB_NPM})
  set(web_all)
  if(TESSIK_BUILD_WEB)
    set(web_all ALL)
  endif()
  # (Its own build runs two compilers at a time: a parent make does not hand its job slots to it.)
  add_custom_target(web ${web_all}
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${TESSIK_NODE_MODULES}
            ${TESSIK_EMCMAKE} ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}/web -B ${CMAKE_BINARY_DIR}/web-build
            -DCMAKE_BUILD_TYPE=Release -DTESSIK_WEB_OUT=${TESSIK_WEB_DIR} -DTESSIK_WEB_NPM=${TESSIK_WEB_NPM}
            -DTESSIK_WEB_MEMORY=${TESSIK_WEB_MEMORY}
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${TESSIK_NODE_MODULES}
            ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}/web-build --parallel 2
    DEPENDS ${TESSIK_WEB_NPM}/node_modules/.package-lock.json
    COMMENT "The browser page, with emscripten, into ${TESSIK_WEB_DIR}"
    VERBATIM)
else()
  set(missing)
  foreach(tool "TESSIK_EMCMAKE;emscripten's emcmake" "TESSIK_NPM;npm" "TESSIK_NODE_MODULES;Debian's acorn (node-acorn)")
    list(GET tool 0 variable)
    list(GET tool 1 name)
    if(NOT ${variable})
      list(APPEND missing "${name}")
    endif()
  endforeach()
  list(JOIN missing ", " missing)
  add_custom_target(web
    COMMAND ${CMAKE_COMMAND} -E echo "web: the browser page is not built: ${missing} not found;"
    COMMAND ${CMAKE_COMMAND} -E echo "web: ${install_hint}, then configure again (cmake -S . -B build)"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
